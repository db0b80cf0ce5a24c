// The router, generic over an enumeration of routes. The application describes its routes
// once by specializing RouteTraits:
//
//   template <> struct ui::RouteTraits<Route> {
//     static constexpr std::array<ui::RouteEntry<Route>, 2> routes{{{Route::Home, "/"},
//                                                                   {Route::Help, "/help"}}};
//     static ui::Element render(Route route, std::size_t level);  // layout at 0, view at 1
//   };
//
// router<R>() shows the current route: render(route, 0), whose outlet<R>() shows level 1, and
// so on. The current route follows the page's path (links, navigate, the page's back and
// forward); a path that matches no route shows the router's error instead.
// Single-threaded: the UI thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <utility>
#include <vector>

#include "ui/element.hpp"
#include "ui/hooks.hpp"
#include "ui/location.hpp"
#include "ui/runtime.hpp"

namespace ui {

template <class R>
struct RouteEntry {
  R route;
  std::string_view path;  // its display: "/" or "/name" (literal segments)
};

template <class R>
struct RouteTraits;

// The path text cut into its parts. Segments, query and fragment are percent-decoded; a
// segment that does not decode to valid UTF-8 is kept as written.
struct SplitPath {
  std::vector<std::string> segments;
  std::string query;
  std::string fragment;
};

// Cuts "#fragment" and "?query" off, removes one trailing "/" and splits at "/". None when
// the path does not begin with "/".
std::optional<SplitPath> split_path(std::string_view text);
std::string percent_decode(std::string_view text);

struct RouteParseError {
  std::string path;
  std::vector<std::string> tried;  // the route paths tried, in order; empty when not a path
  std::string message() const;
  bool operator==(const RouteParseError&) const = default;
};

inline constexpr const char* kRouteErrorClass = "ui-route-error";

namespace detail {
bool path_matches(std::string_view route_path, const std::vector<std::string>& segments);
}  // namespace detail

// The first route, in declaration order, whose path matches `text`.
template <class R>
tl::expected<R, RouteParseError> parse_route(std::string_view text) {
  auto split = split_path(text);
  if (!split) return tl::unexpected(RouteParseError{std::string(text), {}});
  RouteParseError error{std::string(text), {}};
  for (const auto& entry : RouteTraits<R>::routes) {
    if (detail::path_matches(entry.path, split->segments)) return entry.route;
    error.tried.emplace_back(entry.path);
  }
  return tl::unexpected(std::move(error));
}

// The route's path: its text form.
template <class R>
std::string display_route(R route) {
  for (const auto& entry : RouteTraits<R>::routes) {
    if (entry.route == route) return std::string(entry.path);
  }
  return "/";
}

namespace detail {

template <class R>
struct RouteState {
  Memo<std::optional<R>> current;
};

struct OutletLevel {
  std::size_t level = 0;
};

template <class R>
struct RouteLevelProps {
  std::size_t level = 0;
  R route{};
  bool operator==(const RouteLevelProps&) const = default;
};

template <class R>
Element RouteLevel(const RouteLevelProps<R>& props) {
  provide_context(OutletLevel{props.level});
  return RouteTraits<R>::render(props.route, props.level);
}

template <class R>
Element RouterView() {
  const auto& location = use_context<Location>();
  auto current = use_memo([path = location.path]() -> std::optional<R> {
    auto parsed = parse_route<R>(path());
    if (parsed) return *parsed;
    return std::nullopt;
  });
  use_context_provider<RouteState<R>>([&] { return RouteState<R>{current}; });
  if (const std::optional<R>& route = current()) {
    return component(&RouteLevel<R>, RouteLevelProps<R>{0, *route});
  }
  // Read with subscription: the memo stays "no route" from one bad path to the next, and the
  // message must follow the path.
  const auto parsed = parse_route<R>(location.path());
  const std::string message = parsed ? std::string() : parsed.error().message();
  return html::div({.cls = kRouteErrorClass, .attrs = {{"role", "alert"}}}, text(message));
}

}  // namespace detail

// The current route, subscribing the component that renders. Throws UiError outside a router.
template <class R>
R use_route() {
  const auto& state = use_context<detail::RouteState<R>>();
  const std::optional<R>& route = state.current();
  if (!route) throw UiError("no current route");
  return *route;
}

template <class R>
Element router() {
  return component(&detail::RouterView<R>);
}

namespace detail {
template <class R>
Element Outlet() {
  const auto* outer = try_use_context<OutletLevel>();
  const std::size_t level = outer == nullptr ? 0 : outer->level + 1;
  return component(&RouteLevel<R>, RouteLevelProps<R>{level, use_route<R>()});
}
}  // namespace detail

// Inside a route's layout: where the next level (the route's view) is shown.
template <class R>
Element outlet() {
  return component(&detail::Outlet<R>);
}

template <class R>
struct LinkAttrs {
  R to{};
  std::string cls{};
};

// An <a> leading to `to`: a click navigates without leaving the page.
template <class R, class... C>
Element link(LinkAttrs<R> attrs, C&&... children) {
  std::string path = display_route(attrs.to);
  return html::a({.cls = std::move(attrs.cls), .href = path, .onclick = [path] { navigate(path); }},
                 std::forward<C>(children)...);
}

}  // namespace ui
