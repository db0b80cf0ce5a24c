// The "Home" screen.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::home {

ui::Element Home();

}  // namespace ludora::views::home
