/*
 * Checks SchedulerData and the Walk built over it. It covers dependency lookup at a given depth,
 * saved and session filters, and valid exercises under a blacklist. It also covers the require_
 * lookups, whose errors name the missing unit, and copies that share their components. texts turns
 * unit lists into strings, and sorted is applied wherever the order of results is not under test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/scheduler_fixture.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/scheduler/walk.hpp"

namespace vantu::testing {
namespace {

namespace vf = data::filter;
using std::chrono::minutes;

std::vector<std::string> texts(const std::vector<InternedString>& units) {
  std::vector<std::string> out;
  for (auto u : units) out.push_back(u.to_string());
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Depth 0 gives the unit itself. A depth past the end of a chain stops at the deepest unit, so u
// at 5 gives b and b at 3 gives b. An unknown unit gives nothing at any depth.
TEST(SchedulerDataTest, DependenciesAtDepth) {
  World w;
  // Chain u -> a -> b, and a short chain s -> t.
  w.course("b").course("a", {"b"}).course("u", {"a"}).course("t").course("s", {"t"});
  auto d = w.data();
  const scheduler::Walk walk(d);
  struct Case {
    const char* unit;
    std::uint64_t depth;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"u", 0, {"u"}}, {"u", 1, {"a"}}, {"u", 2, {"b"}},    {"u", 5, {"b"}},
      {"s", 2, {"t"}}, {"b", 3, {"b"}}, {"unknown", 0, {}}, {"unknown", 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(walk.get_dependencies_at_depth(id(c.unit), c.depth)), c.expected)
        << c.unit << " at " << c.depth;
  }
}

// Results are not deduplicated, so r, reached through both p and q, appears twice at depth 2. A
// dependency never added to the graph is dropped, so y at depth 1 is empty.
TEST(SchedulerDataTest, DependenciesAtDepthKeepDuplicatesAndDropUnknownUnits) {
  World w;
  // x depends on p and q, both depend on r; y depends on a unit the graph never added.
  w.course("r").course("p", {"r"}).course("q", {"r"}).course("x", {"p", "q"});
  w.course("y", {"ghost"});
  auto d = w.data();
  const scheduler::Walk walk(d);
  EXPECT_EQ(texts(walk.get_dependencies_at_depth(id("x"), 2)),
            (std::vector<std::string>{"r", "r"}));
  EXPECT_EQ(sorted(texts(walk.get_dependencies_at_depth(id("x"), 1))),
            (std::vector<std::string>{"p", "q"}));
  EXPECT_TRUE(walk.get_dependencies_at_depth(id("y"), 1).empty());
}

TEST(SchedulerDataTest, SavedFilters) {
  World w;
  w.filters().filters.push_back(
      {.id = "letters", .description = "", .filter = {vf::UnitFilter::ReviewListFilter{}}});
  auto d = w.data();
  auto found = d.get_saved_filter("letters");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, "letters");
  auto missing = d.get_saved_filter("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "no saved filter with ID nope exists");
}

// Each part lasts 10 minutes from start_time. Minute 1 selects the lesson filter and minute 12 the
// saved "review" filter. Minute 25 falls in NoFilter and succeeds with no filter. Minute 35 names
// the missing "gone" and fails.
TEST(SchedulerDataTest, SessionFilterFollowsTheActivePart) {
  World w;
  w.filters().filters.push_back(
      {.id = "review", .description = "", .filter = {vf::UnitFilter::ReviewListFilter{}}});
  auto d = w.data();
  const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  vf::StudySessionData session{
      .definition = {.id = "s",
                     .description = "",
                     .parts = {{vf::SessionPart::UnitFilter{
                                   {vf::UnitFilter::LessonFilter{{id("l")}}}, 10}},
                               {vf::SessionPart::SavedFilter{"review", 10}},
                               {vf::SessionPart::NoFilter{10}},
                               {vf::SessionPart::SavedFilter{"gone", 10}}}},
      .start_time = start};

  auto first = d.get_session_filter(session, start + minutes(1));
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE(std::holds_alternative<vf::UnitFilter::LessonFilter>((*first)->value));

  auto second = d.get_session_filter(session, start + minutes(12));
  ASSERT_TRUE(second && *second);
  EXPECT_TRUE(std::holds_alternative<vf::UnitFilter::ReviewListFilter>((*second)->value));

  auto third = d.get_session_filter(session, start + minutes(25));
  ASSERT_TRUE(third);
  EXPECT_FALSE(*third);

  auto fourth = d.get_session_filter(session, start + minutes(35));
  ASSERT_FALSE(fourth);
  EXPECT_EQ(fourth.error().display(), "no saved filter with ID gone exists");
}

// Blacklisting works at every level. e1 removes only itself, c1::l2 removes all of its exercises,
// and course c2 removes the exercises of its lessons even though those lessons are not listed.
TEST(SchedulerDataTest, ValidExercisesLeaveOutBlacklistedUnits) {
  World w;
  w.course("c1").lesson_with("c1::l1", "c1", 3).lesson_with("c1::l2", "c1", 2);
  w.course("c2").lesson_with("c2::l1", "c2", 2);
  w.blacklist("c1::l1::e1");
  w.blacklist("c1::l2");
  w.blacklist("c2");
  auto d = w.data();
  const scheduler::Walk walk(d);

  EXPECT_EQ(sorted(texts(walk.all_valid_exercises_in_lesson(id("c1::l1")))),
            (std::vector<std::string>{"c1::l1::e0", "c1::l1::e2"}));
  EXPECT_TRUE(walk.all_valid_exercises_in_lesson(id("c1::l2")).empty());
  // The lesson itself is not blacklisted, its course is.
  EXPECT_TRUE(walk.all_valid_exercises_in_lesson(id("c2::l1")).empty());

  // all_valid_exercises accepts a course, an exercise or an unknown ID. A valid exercise returns
  // itself, while a blacklisted or unknown ID returns nothing.
  EXPECT_EQ(sorted(texts(walk.all_valid_exercises(id("c1")))),
            (std::vector<std::string>{"c1::l1::e0", "c1::l1::e2"}));
  EXPECT_EQ(texts(walk.all_valid_exercises(id("c1::l1::e0"))),
            (std::vector<std::string>{"c1::l1::e0"}));
  EXPECT_TRUE(walk.all_valid_exercises(id("c1::l1::e1")).empty());
  EXPECT_TRUE(walk.all_valid_exercises(id("c2")).empty());
  EXPECT_TRUE(walk.all_valid_exercises(id("nowhere")).empty());
  // c1 contains blacklisted units yet is not blacklisted itself, so the check reads only the
  // unit's own entry.
  EXPECT_TRUE(d.unit_is_blacklisted(id("c2")));
  EXPECT_FALSE(d.unit_is_blacklisted(id("c1")));
}

TEST(SchedulerDataTest, RequireOperationsNameTheMissingUnit) {
  World w;
  w.course("c").lesson("c::l", "c");
  // bare is added to the graph without a manifest, which makes require_course_manifest fail for
  // it.
  EXPECT_TRUE(w.graph().add_course(id("bare")));
  auto d = w.data();
  const scheduler::Walk walk(d);

  EXPECT_EQ(ok(walk.require_lesson_course(id("c::l"))), id("c"));
  EXPECT_EQ(ok(walk.require_unit_type(id("c::l"))), data::UnitType::Lesson);
  EXPECT_EQ(ok(d.require_course_manifest(id("c"))).id, id("c"));

  EXPECT_EQ(walk.require_lesson_course(id("x")).error().display(),
            "missing course ID for lesson with ID x");
  EXPECT_EQ(walk.require_unit_type(id("x")).error().display(),
            "missing unit type for unit with ID x");
  EXPECT_EQ(d.require_course_manifest(id("bare")).error().display(),
            "missing manifest for course with ID bare");
}

// A copy shares handout_counts and unit_graph, so a count written through one is visible through
// the other.
TEST(SchedulerDataTest, CopiesShareComponentsAndCounts) {
  World w;
  auto d = w.data();
  auto copy = d;
  EXPECT_TRUE(copy.handout_counts.same_as(d.handout_counts));
  EXPECT_TRUE(copy.unit_graph.same_as(d.unit_graph));
  ++(*d.handout_counts.write())[id("e")];
  EXPECT_EQ(copy.handout_counts.read()->at(id("e")), 1U);
}

}  // namespace
}  // namespace vantu::testing
