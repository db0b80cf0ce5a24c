/*
 * Tests route parsing and the router component with a four-route enum. A RouteTraits
 * specialization maps each route to a path and renders by nesting level. Level 0 is a layout with
 * navigation links and an outlet, level 1 is the route's own view, and deeper levels render
 * nothing. Parsing tests cover trailing slashes, query and fragment removal, percent-decoding and
 * the list of paths tried on failure. Router tests click links and dispatch popstate events, then
 * inspect the DOM, the history list and the runtime's path.
 */
#include "ui/router.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ui/test_dom.hpp"

namespace demo {

enum class Route { Home, Practice, Help, Deep };

}  // namespace demo

template <>
struct ui::RouteTraits<demo::Route> {
  // The route-to-path table. Its order is the order in which a failed parse lists what it tried.
  // Deep's two-segment path shows that the prefix "/a" alone matches nothing.
  static constexpr std::array<ui::RouteEntry<demo::Route>, 4> routes{{
      {demo::Route::Home, "/"},
      {demo::Route::Practice, "/practice"},
      {demo::Route::Help, "/help"},
      {demo::Route::Deep, "/a/b"},
  }};
  static ui::Element render(demo::Route route, std::size_t level);
};

namespace demo {
namespace {

using namespace ui::html;
using ui::Element;

// Props for NavLink; the defaulted equality compares the target and label member by member.
struct LinkProps {
  Route to = Route::Home;
  std::string label{};
  bool operator==(const LinkProps&) const = default;
};

Element NavLink(const LinkProps& props) {
  // Compares the route in use with the link's target, so only the link to the shown route gets the
  // extra "current" class.
  const bool current = ui::use_route<Route>() == props.to;
  return ui::link<Route>({.to = props.to, .cls = current ? "link current" : "link"},
                         text(props.label));
}

Element Layout() {
  // The fragment places nav and outlet side by side with no wrapping element, which is why the
  // expected HTML starts directly with <nav>.
  return fragment(nav({}, ui::component(NavLink, LinkProps{Route::Home, "Home"}),
                      ui::component(NavLink, LinkProps{Route::Practice, "Practice"}),
                      ui::component(NavLink, LinkProps{Route::Help, "Help"})),
                  ui::outlet<Route>());
}

Element Home() { return p({}, text("home")); }
Element Help() { return p({}, text("help")); }
Element Deep() { return p({}, text("deep")); }
// Holds local count state, used to check that leaving the route and returning starts again at 0.
Element Practice() {
  auto count = ui::use_signal(0);
  return button({.onclick = [count] { count.set(count.peek() + 1); }},
                text("count " + std::to_string(count())));
}

}  // namespace
}  // namespace demo

ui::Element ui::RouteTraits<demo::Route>::render(demo::Route route, std::size_t level) {
  // Level 0 is the same layout for every route, and level 1 picks the view. Anything deeper
  // renders empty, since no route here nests a third level.
  if (level == 0) return ui::component(demo::Layout);
  if (level > 1) return ui::empty();
  switch (route) {
    case demo::Route::Home:
      return ui::component(demo::Home);
    case demo::Route::Practice:
      return ui::component(demo::Practice);
    case demo::Route::Help:
      return ui::component(demo::Help);
    case demo::Route::Deep:
      return ui::component(demo::Deep);
  }
  // Reached only for a value that matches no enumerator, after the switch falls through.
  return ui::empty();
}

namespace {

using demo::Route;

TEST(RouteParse, Table) {
  struct Case {
    const char* path;
    std::optional<Route> route;
  };
  // Trailing slash, query and fragment are ignored, and a '#' before '?' makes the rest fragment.
  // A percent-escaped segment is decoded before matching. Empty, relative, doubled-slash, partial
  // and overlong paths all fail.
  const Case table[] = {
      {"/", Route::Home},
      {"", std::nullopt},
      {"/practice", Route::Practice},
      {"/practice/", Route::Practice},
      {"/practice?x=1#top", Route::Practice},
      {"/practice#a?b", Route::Practice},
      {"/?q=1", Route::Home},
      {"/%70ractice", Route::Practice},  // percent-decoded segment
      {"/a/b", Route::Deep},
      {"/a/b/", Route::Deep},
      {"/a", std::nullopt},
      {"/nowhere", std::nullopt},
      {"/practice/extra", std::nullopt},
      {"//", std::nullopt},
      {"practice", std::nullopt},
      {"?x", std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.path);
    const auto parsed = ui::parse_route<Route>(c.path);
    ASSERT_EQ(parsed.has_value(), c.route.has_value());
    if (c.route) {
      EXPECT_EQ(*parsed, *c.route);
    }
  }
}

TEST(RouteParse, ErrorListsTheRoutesTried) {
  const auto nowhere = ui::parse_route<Route>("/nowhere");
  ASSERT_FALSE(nowhere);
  // For an absolute path, the error lists every table path in table order. A relative path fails
  // before any route is tried, leaving the list empty.
  EXPECT_EQ(nowhere.error().tried, (std::vector<std::string>{"/", "/practice", "/help", "/a/b"}));
  const auto relative = ui::parse_route<Route>("practice");
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().tried.empty());
}

