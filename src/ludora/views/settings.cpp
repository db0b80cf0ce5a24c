#include "ludora/views/settings.hpp"

namespace ludora::views::settings {

// Stands in until the screen is written.
ui::Element Settings() {
  using namespace ui::html;
  return div({.cls = "m-10 p-4 text-xl"}, text("Settings"));
}

}  // namespace ludora::views::settings
