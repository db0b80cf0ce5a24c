/*
 * Builds the bar of route links above the outlet of the current screen, and picks the link set by
 * whether an engine is open. Each link is its own NavbarLink component, which styles itself by the
 * current route.
 */
#include "ludora/components/navbar.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/navbar_link.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"
#include "ui/router.hpp"

namespace ludora::components::navbar {

namespace {

ui::Element link(Route to, const char* label) {
  return ui::component(navbar_link::NavbarLink, navbar_link::NavbarLinkProps{to, label});
}

}  // namespace

ui::Element Navbar() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  // Without an engine only Home, Practice and Help are offered. The kGrow div separates the
  // leading links from the trailing ones.
  ui::Element links = ctx.engine()
                          ? fragment(link(Route::Home, "Home"), link(Route::Practice, "Practice"),
                                     link(Route::Dictionary, "Dictionary"), div({.cls = kGrow}),
                                     link(Route::Scores, "Scores"),
                                     link(Route::Settings, "Settings"), link(Route::Help, "Help"))
                          : fragment(link(Route::Home, "Home"), link(Route::Practice, "Practice"),
                                     div({.cls = kGrow}), link(Route::Help, "Help"));
  // The outlet follows the bar, so the routed screen renders beneath it.
  return fragment(
      div({.cls = "flex flex-row items-center text-xl p-2 mt-5 ml-10 mr-10"}, std::move(links)),
      ui::outlet<Route>());
}

}  // namespace ludora::components::navbar
