// The current exercise: its title, lesson type and score, the instructions, the intervention
// warning, the examples, the count of examples marked right and the lesson buttons.
// Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::exercise {

// The id of the exercise's title, which takes the keyboard focus whenever a new exercise is
// shown: a key held or pressed again then acts on nothing the tutor has not seen.
inline constexpr const char* kTitleId = "exercise-title";

ui::Element Exercise();

}  // namespace ludora::components::exercise
