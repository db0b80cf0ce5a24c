// The header of a section that folds: its title, and a "+"/"-" button that flips `expanded`.
// Shared by the score lists and the manual's sections. UI thread only.
#pragma once

#include <string>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace ludora::components {

// `open` is the value of `expanded` read by the caller's render; `end_spacer` the class of the
// empty div after the button.
ui::Element folding_header(const char* cls, const std::string& title, ui::Signal<bool> expanded,
                           bool open, const char* end_spacer);

}  // namespace ludora::components
