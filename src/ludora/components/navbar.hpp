// The navigation bar: the layout around every screen. Before a library is open it offers the
// screens that need none; once one is open, all six.
// Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::navbar {

ui::Element Navbar();

}  // namespace ludora::components::navbar
