#include "vantu/scheduler/unit_scorer.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/scheduler_fixture.hpp"

namespace vantu::testing {
namespace {

using data::MasteryScore;
using scheduler::unit_scorer::UnitScorer;

// A scorer over the world, and the walk its questions go through, as one scheduler call
// makes it.
struct Scoring {
  explicit Scoring(World& w) : data(w.data()), walk(data), scorer(data.options) {}
  scheduler::data::SchedulerData data;
  scheduler::Walk walk;
  UnitScorer scorer;
};

std::optional<float> score_of(Scoring& t, std::string_view unit) {
  return ok(t.scorer.unit_score(t.walk, id(unit)));
}

void reward(World& w, std::string_view unit, float value, float weight = 1.0F) {
  ASSERT_TRUE(w.practice_rewards_.write()->record_unit_reward(
      id(unit), data::RewardEntry{now_seconds(), value, weight}));
}

TEST(UnitScorerTest, ExerciseScoresFromTrialsAndRewards) {
  World w;
  w.course("c").lesson_with("c::l", "c", 4);
  w.course("d").lesson_with("d::l", "d", 1);
  w.trial("c::l::e1", MasteryScore::Four);
  w.trial("c::l::e2", MasteryScore::Five);
  w.trial("c::l::e3", MasteryScore::Two);
  reward(w, "c::l", 1.0F);
  w.trial("d::l::e0", MasteryScore::One);
  reward(w, "d::l", -1.5F);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;

  struct Case {
    const char* exercise;
    float score;
    std::uint64_t trials;
  };
  const std::vector<Case> cases = {
      {"c::l::e0", 0.0F, 0},  // no trial: the positive reward is not applied
      {"c::l::e1", 5.0F, 1},  // 4 + 1
      {"c::l::e2", 5.0F, 1},  // 5 + 1, lowered to 5
      {"c::l::e3", 3.0F, 1},  // 2 + 1
      {"d::l::e0", 0.0F, 1},  // 1 - 1.5, raised to 0
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ok(s.score_exercise_cached(walk, id(c.exercise))), c.score) << c.exercise;
    EXPECT_EQ(ok(s.trial_count(walk, id(c.exercise))), std::optional<std::uint64_t>(c.trials))
        << c.exercise;
  }
}

TEST(UnitScorerTest, TrialCountIsCappedByTheTrialsRead) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1);
  for (int i = 0; i < 25; ++i) w.trial("c::l::e0", MasteryScore::Three, now_seconds() - i);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  // trial_count computes the score when nothing is cached.
  EXPECT_EQ(ok(s.trial_count(walk, id("c::l::e0"))), std::optional<std::uint64_t>(10));
  EXPECT_TRUE(s.has_cached_exercise(id("c::l::e0")));
}

TEST(UnitScorerTest, UnreadableStatisticsScoreZeroAndAreCached) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1);
  w.practice_stats_ = Shared<practice_stats::PracticeStats>::make<FakePracticeStats>();
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  EXPECT_EQ(ok(s.score_exercise_cached(walk, id("c::l::e0"))), 0.0F);
  EXPECT_TRUE(s.has_cached_exercise(id("c::l::e0")));
  EXPECT_EQ(ok(s.trial_count(walk, id("c::l::e0"))), std::optional<std::uint64_t>(0));
}

TEST(UnitScorerTest, TrialsOutOfOrderFailTheExerciseAndItsLesson) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1).lesson_with("c::m", "c", 1);
  auto fake = std::make_unique<FakePracticeStats>();
  fake->failing = false;
  fake->trials = {{4.0F, 100}, {4.0F, 200}};
  w.practice_stats_ = Shared<practice_stats::PracticeStats>(std::move(fake));
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  const std::string message = "Exercise trials are not sorted in descending order by timestamp";
  auto exercise = s.score_exercise_cached(walk, id("c::l::e0"));
  ASSERT_FALSE(exercise);
  EXPECT_EQ(exercise.error().display(), message);
  auto lesson = s.lesson_score(walk, id("c::l"));
  ASSERT_FALSE(lesson);
  EXPECT_EQ(lesson.error().display(), message);
  EXPECT_FALSE(s.has_cached_lesson(id("c::l")));
  EXPECT_FALSE(s.trial_count(walk, id("c::l::e0")));
  // The course mean drops the failing lessons: none is left, so no score and no cache.
  EXPECT_EQ(score_of(t, "c"), std::nullopt);
  EXPECT_FALSE(s.has_cached_course(id("c")));
}

