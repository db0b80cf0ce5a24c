/*
 * Tests the scheduler's candidate search. It covers which lessons the walk reaches from its
 * starting points, the depth, scores and counts each candidate carries, and how blacklisted,
 * superseded and metadata-excluded units are passed over. It also covers when the walk stops and
 * how each kind of BatchFilter narrows it. Each test builds a World of courses, lessons, trials
 * and list entries, makes a scheduler from it, and asks a fresh Search, which is a Walk paired
 * with the scheduler's CandidateSearch over it. Results are compared as sets of lesson IDs, or as
 * multisets of exercise IDs where duplicates matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/scheduler_fixture.hpp"
#include "vantu/scheduler.hpp"

namespace vantu::testing {
namespace {

namespace vf = data::filter;
using data::MasteryScore;
using scheduler::BatchCandidate;
using scheduler::BatchFilter;
using scheduler::CandidateSearch;
using scheduler::DepthFirstScheduler;

// A set, so a lesson counts once however many exercises it gave.
std::set<std::string> lessons_of(const std::vector<BatchCandidate>& candidates) {
  std::set<std::string> out;
  for (const auto& c : candidates) out.insert(c.lesson_id.to_string());
  return out;
}

// A multiset, so an exercise offered twice shows up twice.
std::multiset<std::string> exercises_of(const std::vector<BatchCandidate>& candidates) {
  std::multiset<std::string> out;
  for (const auto& c : candidates) out.insert(c.exercise_id.to_string());
  return out;
}

// The scheduler's candidate search over a walk of its own, as one batch makes it.
class Search {
 public:
  // walk_ is declared before search_, so it is built first and exists when candidate_search
  // receives it. A temporary Search lives to the end of the full expression, long enough for one
  // call.
  explicit Search(const DepthFirstScheduler& s)
      : walk_(s.data()), search_(s.candidate_search(walk_)) {}
  const CandidateSearch* operator->() const { return &search_; }

 private:
  scheduler::Walk walk_;
  CandidateSearch search_;
};

// Each call makes a new Search, so no walk state carries from one gather to the next.
std::vector<BatchCandidate> gather(const DepthFirstScheduler& s,
                                   std::optional<BatchFilter> filter = std::nullopt) {
  return ok(Search(s)->gather_candidates(filter));
}

BatchFilter unit_filter(decltype(vf::UnitFilter::value) value) {
  return BatchFilter(vf::UnitFilter{std::move(value)});
}

// Exercise i of the lesson gets scores[i]; {Three, Four} scores e0 Three and e1 Four.
void score_all(World& w, std::string_view lesson, std::vector<MasteryScore> scores) {
  for (std::size_t i = 0; i < scores.size(); ++i) {
    w.trial(std::string(lesson) + "::e" + std::to_string(i), scores[i]);
  }
}

TEST(CandidateSearchTest, EmptyLibraryGivesNothing) {
  World w;
  auto s = w.scheduler();
  // No units means no starting points and no candidates, not an error.
  EXPECT_TRUE(Search(*s)->get_starting_points(std::nullopt).empty());
  EXPECT_TRUE(gather(*s).empty());
}

TEST(CandidateSearchTest, PassingScoreAtDepthZeroDecidesTheDependents) {
  using S = MasteryScore;
  struct Case {
    const char* name;
    std::vector<MasteryScore> scores;
    bool dependents_reached;
  };
  // Means of 17/5 = 3.4 and 7/2 = 3.5 put the passing mark for reaching c::next above 3.4 and at
  // or below 3.5.
  const std::vector<Case> cases = {
      {"mean 3.4 holds back", {S::Three, S::Three, S::Three, S::Four, S::Four}, false},
      {"mean 3.5 lets through", {S::Three, S::Four}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.course("c")
        .lesson_with("c::first", "c", static_cast<int>(c.scores.size()))
        .lesson_with("c::next", "c", 2, {"c::first"});
    score_all(w, "c::first", c.scores);
    auto s = w.scheduler();
    auto found = gather(*s);
    std::set<std::string> expected{"c::first"};
    if (c.dependents_reached) expected.insert("c::next");
    EXPECT_EQ(lessons_of(found), expected);
    for (const auto& candidate : found) {
      EXPECT_EQ(candidate.course_id, id("c"));
      // The first lesson sits at depth 1 and its dependent, when reached, at depth 2.
      EXPECT_EQ(candidate.depth, candidate.lesson_id == id("c::first") ? 1.0F : 2.0F);
    }
  }
}

TEST(CandidateSearchTest, CandidatesCarryScoresAndCounts) {
  World w;
  w.course("c").lesson_with("c::l", "c", 2);
  w.trial("c::l::e0", MasteryScore::Four);
  auto s = w.scheduler();
  auto found = gather(*s);
  ASSERT_EQ(found.size(), 2U);
  for (const auto& c : found) {
    const bool practised = c.exercise_id == id("c::l::e0");
    EXPECT_EQ(c.exercise_score, practised ? 4.0F : 0.0F);
    EXPECT_EQ(c.trial_count, practised ? 1U : 0U);
    // Lesson and course scores average all exercises, with the unpractised one counted as zero: (4
    // + 0) / 2 = 2.
    EXPECT_EQ(c.lesson_score, 2.0F);
    EXPECT_EQ(c.course_score, 2.0F);
    EXPECT_EQ(c.handout_count, 0U);
  }
}

// Lesson c::odd is set aside in some way; c::after depends on it; c::odd's exercises score
// 1.0, so that it would hold c::after back if it were walked.
TEST(CandidateSearchTest, SetAsideLessonsYieldNothingAndHoldNothingBack) {
  enum class How { Blacklisted, ExercisesBlacklisted, Superseded, FailsMetadata };
  for (How how :
       {How::Blacklisted, How::ExercisesBlacklisted, How::Superseded, How::FailsMetadata}) {
    SCOPED_TRACE(static_cast<int>(how));
    World w;
    w.course("c");
    w.lesson("c::odd", "c", {}, data::Metadata{{"kind", {"plain"}}});
    w.exercise("c::odd::e0", "c::odd");
    w.lesson("c::after", "c", {"c::odd"}, data::Metadata{{"kind", {"wanted"}}});
    w.exercise("c::after::e0", "c::after");
    w.trial("c::odd::e0", MasteryScore::One);
    std::optional<BatchFilter> filter;
    std::set<std::string> expected{"c::after"};
    switch (how) {
      case How::Blacklisted:
        w.blacklist("c::odd");
        break;
      case How::ExercisesBlacklisted:
        w.blacklist("c::odd::e0");
        break;
      case How::Superseded:
        w.course("other").lesson_with("other::l", "other", 1);
        w.trial("other::l::e0", MasteryScore::Five);
        w.supersedes("other::l", {"c::odd"});
        expected.insert("other::l");
        break;
      case How::FailsMetadata:
        // Only lessons whose kind is wanted pass, so c::odd is excluded by metadata alone.
        filter = unit_filter(vf::UnitFilter::MetadataFilter{vf::KeyValueFilter{
            vf::KeyValueFilter::LessonFilter{"kind", "wanted", vf::FilterType::Include}}});
        break;
    }
    auto s = w.scheduler();
    EXPECT_EQ(lessons_of(gather(*s, filter)), expected);
  }
}

TEST(CandidateSearchTest, ADependencyInABlacklistedCourseHoldsNothingBack) {
  World w;
  w.course("k").lesson_with("k::odd", "k", 1);
  w.course("c").lesson_with("c::after", "c", 1, {"k::odd"});
  w.trial("k::odd::e0", MasteryScore::One);
  w.blacklist("k");
  auto s = w.scheduler();
  // The blacklisted course's lesson is ignored as a dependency, even though it scores 1.0.
  EXPECT_TRUE(Search(*s)->dependencies_satisfied(id("c::after"), 0, std::nullopt));
  EXPECT_EQ(lessons_of(gather(*s)), (std::set<std::string>{"c::after"}));
}

TEST(CandidateSearchTest, LessonsOfASupersededCourseAreSkipped) {
  World w;
  w.course("old").lesson_with("old::l", "old", 1);
  w.course("new").lesson_with("new::l", "new", 1);
  w.course("later", {"old"}).lesson_with("later::l", "later", 1);
  w.supersedes("new", {"old"});
  w.trial("old::l::e0", MasteryScore::One);
  w.trial("new::l::e0", MasteryScore::Five);
  auto s = w.scheduler();
  // old::l is skipped in favour of new::l, so its weak score does not stop later, which depends on
  // course old.
  EXPECT_EQ(lessons_of(gather(*s)), (std::set<std::string>{"new::l", "later::l"}));
}

TEST(CandidateSearchTest, AWeakDependencyHoldsBackADependentReachedThroughAnother) {
  World w;
  w.course("c")
      .lesson_with("c::strong", "c", 1)
      .lesson_with("c::weak", "c", 1)
      .lesson_with("c::both", "c", 1, {"c::strong", "c::weak"});
  w.trial("c::strong::e0", MasteryScore::Five);
  w.trial("c::weak::e0", MasteryScore::One);
  auto s = w.scheduler();
  // One weak dependency is enough to hold c::both back, even with a passing one beside it.
  EXPECT_EQ(lessons_of(gather(*s)), (std::set<std::string>{"c::strong", "c::weak"}));
  EXPECT_FALSE(Search(*s)->dependencies_satisfied(id("c::both"), 0, std::nullopt));
  // c::strong has no dependencies, so it is satisfied trivially.
  EXPECT_TRUE(Search(*s)->dependencies_satisfied(id("c::strong"), 0, std::nullopt));
}

TEST(CandidateSearchTest, TheLimitIsTestedOnlyAfterAWeakLesson) {
  for (bool weak : {true, false}) {
    SCOPED_TRACE(weak ? "weak lessons" : "passing lessons");
    World w;
    w.options.batch_size = 1;  // limit 10
    for (int i = 0; i < 5; ++i) {
      const std::string c = "c" + std::to_string(i);
      // Five independent courses, each with one lesson of four exercises; unscored exercises leave
      // a lesson weak.
      w.course(c).lesson_with(c + "::l", c, 4);
      if (!weak) score_all(w, c + "::l", std::vector(4, MasteryScore::Five));
    }
    auto s = w.scheduler();
    // Weak: stops after the third lesson (12 >= 10); passing lessons never stop the walk.
    EXPECT_EQ(gather(*s).size(), weak ? 12U : 20U);
  }
}

TEST(CandidateSearchTest, ACourseClosesAfterItsLastLesson) {
  World w;
  w.course("a").lesson_with("a::l", "a", 1);
  w.course("b", {"a"}).lesson_with("b::l", "b", 1);
  w.trial("a::l::e0", MasteryScore::Five);
  auto s = w.scheduler();
  auto found = gather(*s);
  ASSERT_EQ(lessons_of(found), (std::set<std::string>{"a::l", "b::l"}));
  for (const auto& c : found) {
    // a::l at 0; a closes at 1 and pushes b at 2; b pushes b::l at 3.
    EXPECT_EQ(c.depth, c.lesson_id == id("a::l") ? 1.0F : 4.0F);
  }
}

TEST(CandidateSearchTest, AnOpenCourseWaitsForItsLessons) {
  for (bool x_strong : {false, true}) {
    SCOPED_TRACE(x_strong ? "x strong" : "x weak");
    World w;
    w.course("z").lesson_with("z::l", "z", 1);
    w.course("x").lesson_with("x::l", "x", 1);
    w.course("a", {"z"})
        .lesson_with("a::l1", "a", 1)
        .lesson_with("a::l2", "a", 1, {"a::l1", "x::l"});
    w.course("b", {"a"}).lesson_with("b::l", "b", 1);
    w.trial("z::l::e0", MasteryScore::Five);
    w.trial("a::l1::e0", MasteryScore::Five);
    w.trial("a::l2::e0", MasteryScore::Five);
    w.trial("x::l::e0", x_strong ? MasteryScore::Five : MasteryScore::One);
    auto s = w.scheduler();
    // z closes and pushes a, which opens. a scores 5.0 either way, but while a::l2 waits
    // for x::l the course stays open and b is never pushed.
    std::set<std::string> expected{"z::l", "x::l", "a::l1"};
    if (x_strong) expected.insert({"a::l2", "b::l"});
    EXPECT_EQ(lessons_of(gather(*s)), expected);
  }
}

// Every starting point must come at depth 0.
std::set<std::string> units_of(const CandidateSearch::StartList& start) {
  std::set<std::string> out;
  for (const auto& [u, d] : start) {
    EXPECT_EQ(d, 0U);
    out.insert(u.to_string());
  }
  return out;
}

TEST(CandidateSearchTest, StartingPointsReplaceSinksWithoutManifests) {
  {
    // One sink without a manifest and one dependent: the count stays, the sink is kept.
    World w;
    w.bare_course("ghost");
    w.course("real", {"ghost"}).lesson_with("real::l", "real", 1);
    auto s = w.scheduler();
    EXPECT_EQ(units_of(Search(*s)->get_starting_points(std::nullopt)),
              (std::set<std::string>{"ghost"}));
    // The ghost closes at once and lets the walk on to its dependent.
    EXPECT_EQ(lessons_of(gather(*s)), (std::set<std::string>{"real::l"}));
  }
  {
    // Two dependents: the count changes, so the dependents replace the sink.
    World w;
    w.bare_course("ghost");
    w.course("r1", {"ghost"}).lesson_with("r1::l", "r1", 1);
    w.course("r2", {"ghost"})
        .lesson_with("r2::a", "r2", 1)
        .lesson_with("r2::b", "r2", 1, {"r2::a"});
    auto s = w.scheduler();
    // r1::l and r2::a are the starting lessons of the two dependents; r2::b waits on r2::a and is
    // not among them.
    EXPECT_EQ(units_of(Search(*s)->get_starting_points(std::nullopt)),
              (std::set<std::string>{"r1::l", "r2::a"}));
  }
  {
    // A course whose starting lessons all wait on a weak dependency goes in itself.
    World w;
    w.course("a").lesson_with("a::l", "a", 1);
    w.course("b").lesson_with("b::l", "b", 1, {"a::l"});
    auto s = w.scheduler();
    // b::l waits on unscored a::l, so course b enters as itself rather than through its lesson.
    EXPECT_EQ(units_of(Search(*s)->get_starting_points(std::nullopt)),
              (std::set<std::string>{"a::l", "b"}));
  }
}

TEST(CandidateSearchTest, LessonFilterTakesTheLessonsAsTheyAre) {
  World w;
  w.course("c").lesson_with("c::l", "c", 2).lesson_with("c::gone", "c", 1);
  w.course("d").lesson_with("d::l", "d", 1, {"c::l"});
  w.blacklist("c::gone");
  auto s = w.scheduler();
  // c::l is named twice and gives its exercises twice, and blacklisted c::gone gives nothing. d::l
  // comes in even though its dependency c::l is unscored. All of them sit at depth 1.
  auto found = gather(*s, unit_filter(vf::UnitFilter::LessonFilter{
                              {id("c::l"), id("c::gone"), id("d::l"), id("c::l")}}));
  EXPECT_EQ(exercises_of(found), (std::multiset<std::string>{"c::l::e0", "c::l::e0", "c::l::e1",
                                                             "c::l::e1", "d::l::e0"}));
  for (const auto& c : found) EXPECT_EQ(c.depth, 1.0F);
}

TEST(CandidateSearchTest, CourseFilterStaysInsideTheListedCourses) {
  World w;
  w.course("a").lesson_with("a::l1", "a", 1).lesson_with("a::l2", "a", 1, {"a::l1"});
  w.course("b", {"a"}).lesson_with("b::l", "b", 1, {"a::l2"});
  score_all(w, "a::l1", {MasteryScore::Five});
  score_all(w, "a::l2", {MasteryScore::Five});
  auto s = w.scheduler();
  // Both lessons of a score Five, so the course filter walks through the whole of a but never into
  // b.
  EXPECT_EQ(lessons_of(gather(*s, unit_filter(vf::UnitFilter::CourseFilter{{id("a")}}))),
            (std::set<std::string>{"a::l1", "a::l2"}));
  // b is reached on its own even though it depends on course a.
  EXPECT_EQ(lessons_of(gather(*s, unit_filter(vf::UnitFilter::CourseFilter{{id("b")}}))),
            (std::set<std::string>{"b::l"}));
  // An unknown course yields nothing rather than an error.
  EXPECT_TRUE(gather(*s, unit_filter(vf::UnitFilter::CourseFilter{{id("absent")}})).empty());
}

TEST(CandidateSearchTest, ReviewListEntriesByType) {
  World w;
  w.course("a").lesson_with("a::l", "a", 2);
  w.course("b").lesson_with("b::l", "b", 1);
  w.course("c").lesson_with("c::l", "c", 3);
  // A course entry gives the exercises of all its lessons at depth 1, and a lesson entry gives its
  // own. An exercise entry gives just itself, at depth 0, with its course filled in.
  w.review("a");
  w.review("b::l");
  w.review("c::l::e1");
  w.blacklist("c::l::e1");
  auto s = w.scheduler();
  const BatchFilter review = unit_filter(vf::UnitFilter::ReviewListFilter{});
  auto found = gather(*s, review);
  EXPECT_EQ(exercises_of(found),
            (std::multiset<std::string>{"a::l::e0", "a::l::e1", "b::l::e0", "c::l::e1"}));
  for (const auto& c : found) {
    if (c.exercise_id == id("c::l::e1")) {
      EXPECT_EQ(c.depth, 0.0F);  // an exercise entry, blacklisted or not
      EXPECT_EQ(c.course_id, id("c"));
    } else {
      EXPECT_EQ(c.depth, 1.0F);
    }
  }

  // The entry is added after the scheduler was made and is still seen, so the review list is read
  // at gather time. A unit the graph does not know fails the gather.
  w.review("nowhere");
  auto failed = Search(*s)->gather_candidates(review);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "missing unit type for unit with ID nowhere");
}

TEST(CandidateSearchTest, DependentsAndDependenciesFilters) {
  World w;
  w.course("c")
      .lesson_with("c::base", "c", 1)
      .lesson_with("c::mid", "c", 1, {"c::base"})
      .lesson_with("c::top", "c", 1, {"c::mid"});
  w.course("other").lesson_with("other::l", "other", 1);
  w.trial("c::base::e0", MasteryScore::Five);
  auto s = w.scheduler();
  // From c::base on: c::base passes, c::mid is weak, c::top is never reached.
  EXPECT_EQ(lessons_of(gather(*s, unit_filter(vf::UnitFilter::Dependents{{id("c::base")}}))),
            (std::set<std::string>{"c::base", "c::mid"}));
  // Two steps below c::top is c::base; one step below c::mid as well.
  EXPECT_EQ(lessons_of(gather(*s, unit_filter(vf::UnitFilter::Dependencies{{id("c::top")}, 2}))),
            (std::set<std::string>{"c::base", "c::mid"}));
  EXPECT_EQ(lessons_of(gather(*s, unit_filter(vf::UnitFilter::Dependencies{{id("c::top")}, 1}))),
            (std::set<std::string>{"c::mid"}));
  // A dependents filter on an unknown unit yields nothing rather than an error.
  EXPECT_TRUE(gather(*s, unit_filter(vf::UnitFilter::Dependents{{id("nowhere")}})).empty());
}

TEST(CandidateSearchTest, MetadataFilterOnCourses) {
  World w;
  // Only the course whose track holds words keeps its lesson.
  w.course("a", {}, data::Metadata{{"track", {"words"}}}).lesson_with("a::l", "a", 1);
  w.course("b", {}, data::Metadata{{"track", {"symbols"}}}).lesson_with("b::l", "b", 1);
  auto s = w.scheduler();
  auto words = unit_filter(vf::UnitFilter::MetadataFilter{vf::KeyValueFilter{
      vf::KeyValueFilter::CourseFilter{"track", "words", vf::FilterType::Include}}});
  EXPECT_EQ(lessons_of(gather(*s, words)), (std::set<std::string>{"a::l"}));
  EXPECT_TRUE(ok(Search(*s)->passes_metadata_filter(
      id("a"), vf::KeyValueFilter{
                   vf::KeyValueFilter::CourseFilter{"track", "words", vf::FilterType::Include}})));
  auto on_exercise = Search(*s)->passes_metadata_filter(
      id("a::l::e0"),
      vf::KeyValueFilter{vf::KeyValueFilter::CourseFilter{"k", "v", vf::FilterType::Include}});
  // An exercise ID cannot take a metadata filter and fails.
  ASSERT_FALSE(on_exercise);
  EXPECT_EQ(on_exercise.error().display(),
            "cannot apply metadata filter to exercise with ID a::l::e0");
}

TEST(CandidateSearchTest, StudySessions) {
  World w;
  w.course("a").lesson_with("a::l", "a", 1);
  w.course("b").lesson_with("b::l", "b", 1);
  w.filters().filters.push_back(
      {.id = "just-b", .description = "", .filter = {vf::UnitFilter::LessonFilter{{id("b::l")}}}});
  const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  auto s = w.scheduler(start + std::chrono::minutes(3));
  auto session = [&](std::vector<vf::SessionPart> parts) {
    return BatchFilter(vf::StudySessionData{
        .definition = {.id = "s", .description = "", .parts = std::move(parts)},
        .start_time = start});
  };
  const std::set<std::string> everything{"a::l", "b::l"};
  // No parts, or a single part with no filter, leave the whole library open.
  EXPECT_EQ(lessons_of(gather(*s, session({}))), everything);
  EXPECT_EQ(lessons_of(gather(*s, session({{vf::SessionPart::NoFilter{10}}}))), everything);
  // A saved filter is looked up by ID in the world's filters; this one keeps only b::l.
  EXPECT_EQ(lessons_of(gather(*s, session({{vf::SessionPart::SavedFilter{"just-b", 10}}}))),
            (std::set<std::string>{"b::l"}));
  // The clock is at minute 3: the second part is active.
  EXPECT_EQ(
      lessons_of(gather(*s, session({{vf::SessionPart::NoFilter{2}},
                                     {vf::SessionPart::UnitFilter{
                                         {vf::UnitFilter::LessonFilter{{id("a::l")}}}, 10}}}))),
      (std::set<std::string>{"a::l"}));
  auto missing =
      Search(*s)->gather_candidates(session({{vf::SessionPart::SavedFilter{"gone", 10}}}));
  // A saved filter that does not exist fails the gather rather than being ignored.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "no saved filter with ID gone exists");
}

TEST(CandidateSearchTest, LessonsWithoutACourseFailTheSearch) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1);
  // An exercise added to a lesson that no course holds.
  ASSERT_TRUE(w.graph().add_exercise(id("orphan::e"), id("orphan")));
  auto s = w.scheduler();
  auto walk =
      Search(*s)->gather_candidates(unit_filter(vf::UnitFilter::Dependents{{id("orphan")}}));
  // Walking to the orphan lesson needs its course, so the gather fails there.
  ASSERT_FALSE(walk);
  EXPECT_EQ(walk.error().display(), "missing course ID for lesson with ID orphan");
  // Named in a lesson filter, the orphan fails on its unit type instead of on its course.
  auto by_lesson =
      Search(*s)->gather_candidates(unit_filter(vf::UnitFilter::LessonFilter{{id("orphan")}}));
  ASSERT_FALSE(by_lesson);
  EXPECT_EQ(by_lesson.error().display(), "missing unit type for unit with ID ");
}

}  // namespace
}  // namespace vantu::testing
