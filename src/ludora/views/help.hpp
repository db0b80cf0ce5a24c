// The "Help" screen.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::help {

ui::Element Help();

}  // namespace ludora::views::help
