// The start screen ("/"): the program's name and its cover picture. UI thread only.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::home {

ui::Element Home();

}  // namespace ludora::views::home
