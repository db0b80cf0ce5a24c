// The welcome panel of the practice screen while no library is open, with the button that
// picks the library folder. Single-threaded: the UI thread.
#pragma once

#include "ui/element.hpp"

namespace ludora::components::open {

ui::Element Open();

}  // namespace ludora::components::open
