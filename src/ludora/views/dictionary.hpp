// The "Dictionary" screen: a search field and a frame that shows the online dictionary's page
// for the text typed so far, following every keystroke. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace ludora::views::dictionary {

// The page of `word` (appended as typed) under the dictionary's base address.
std::string dictionary_url(std::string_view word);

ui::Element Dictionary();

}  // namespace ludora::views::dictionary
