// The "Settings" screen.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::settings {

ui::Element Settings();

}  // namespace ludora::views::settings
