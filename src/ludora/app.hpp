// The root component: it creates the one application context, sets up the page (icon, style
// sheet, font faces, the page container) and hosts the router of the screens.
// Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora {

ui::Element App();

}  // namespace ludora