TEST(UnitScorerTest, LessonMeansCountUnpractisedExercises) {
  World w;
  w.course("c").lesson_with("c::l", "c", 3).lesson_with("c::b", "c", 2);
  w.trial("c::l::e0", MasteryScore::Four);
  w.trial("c::l::e1", MasteryScore::Four);
  w.blacklist("c::b::e0");
  w.blacklist("c::b::e1");
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  EXPECT_EQ(score_of(t, "c::l"), std::optional<float>(8.0F / 3.0F));
  // Every exercise blacklisted: no score, and that is cached.
  EXPECT_EQ(score_of(t, "c::b"), std::nullopt);
  EXPECT_TRUE(s.has_cached_lesson(id("c::b")));
  // A blacklisted exercise still has a score of its own.
  EXPECT_EQ(score_of(t, "c::b::e0"), std::optional<float>(0.0F));
}

TEST(UnitScorerTest, CourseMeansCountOnlyScoredLessons) {
  World w;
  w.course("c")
      .lesson_with("c::gone", "c", 1)
      .lesson_with("c::three", "c", 1)
      .lesson_with("c::four", "c", 1);
  w.trial("c::gone::e0", MasteryScore::One);
  w.trial("c::three::e0", MasteryScore::Three);
  w.trial("c::four::e0", MasteryScore::Four);
  w.blacklist("c::gone");
  w.course("empty").lesson_with("empty::l", "empty", 1);
  w.blacklist("empty::l");
  w.course("marked").lesson_with("marked::l", "marked", 1);
  w.blacklist("marked");
  Scoring t(w);
  const UnitScorer& s = t.scorer;

  EXPECT_EQ(score_of(t, "c"), std::optional<float>(3.5F));
  EXPECT_TRUE(s.has_cached_course(id("c")));
  EXPECT_EQ(score_of(t, "empty"), std::nullopt);
  EXPECT_FALSE(s.has_cached_course(id("empty")));  // computed again next time
  EXPECT_EQ(score_of(t, "marked"), std::nullopt);
  EXPECT_TRUE(s.has_cached_course(id("marked")));
}

TEST(UnitScorerTest, UnknownUnitsFailWithTheirIdentifier) {
  World w;
  auto scheduler = w.scheduler();
  scheduler::Walk walk(scheduler->data());
  auto direct = scheduler->unit_scorer().unit_score(walk, id("ghost"));
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().display(), "missing unit type for unit with ID ghost");
  auto wrapped = scheduler->get_unit_score(id("ghost"));
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().display(),
            "cannot get score for unit ghost: missing unit type for unit with ID ghost");
}

// Lesson a (two exercises) is superseded by lesson b, which scores 4.5 or 3.5.
struct SupersedeCase {
  const char* name;
  bool practise_both;  // both of a's exercises scored above 0
  bool b_strong;       // b scores 4.5 instead of 3.5
  bool b_blacklisted;
  bool superseded;
};

class SupersedeTest : public ::testing::TestWithParam<SupersedeCase> {};

