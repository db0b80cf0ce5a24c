// The "Dictionary" screen: a search field and a frame that shows the online dictionary's page
// for the text typed so far, following every keystroke. UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace ludora::views::dictionary {

// What the dictionary's frame may do: run its scripts, reach its own site, send its forms and
// ask for new windows (which open in the browser); never navigate the window it sits in.
inline constexpr std::string_view kFrameSandbox =
    "allow-scripts allow-same-origin allow-forms allow-popups";

// `word` as one path segment: its UTF-8 bytes percent-encoded but for letters, digits and
// "-._~", so "/", "?", "#" and "%" stay inside it. "." and ".." give the empty text.
std::string encode_path_segment(std::string_view word);

// The page of `word`, encoded as one path segment, under the dictionary's base address.
std::string dictionary_url(std::string_view word);

ui::Element Dictionary();

}  // namespace ludora::views::dictionary
