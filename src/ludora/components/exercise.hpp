// The current exercise: its title, lesson type and score, the instructions, the intervention
// warning, the examples, the count of examples marked right and the lesson buttons.
// Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::exercise {

ui::Element Exercise();

}  // namespace ludora::components::exercise
