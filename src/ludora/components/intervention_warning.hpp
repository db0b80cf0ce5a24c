// The warning, on word exercises only, that the student's recent results call for a Tier 2
// or Tier 3 intervention. Single-threaded: the UI thread.
#pragma once

#include <cstddef>

#include "ui/element.hpp"

namespace ludora::components::intervention_warning {

// 2 (Tier 3) after at least six scores averaging at most 2.5, 1 (Tier 2) after at least three
// at most 3.0, otherwise 0; a score that is not a number gives 0.
int intervention_level(float score, std::size_t score_count);

ui::Element InterventionWarning();

}  // namespace ludora::components::intervention_warning