TEST_P(SupersedeTest, OwnExercisesAndSupersedingScoresDecide) {
  const SupersedeCase& c = GetParam();
  World w;
  w.course("c").lesson_with("c::a", "c", 2).lesson_with("c::b", "c", 2);
  w.supersedes("c::b", {"c::a"});
  w.trial("c::a::e0", MasteryScore::Three);
  if (c.practise_both) w.trial("c::a::e1", MasteryScore::Two);
  w.trial("c::b::e0", c.b_strong ? MasteryScore::Five : MasteryScore::Four);
  w.trial("c::b::e1", c.b_strong ? MasteryScore::Four : MasteryScore::Three);
  if (c.b_blacklisted) w.blacklist("c::b");
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  EXPECT_EQ(s.counts_as_superseded(walk, id("c::a")), c.superseded);
  EXPECT_EQ(score_of(t, "c::a").has_value(), !c.superseded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SupersedeTest,
    ::testing::Values(SupersedeCase{"strong", true, true, false, true},
                      SupersedeCase{"one_unpractised", false, true, false, false},
                      SupersedeCase{"weak_superseding", true, false, false, false},
                      SupersedeCase{"superseding_blacklisted", true, false, true, true},
                      SupersedeCase{"blacklisted_but_unpractised", false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitScorerTest, SupersessionChainsResolveToTheLastStrongUnit) {
  for (bool c_strong : {true, false}) {
    World w;
    w.course("k")
        .lesson_with("k::a", "k", 1)
        .lesson_with("k::b", "k", 1)
        .lesson_with("k::c", "k", 1);
    w.supersedes("k::b", {"k::a"}).supersedes("k::c", {"k::b"});
    w.trial("k::a::e0", MasteryScore::Three);
    w.trial("k::b::e0", MasteryScore::Two);
    w.trial("k::c::e0", c_strong ? MasteryScore::Five : MasteryScore::Three);
    Scoring t(w);
    const UnitScorer& s = t.scorer;
    scheduler::Walk& walk = t.walk;
    SCOPED_TRACE(c_strong ? "c strong" : "c weak");
    // b counts as superseded by c only when c is strong; a is then judged by c alone.
    EXPECT_EQ(s.effective_superseding_units(walk, id("k::a")),
              std::optional<UstrSet>(UstrSet{id(c_strong ? "k::c" : "k::b")}));
    EXPECT_EQ(s.counts_as_superseded(walk, id("k::a")), c_strong);
    EXPECT_EQ(s.effective_superseding_units(walk, id("k::c")), std::nullopt);
  }
}

TEST(UnitScorerTest, TheSupersededTestFollowsInvalidations) {
  World w;
  w.course("c").lesson_with("c::a", "c", 1).lesson_with("c::b", "c", 1);
  w.supersedes("c::b", {"c::a"});
  w.trial("c::a::e0", MasteryScore::Three);
  w.trial("c::b::e0", MasteryScore::Three, now_seconds() - 10);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  EXPECT_FALSE(s.counts_as_superseded(walk, id("c::a")));
  w.trial("c::b::e0", MasteryScore::Five);
  // Still the remembered answer until something is invalidated.
  EXPECT_FALSE(s.counts_as_superseded(walk, id("c::a")));
  s.invalidate_cached_scores(walk, id("c::b::e0"));
  EXPECT_TRUE(s.counts_as_superseded(walk, id("c::a")));
  EXPECT_EQ(score_of(t, "c::a"), std::nullopt);
}

// Lesson k::a (exercises e0, e1; e2 blacklisted) counts as superseded by the strong k::b.
// A change to a's own exercises, made known through the invalidation the engine makes for it,
// must reach the answer, however the exercise's entry is dropped.
struct OwnExercisesCase {
  const char* name;
  // The change, then the unit invalidated for it.
  std::function<void(World&)> change;
  const char* invalidated;
  bool superseded_after;
};

class OwnExercisesChangeTest : public ::testing::TestWithParam<OwnExercisesCase> {};

TEST_P(OwnExercisesChangeTest, ReachesTheSupersededTest) {
  const OwnExercisesCase& c = GetParam();
  World w;
  w.course("k").lesson_with("k::a", "k", 3).lesson_with("k::b", "k", 1);
  w.course("m").lesson_with("m::l", "m", 1);
  w.supersedes("k::b", {"k::a"});
  w.trial("k::a::e0", MasteryScore::Three);
  w.trial("k::a::e1", MasteryScore::Two);
  w.trial("k::b::e0", MasteryScore::Five);
  w.blacklist("k::a::e2");
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  ASSERT_TRUE(s.counts_as_superseded(walk, id("k::a")));
  // Cached, so that invalidating the lesson or the course drops their exercises' entries.
  ASSERT_EQ(score_of(t, "k::a"), std::nullopt);
  ASSERT_TRUE(score_of(t, "k").has_value());
  // An unrelated invalidation keeps the answer.
  s.invalidate_cached_scores(walk, id("m::l::e0"));
  ASSERT_TRUE(s.counts_as_superseded(walk, id("k::a")));
  c.change(w);
  s.invalidate_cached_scores(walk, id(c.invalidated));
  EXPECT_EQ(s.counts_as_superseded(walk, id("k::a")), c.superseded_after);
}

void unblacklist_e2(World& w) {
  ASSERT_TRUE(w.blacklist_.write()->remove_from_blacklist(id("k::a::e2")));
}
void remove_a_trials(World& w) {
  ASSERT_TRUE(w.practice_stats_.write()->remove_scores_with_prefix("k::a::e1"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnExercisesChangeTest,
    ::testing::Values(
        // The unpractised e2 counts again: its own invalidation, no entry of it cached.
        OwnExercisesCase{"unblacklisted_exercise", unblacklist_e2, "k::a::e2", false},
        // e1 loses its trials: dropped with its lesson's entry, with its course's, or alone.
        OwnExercisesCase{"trials_removed_lesson", remove_a_trials, "k::a", false},
        OwnExercisesCase{"trials_removed_course", remove_a_trials, "k", false},
        OwnExercisesCase{"trials_removed_exercise", remove_a_trials, "k::a::e1", false},
        OwnExercisesCase{"nothing_changed", [](World&) {}, "k::a::e1", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnitScorerTest, ACourseSupersedingItsOwnLessonEnds) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1).lesson_with("c::m", "c", 1);
  w.supersedes("c", {"c::l"});
  w.trial("c::l::e0", MasteryScore::Three);
  w.trial("c::m::e0", MasteryScore::Three);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  // While c::l is scored, c's mean cannot count c::l; c::m's 3.0 is below the threshold.
  EXPECT_FALSE(s.counts_as_superseded(walk, id("c::l")));
  EXPECT_EQ(score_of(t, "c::l"), std::optional<float>(3.0F));
  EXPECT_EQ(score_of(t, "c"), std::optional<float>(3.0F));
  // Answers that depended on the cut are not kept; c::m's own score is.
  EXPECT_FALSE(s.has_cached_lesson(id("c::l")));
  EXPECT_FALSE(s.has_cached_course(id("c")));
  EXPECT_TRUE(s.has_cached_lesson(id("c::m")));
}

TEST(UnitScorerTest, InvalidationCascade) {
  World w;
  w.course("c").lesson_with("c::l", "c", 2).lesson_with("c::m", "c", 1);
  w.trial("c::l::e0", MasteryScore::Four);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  auto fill = [&] { ASSERT_TRUE(score_of(t, "c")); };

  fill();
  ASSERT_TRUE(s.has_cached_lesson(id("c::l")) && s.has_cached_course(id("c")));
  // Never scored: nothing else goes.
  s.invalidate_cached_scores(walk, id("c::x::never"));
  EXPECT_TRUE(s.has_cached_lesson(id("c::l")) && s.has_cached_course(id("c")));

  // A scored exercise takes its lesson and course along, not its siblings.
  s.invalidate_cached_scores(walk, id("c::l::e0"));
  EXPECT_FALSE(s.has_cached_exercise(id("c::l::e0")));
  EXPECT_FALSE(s.has_cached_lesson(id("c::l")));
  EXPECT_FALSE(s.has_cached_course(id("c")));
  EXPECT_TRUE(s.has_cached_exercise(id("c::l::e1")));
  EXPECT_TRUE(s.has_cached_lesson(id("c::m")));

  // A lesson takes its exercises, but the course keeps its score.
  fill();
  s.invalidate_cached_scores(walk, id("c::l"));
  EXPECT_FALSE(s.has_cached_lesson(id("c::l")));
  EXPECT_FALSE(s.has_cached_exercise(id("c::l::e0")));
  EXPECT_FALSE(s.has_cached_exercise(id("c::l::e1")));
  EXPECT_TRUE(s.has_cached_course(id("c")));
  EXPECT_TRUE(s.has_cached_exercise(id("c::m::e0")));

  // A course takes every lesson and exercise.
  fill();
  s.invalidate_cached_scores(walk, id("c"));
  EXPECT_FALSE(s.has_cached_course(id("c")));
  EXPECT_FALSE(s.has_cached_lesson(id("c::m")));
  EXPECT_FALSE(s.has_cached_exercise(id("c::m::e0")));
}

TEST(UnitScorerTest, StaleScoresStayUntilInvalidated) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1);
  w.trial("c::l::e0", MasteryScore::Two);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  EXPECT_EQ(score_of(t, "c::l"), std::optional<float>(2.0F));
  w.blacklist("c::l");
  EXPECT_EQ(score_of(t, "c::l"), std::optional<float>(2.0F));
  s.invalidate_cached_scores(walk, id("c::l"));
  EXPECT_EQ(score_of(t, "c::l"), std::nullopt);
}

TEST(UnitScorerTest, RewardsWrittenForALessonReachItsExercisesAfterInvalidation) {
  World w;
  w.course("c").lesson_with("c::l", "c", 2);
  w.trial("c::l::e0", MasteryScore::Three);
  w.trial("c::l::e1", MasteryScore::Three);
  Scoring t(w);
  const UnitScorer& s = t.scorer;
  scheduler::Walk& walk = t.walk;
  EXPECT_FLOAT_EQ(ok(s.score_exercise_cached(walk, id("c::l::e0"))), 3.0F);

  // A reward for the lesson, as the reward propagation writes it, then invalidates it.
  reward(w, "c::l", 1.0F);
  s.invalidate_cached_scores(walk, id("c::l::e0"));
  s.invalidate_cached_scores(walk, id("c::l"));
  EXPECT_FLOAT_EQ(ok(s.score_exercise_cached(walk, id("c::l::e0"))), 4.0F);
  EXPECT_FLOAT_EQ(ok(s.score_exercise_cached(walk, id("c::l::e1"))), 4.0F);

  // A second reward reaches the exercises once the lesson is invalidated again.
  reward(w, "c::l", -1.5F);
  s.invalidate_cached_scores(walk, id("c::l"));
  s.invalidate_cached_scores(walk, id("c::l::e0"));
  s.invalidate_cached_scores(walk, id("c::l::e1"));
  const float both = ok(s.score_exercise_cached(walk, id("c::l::e1")));
  EXPECT_LT(both, 4.0F);
  EXPECT_FLOAT_EQ(ok(s.score_exercise_cached(walk, id("c::l::e0"))), both);
}

}  // namespace
}  // namespace vantu::testing
