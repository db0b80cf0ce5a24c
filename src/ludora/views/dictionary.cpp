#include "ludora/views/dictionary.hpp"

namespace ludora::views::dictionary {

// Stands in until the screen is written.
ui::Element Dictionary() {
  using namespace ui::html;
  return div({.cls = "m-10 p-4 text-xl"}, text("Dictionary"));
}

}  // namespace ludora::views::dictionary
