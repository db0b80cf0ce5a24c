/*
 * Maps each Route to what the router shows at each nesting level. Level 0 is the navigation bar,
 * level 1 is the route's view, and deeper levels show nothing. Path text and parsing are delegated
 * to the ui router, which uses the RouteTraits table.
 */
#include "ludora/route.hpp"

#include "ludora/components/navbar.hpp"
#include "ludora/views/dictionary.hpp"
#include "ludora/views/help.hpp"
#include "ludora/views/home.hpp"
#include "ludora/views/practice.hpp"
#include "ludora/views/scores.hpp"
#include "ludora/views/settings.hpp"

namespace ludora {

std::string to_string(Route route) { return ui::display_route(route); }

tl::expected<Route, ui::RouteParseError> parse_route(std::string_view path) {
  return ui::parse_route<Route>(path);
}

namespace {

ui::Element view(Route route) {
  switch (route) {
    case Route::Home:
      return ui::component(views::home::Home);
    case Route::Practice:
      return ui::component(views::practice::Practice);
    case Route::Dictionary:
      return ui::component(views::dictionary::Dictionary);
    case Route::Scores:
      return ui::component(views::scores::Scores);
    case Route::Settings:
      return ui::component(views::settings::Settings);
    case Route::Help:
      return ui::component(views::help::Help);
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it renders
  // nothing instead of falling off the function.
  return ui::empty();
}

}  // namespace

ui::Element render_route(Route route, std::size_t level) {
  if (level == 0) return ui::component(components::navbar::Navbar);
  if (level == 1) return view(route);
  return ui::empty();
}

}  // namespace ludora
