// The "Dictionary" screen.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::dictionary {

ui::Element Dictionary();

}  // namespace ludora::views::dictionary
