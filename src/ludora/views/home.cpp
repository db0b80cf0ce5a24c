#include "ludora/views/home.hpp"

namespace ludora::views::home {

// Stands in until the screen is written.
ui::Element Home() {
  using namespace ui::html;
  return div({.cls = "m-10 p-4 text-xl"}, text("Home"));
}

}  // namespace ludora::views::home
