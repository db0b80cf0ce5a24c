/*
 * Renders the start screen: the program's name in italics over the cover picture, held in the
 * middle of the screen by a growing spacer above and below.
 */
#include "ludora/views/home.hpp"

#include "ludora/components/classes.hpp"
#include "ui/assets.hpp"

namespace ludora::views::home {

ui::Element Home() {
  using namespace ui::html;
  using components::kGrow;
  return div(
      {.cls = "flex flex-col items-center h-full text-amber-950"}, div({.cls = kGrow}),
      div({.cls = "text-4xl mb-8"}, i({}, text("Ludora"))),
      div({}, img({.cls = "mx-auto size-[50lvh] max-w-[80lvw] max-h-[50lvh] object-scale-down",
                   .id = "logo",
                   .src = ui::asset_url("cover.png")})),
      div({.cls = kGrow}));
}

}  // namespace ludora::views::home
