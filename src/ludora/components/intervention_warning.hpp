// The warning, on word exercises only, that the student's recent results call for a Tier 2
// or Tier 3 intervention. It asks the engine nothing: the exercise view, which holds the
// exercise's score for its own label, passes it down. Single-threaded: the UI thread.
#pragma once

#include <cstddef>

#include "ui/element.hpp"
#include "vantu/interned_string.hpp"

namespace ludora::components::intervention_warning {

// 2 (Tier 3) after at least six scores averaging at most 2.5, 1 (Tier 2) after at least three
// at most 3.0, otherwise 0; a score that is not a number gives 0.
int intervention_level(float score, std::size_t score_count);

struct InterventionWarningProps {
  vantu::InternedString exercise_id;  // the exercise on screen
  float score = 0.0F;                 // its score
  std::size_t score_count = 0;        // its stored trials, at most 10
  bool operator==(const InterventionWarningProps&) const = default;
};

ui::Element InterventionWarning(const InterventionWarningProps& props);

}  // namespace ludora::components::intervention_warning
