// The page's location as the runtime provides it to the tree (the router reads it).
// Single-threaded: the UI thread.
#pragma once

#include <string>

#include "ui/signal.hpp"

namespace ui::detail {

struct Location {
  Signal<std::string> path;
};

}  // namespace ui::detail
