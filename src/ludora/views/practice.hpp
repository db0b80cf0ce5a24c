// The practice screen: the welcome panel until a library is open, then the current exercise.
// Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::practice {

ui::Element Practice();

}  // namespace ludora::views::practice