TEST(RouteParse, SplitDecodesQueryFragmentAndValidSegments) {
  // Segments, query and fragment are each decoded: %20 to a space, %3D to '=', %21 to '!'. %FF
  // alone is not valid UTF-8, so that segment is kept as written.
  const auto split = ui::split_path("/a%20b/%FF?x%3D1#top%21");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->segments,
            (std::vector<std::string>{"a b", "%FF"}));  // not UTF-8: kept as written
  EXPECT_EQ(split->query, "x=1");
  EXPECT_EQ(split->fragment, "top!");
  // Hex digits of either case decode, and a truncated escape such as %2 stays as text.
  EXPECT_EQ(ui::percent_decode("%e2%82%AC%2"), "\xE2\x82\xAC%2");
}

TEST(RouteParse, DisplayIsThePath) {
  EXPECT_EQ(ui::display_route(Route::Help), "/help");
  // Round trip: each route's display path parses back to the same route.
  for (const auto& entry : ui::RouteTraits<Route>::routes) {
    EXPECT_EQ(ui::parse_route<Route>(ui::display_route(entry.route)), entry.route);
  }
}

TEST(Router, ShowsLayoutAndViewOfTheInitialPath) {
  // Starts at "/help/". The trailing slash still selects Help, and only its link has the current
  // class.
  ui::TestApp app([] { return ui::router<Route>(); }, "/help/");
  EXPECT_EQ(app.html(),
            R"(<nav><a class="link" href="/">Home</a><a class="link" href="/practice">Practice</a>)"
            R"(<a class="link current" href="/help">Help</a></nav><p>help</p>)");
}

TEST(Router, LinksNavigateAndPushHistory) {
  ui::TestApp app([] { return ui::router<Route>(); });
  EXPECT_EQ(app.dom.by_class("current").size(), 1u);
  ASSERT_TRUE(app.click_text("Practice"));
  EXPECT_EQ(app.runtime.path(), "/practice");
  // Clicking a link pushes its path once onto the DOM's history list and moves the current
  // highlight to that link.
  EXPECT_EQ(app.dom.history(), (std::vector<std::string>{"/practice"}));
  EXPECT_EQ(ui::TestDom::text_of(*app.dom.by_class("current").at(0)), "Practice");
  EXPECT_EQ(app.dom.by_text("count 0").size(), 1u);
  // Clicking the current route's link again adds no history entry.
  ASSERT_TRUE(app.click_text("Practice"));
  EXPECT_EQ(app.dom.history().size(), 1u);
  EXPECT_TRUE(app.dom.faults().empty());
}

TEST(Router, LeavingARouteDropsItsLocalState) {
  ui::TestApp app([] { return ui::router<Route>(); }, "/practice");
  // Raises the count to 2, then leaves and returns. Practice is mounted fresh, so it reads count 0
  // again.
  ASSERT_TRUE(app.click_text("count 0"));
  ASSERT_TRUE(app.click_text("count 1"));
  ASSERT_TRUE(app.click_text("Help"));
  ASSERT_TRUE(app.click_text("Practice"));
  EXPECT_EQ(app.dom.by_text("count 0").size(), 1u);
}

TEST(Router, PopstateFollowsTheBackButton) {
  ui::TestApp app([] { return ui::router<Route>(); });
  ASSERT_TRUE(app.click_text("Help"));
  ASSERT_TRUE(app.click_text("Practice"));
  // Back from Practice returns to Help. History then holds only the Help entry, since popstate
  // adds nothing.
  ASSERT_TRUE(app.dom.back());
  EXPECT_EQ(app.runtime.path(), "/help");
  EXPECT_EQ(app.dom.by_text("help").size(), 1u);
  EXPECT_EQ(app.dom.history().size(), 1u);  // popstate pushes nothing
}

TEST(Router, UnparsablePathShowsTheRoutersError) {
  // No route matches, so the router shows its own error element with the parse error's message,
  // which names the path, and renders no layout nav.
  ui::TestApp app([] { return ui::router<Route>(); }, "/nowhere");
  const auto errors = app.dom.by_class(ui::kRouteErrorClass);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(ui::TestDom::text_of(*errors[0]), ui::parse_route<Route>("/nowhere").error().message());
  EXPECT_NE(ui::TestDom::text_of(*errors[0]).find("/nowhere"), std::string::npos);
  EXPECT_TRUE(app.dom.by_tag("nav").empty());
  // And back to a real route.
  app.runtime.dispatch({.target = 0, .type = "popstate", .value = "/"});
  EXPECT_EQ(app.dom.by_text("home").size(), 1u);
  EXPECT_TRUE(app.dom.by_class(ui::kRouteErrorClass).empty());
}

TEST(Router, TheErrorFollowsTheBadPath) {
  ui::TestApp app([] { return ui::router<Route>(); }, "/nowhere");
  // The message is rebuilt from the new bad path, not kept from the first one.
  app.runtime.dispatch({.target = 0, .type = "popstate", .value = "/elsewhere"});
  const auto errors = app.dom.by_class(ui::kRouteErrorClass);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(ui::TestDom::text_of(*errors[0]).find("/elsewhere"), std::string::npos);
  EXPECT_EQ(ui::TestDom::text_of(*errors[0]).find("/nowhere"), std::string::npos);
}

}  // namespace
