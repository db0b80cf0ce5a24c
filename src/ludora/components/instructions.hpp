// The instructions of the exercise on screen.
#pragma once

#include <string>

#include "vantu/data.hpp"

namespace ludora::components::instructions {

// The text of an instructions asset: an inlined text as it is, an interned one as a string;
// a Markdown file asset gives the empty text (the file is not read).
std::string instructions_text(const vantu::data::BasicAsset& asset);

}  // namespace ludora::components::instructions
