// One example of the current exercise: hidden until the tutor reveals it, with the toggle that
// marks the student's answer right or wrong. Its size and font follow the accessibility
// settings. Single-threaded: the UI thread.
#pragma once

#include <cstddef>
#include <string>

#include "ludora/settings.hpp"
#include "ui/element.hpp"

namespace ludora::components::exercise_example {

struct ExerciseExampleProps {
  std::size_t index = 0;  // the position of the item in the current exercise
  bool operator==(const ExerciseExampleProps&) const = default;
};

// The size classes of an example of `html_bytes` bytes of HTML; an invalid index gets the
// widest band.
std::string example_size_class(bool index_valid, std::size_t html_bytes, bool use_larger_font);
std::string example_font_class(bool use_dyslexia_font);

ui::Element ExerciseExample(const ExerciseExampleProps& props);

}  // namespace ludora::components::exercise_example
