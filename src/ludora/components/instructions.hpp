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

// The ids of the button that opens the modal and of the modal, which take the focus in turn.
inline constexpr const char* kOpenerId = "open-instructions";
inline constexpr const char* kModalId = "instructions";

// Nothing when neither the course nor the lesson has instructions. While open, the modal holds
// the keyboard: the page behind it is inert.
ui::Element Instructions();

}  // namespace ludora::components::instructions
