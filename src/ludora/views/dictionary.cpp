#include "ludora/views/dictionary.hpp"

#include "ludora/links.hpp"
#include "ui/hooks.hpp"

namespace ludora::views::dictionary {

std::string dictionary_url(std::string_view word) {
  std::string url(links::kDictionaryBaseAddress);
  url += word;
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
      iframe({.cls = "m-4 border border-amber-950 h-full w-[90%] shadow-md/30", .src = url()}));
}

}  // namespace ludora::views::dictionary
