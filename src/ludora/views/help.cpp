#include "ludora/views/help.hpp"

namespace ludora::views::help {

// Stands in until the screen is written.
ui::Element Help() {
  using namespace ui::html;
  return div({.cls = "m-10 p-4 text-xl"}, text("Help"));
}

}  // namespace ludora::views::help
