#include "ludora/views/dictionary.hpp"

#include "ludora/links.hpp"
#include "ui/hooks.hpp"

namespace ludora::views::dictionary {

std::string encode_path_segment(std::string_view word) {
  // A segment of only dots would climb the path, encoded or not: it names no page anyway.
  if (word == "." || word == "..") return {};
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(word.size());
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
  return out;
}

std::string dictionary_url(std::string_view word) {
  std::string url(links::dictionary_base_address());
  url += encode_path_segment(word);
  return url;
}

ui::Element Dictionary() {
  using namespace ui::html;
  auto word = ui::use_signal(std::string());
  auto url = ui::use_memo([word] { return dictionary_url(word()); });
  return div(
      {.cls = "flex flex-col m-10 items-center h-full"},
      div({.cls = "flex flex-row text-xl w-[80%]"}, div({.cls = "p-2"}, text("Search:")),
          input({.cls = "text-xl ml-2 mr-2 p-2 w-full bg-amber-50 border-0 border-b-2 "
                        "border-amber-950 focus:outline-none focus:ring-0",
                 .spellcheck = "false",
                 .oninput = [word](const std::string& value) { word.set(value); }})),
      div({.cls = "text-l p-2 mt-4"}, i({}, text("Powered by Wiktionary"))),
      // The dictionary's page runs its own scripts and reaches its own site, but may not
      // move the window; links that ask for a new window open in the browser.
      // Each address gets a frame of its own: WebKit drops a new address given to a frame
      // while that frame commits the page it was loading, and the frame would stay on an
      // earlier text's page. A new frame loads once, and nothing else navigates it.
      ui::keyed(url(), iframe({.cls = "m-4 border border-amber-950 h-full w-[90%] shadow-md/30",
                               .src = url(),
                               .attrs = {{"sandbox", std::string(kFrameSandbox)}}})));
}

}  // namespace ludora::views::dictionary
