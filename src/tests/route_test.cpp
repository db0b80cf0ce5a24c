/*
 * Checks that parse_route maps a path onto a Route, ignoring query, fragment and a trailing slash
 * and decoding percent escapes before matching. Paths that match no route fail with an error
 * naming every route path tried. Relative paths fail with no routes tried, and to_string of each
 * Route gives its path, which parses back to the same Route.
 */
#include "ludora/route.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ludora::Route;

TEST(Route, PathsChooseTheirScreen) {
  struct Case {
    std::string path;
    Route route;
  };
  // "/?q=/practice" shows that the query is cut off before matching, so a path inside it cannot
  // select a route.
  const std::vector<Case> cases = {
      {"/", Route::Home},
      {"/practice", Route::Practice},
      {"/practice/", Route::Practice},
      {"/practice?x=1#top", Route::Practice},
      {"/dictionary", Route::Dictionary},
      {"/scores", Route::Scores},
      {"/settings#a/b", Route::Settings},
      {"/%68elp", Route::Help},  // a percent-encoded segment is decoded
      {"/?q=/practice", Route::Home},
  };
  for (const auto& c : cases) {
    const auto parsed = ludora::parse_route(c.path);
    ASSERT_TRUE(parsed.has_value()) << c.path;
    EXPECT_EQ(*parsed, c.route) << c.path;
  }
}

TEST(Route, OtherPathsMatchNothingAndNameTheRoutesTried) {
  const std::vector<std::string> all = {"/",       "/practice", "/dictionary",
                                        "/scores", "/settings", "/help"};
  // Matching is case sensitive, and one trailing slash is accepted while "//" or "/help//" is not.
  for (const std::string path : {"/nowhere", "/practice/extra", "//", "/Practice", "/help//"}) {
    const auto parsed = ludora::parse_route(path);
    ASSERT_FALSE(parsed.has_value()) << path;
    EXPECT_EQ(parsed.error().tried, all) << path;
  }
  // A path without a leading slash fails before any route is compared, so tried is empty.
  const auto relative = ludora::parse_route("practice");
  ASSERT_FALSE(relative.has_value());
  EXPECT_TRUE(relative.error().tried.empty());
}

TEST(Route, ItsTextIsItsPathAndParsesBack) {
  for (Route r : {Route::Home, Route::Practice, Route::Dictionary, Route::Scores, Route::Settings,
                  Route::Help}) {
    const auto parsed = ludora::parse_route(ludora::to_string(r));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, r);
  }
  EXPECT_EQ(ludora::to_string(Route::Home), "/");
  EXPECT_EQ(ludora::to_string(Route::Scores), "/scores");
}

}  // namespace
