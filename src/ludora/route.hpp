// The application's screens and how a page path chooses one. Every screen is shown inside the
// navigation bar: the bar at nesting level 0, the screen's view at level 1.
// Single-threaded: the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "ui/element.hpp"
#include "ui/router.hpp"

namespace ludora {

enum class Route { Home, Practice, Dictionary, Scores, Settings, Help };

// The route's path ("/", "/practice", ...).
std::string to_string(Route route);

// The route a page path shows; a query and a fragment play no part, one trailing "/" is
// dropped. Fails with the routes tried when none matches.
tl::expected<Route, ui::RouteParseError> parse_route(std::string_view path);

// What the router shows for `route` at `level`: the navigation bar, the view, then nothing.
ui::Element render_route(Route route, std::size_t level);

}  // namespace ludora

template <>
struct ui::RouteTraits<ludora::Route> {
  static constexpr std::array<ui::RouteEntry<ludora::Route>, 6> routes{{
      {ludora::Route::Home, "/"},
      {ludora::Route::Practice, "/practice"},
      {ludora::Route::Dictionary, "/dictionary"},
      {ludora::Route::Scores, "/scores"},
      {ludora::Route::Settings, "/settings"},
      {ludora::Route::Help, "/help"},
  }};
  static ui::Element render(ludora::Route route, std::size_t level) {
    return ludora::render_route(route, level);
  }
};
