// The instructions of the exercise on screen: a button that opens them, course part first, in
// a modal over the whole window. Single-threaded: the UI thread.
#pragma once

#include <string>

#include "ui/element.hpp"
#include "vantu/data.hpp"

namespace ludora::components::instructions {

// The text of an instructions asset: an inlined text as it is, an interned one as a string;
// a Markdown file asset gives the empty text (the file is not read).
std::string instructions_text(const vantu::data::BasicAsset& asset);

// Nothing when neither the course nor the lesson has instructions.
ui::Element Instructions();

}  // namespace ludora::components::instructions
