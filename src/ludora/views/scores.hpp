// The "Scores" screen: a legend of the score labels, then the symbol, word and sentence courses
// in three folded lists, each course with its label. It only reads. UI thread only.
#pragma once

#include "ui/element.hpp"

namespace ludora::views::scores {

ui::Element Scores();

}  // namespace ludora::views::scores
