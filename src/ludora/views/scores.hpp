// The "Scores" screen.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::scores {

ui::Element Scores();

}  // namespace ludora::views::scores
