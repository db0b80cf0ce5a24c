/*
 * Checks how scoring an exercise spreads rewards through the unit graph. World builds courses,
 * lessons, exercises, earlier trials and blacklists. spread calls propagate_rewards directly
 * through a fresh Walk. The scheduler's score_exercise records the trial, writes rewards into
 * practice_rewards_ and drops cached scores. A good score rewards prerequisites and a poor one
 * penalises dependents. Each further step scales the reward by 0.9 and the weight by 0.7, with
 * nothing past five steps. Store failures come back as chained errors.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/scheduler_fixture.hpp"
#include "vantu/scheduler/reward_propagator.hpp"

namespace vantu::testing {
namespace {

using data::MasteryScore;
using data::RewardEntry;
using scheduler::reward_propagator::mastery_reward;
using scheduler::reward_propagator::propagate_rewards;

// Keys rewards by unit text. A unit listed twice fails the test, so each unit must get at most one
// entry.
std::map<std::string, RewardEntry> as_map(
    const std::vector<std::pair<InternedString, RewardEntry>>& rewards) {
  std::map<std::string, RewardEntry> out;
  for (const auto& [u, r] : rewards) {
    EXPECT_TRUE(out.emplace(u.to_string(), r).second) << "twice: " << u.str();
  }
  return out;
}

// The rewards a trial spreads, asked through a walk of their own.
std::vector<std::pair<InternedString, RewardEntry>> spread(World& w, std::string_view exercise,
                                                           MasteryScore score, std::int64_t at) {
  const auto d = w.data();
  const scheduler::Walk walk(d);
  return propagate_rewards(walk, id(exercise), score, at);
}

// Reads up to 20 stored rewards for one unit from the practice rewards store.
std::vector<RewardEntry> stored(World& w, std::string_view unit) {
  return ok(w.practice_rewards_.read()->get_rewards(id(unit), 20));
}

// The five scores map to -1.5, -1.0, -0.5, 0.5 and 1.0, so no score yields a zero reward.
TEST(RewardPropagationTest, RewardTable) {
  EXPECT_EQ(mastery_reward(MasteryScore::One), -1.5F);
  EXPECT_EQ(mastery_reward(MasteryScore::Two), -1.0F);
  EXPECT_EQ(mastery_reward(MasteryScore::Three), -0.5F);
  EXPECT_EQ(mastery_reward(MasteryScore::Four), 0.5F);
  EXPECT_EQ(mastery_reward(MasteryScore::Five), 1.0F);
}

// Q <- P <- L: L depends on P, P on Q; both scored before.
TEST(RewardPropagationTest, AGoodScoreRewardsThePrerequisites) {
  World w;
  w.course("c")
      .lesson_with("c::q", "c", 1)
      .lesson_with("c::p", "c", 1, {"c::q"})
      .lesson_with("c::l", "c", 1, {"c::p"});
  w.trial("c::q::e0", MasteryScore::Four, now_seconds() - 60);
  w.trial("c::p::e0", MasteryScore::Four, now_seconds() - 60);
  auto s = w.scheduler();
  const std::int64_t t = now_seconds();
  ASSERT_TRUE(s->score_exercise(id("c::l::e0"), MasteryScore::Five, t));

  // c::p is one step from the lesson and gets reward 1.0 at weight 1.0. c::q is two steps away and
  // gets 1.0 × 0.9 = 0.9 at weight 0.7.
  EXPECT_EQ(stored(w, "c::p"), (std::vector<RewardEntry>{{t, 1.0F, 1.0F}}));
  EXPECT_EQ(stored(w, "c::q"), (std::vector<RewardEntry>{{t, 0.9F, 0.7F}}));
  // Neither the lesson nor the course is rewarded.
  EXPECT_TRUE(stored(w, "c::l").empty());
  EXPECT_TRUE(stored(w, "c").empty());
  // The trial itself is recorded.
  EXPECT_EQ(ok(w.practice_stats_.read()->get_scores(id("c::l::e0"), 10)).size(), 1U);
}

// c::d1 depends on c::l, c::d2 depends on c::d1, and course k depends on course c. A score of One
// spreads -1.5 from c::l::e0. It reaches c::d1 and k one step away at full weight, and c::d2 at
// -1.5 × 0.9 with weight 0.7.
TEST(RewardPropagationTest, APoorScoreReachesTheDependentsOfLessonAndCourse) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1).lesson_with("c::d1", "c", 1, {"c::l"});
  w.lesson_with("c::d2", "c", 1, {"c::d1"});
  w.course("k", {"c"}).lesson_with("k::l", "k", 1);
  for (const char* e : {"c::d1::e0", "c::d2::e0", "k::l::e0"}) {
    // Each dependent is given a trial so it has a score of its own before the penalty.
    w.trial(e, MasteryScore::Three, now_seconds() - 60);
  }
  auto s = w.scheduler();
  const std::int64_t t = now_seconds();
  auto propagated = as_map(spread(w, "c::l::e0", MasteryScore::One, t));
  EXPECT_EQ(propagated.at("c::d1"), (RewardEntry{t, -1.5F, 1.0F}));
  EXPECT_EQ(propagated.at("c::d2"), (RewardEntry{t, -1.5F * 0.9F, 0.7F}));
  EXPECT_EQ(propagated.at("k"), (RewardEntry{t, -1.5F, 1.0F}));
  EXPECT_FALSE(propagated.contains("k::l"));  // a course's dependents are units, not lessons

  // Scoring through the scheduler stores one reward for each unit that spread returned.
  ASSERT_TRUE(s->score_exercise(id("c::l::e0"), MasteryScore::One, t));
  EXPECT_EQ(stored(w, "c::d1").size(), 1U);
  EXPECT_EQ(stored(w, "c::d2").size(), 1U);
  EXPECT_EQ(stored(w, "k").size(), 1U);
}

TEST(RewardPropagationTest, TheWeightCutOffStopsAfterFiveSteps) {
  World w;
  w.course("c");
  // c::l depends on p1, p1 on p2, ... p6 on p7.
  std::vector<std::string> chain = {"c::l"};
  for (int i = 1; i <= 7; ++i) chain.push_back("c::p" + std::to_string(i));
  // The chain is created from p7 back to p1, so each lesson's prerequisite is added before the
  // lesson that names it.
  for (int i = 7; i >= 1; --i) {
    if (i == 7) {
      w.lesson(chain[7], "c");
    } else {
      w.lesson(chain[static_cast<std::size_t>(i)], "c", {chain[static_cast<std::size_t>(i) + 1]});
    }
  }
  w.lesson("c::l", "c", {"c::p1"}).exercise("c::l::e0", "c::l");
  // No trials exist in this world, yet spread still returns entries for the chain.
  auto propagated = as_map(spread(w, "c::l::e0", MasteryScore::Four, 9));
  // These are 0.7 raised to the powers 0 to 4 for p1 to p5. The reward starts at 0.5 for a score
  // of Four and shrinks by 0.9 per step, while p6 and p7 get nothing.
  const std::vector<float> weights = {1.0F, 0.7F, 0.49F, 0.343F, 0.2401F};
  ASSERT_EQ(propagated.size(), 5U);
  float reward = 0.5F;
  float weight = 1.0F;
  for (int i = 1; i <= 5; ++i) {
    const auto& r = propagated.at(chain[static_cast<std::size_t>(i)]);
    EXPECT_EQ(r, (RewardEntry{9, reward, weight}));
    EXPECT_NEAR(r.weight, weights[static_cast<std::size_t>(i) - 1], 1e-6F);
    reward *= 0.9F;
    weight *= 0.7F;
  }
}

// other::t is one step from course c and two steps from the lesson through c::a. It keeps the
// one-step weight of 1.0, not 0.7.
TEST(RewardPropagationTest, TheClosestArrivalWins) {
  World w;
  w.course("other").lesson_with("other::t", "other", 1);
  // From the lesson: l -> a -> t (two steps); from the course: c -> t (one step).
  w.course("c", {"other::t"}).lesson_with("c::a", "c", 1, {"other::t"});
  w.lesson_with("c::l", "c", 1, {"c::a"});
  auto propagated = spread(w, "c::l::e0", MasteryScore::Five, 5);
  auto m = as_map(propagated);
  EXPECT_EQ(m.at("other::t"), (RewardEntry{5, 1.0F, 1.0F}));
  EXPECT_EQ(m.at("c::a"), (RewardEntry{5, 1.0F, 1.0F}));
}

// c::fresh has no trial and c::marked is blacklisted, so neither stores a reward even though both
// are prerequisites of c::l.
TEST(RewardPropagationTest, UnitsWithoutAScoreOrScoringZeroGetNothing) {
  World w;
  w.course("c")
      .lesson_with("c::fresh", "c", 1)
      .lesson_with("c::marked", "c", 1)
      .lesson_with("c::l", "c", 1, {"c::fresh", "c::marked"});
  w.trial("c::marked::e0", MasteryScore::Four, now_seconds() - 60);
  w.blacklist("c::marked");
  auto s = w.scheduler();
  ASSERT_TRUE(s->score_exercise(id("c::l::e0"), MasteryScore::Five, now_seconds()));
  EXPECT_TRUE(stored(w, "c::fresh").empty());
  EXPECT_TRUE(stored(w, "c::marked").empty());
}

TEST(RewardPropagationTest, WrittenRewardsDropCachesAndRefusedOnesKeepThem) {
  World w;
  w.course("k").lesson_with("k::p", "k", 1);
  w.course("c").lesson_with("c::l", "c", 1, {"k::p"});
  w.trial("k::p::e0", MasteryScore::Four, now_seconds() - 60);
  auto s = w.scheduler();
  const auto& scorer = s->unit_scorer();
  const std::int64_t t = now_seconds();

  // Scoring c::l first fills the scorer's caches, so the drops below can be observed.
  ASSERT_TRUE(ok(s->get_unit_score(id("c::l"))));
  ASSERT_TRUE(s->score_exercise(id("c::l::e0"), MasteryScore::Five, t));
  // The trial dropped the exercise with its lesson; the reward dropped k::p.
  EXPECT_FALSE(scorer.has_cached_exercise(id("c::l::e0")));
  EXPECT_FALSE(scorer.has_cached_lesson(id("c::l")));
  EXPECT_FALSE(scorer.has_cached_lesson(id("k::p")));
  EXPECT_EQ(stored(w, "k::p").size(), 1U);
  // k::p::e0 now scores 4 plus the reward its lesson just received.
  EXPECT_EQ(ok(s->get_unit_score(id("k::p"))), std::optional<float>(5.0F));

  // The same reward again is refused as a like one: k::p keeps its cached score.
  ASSERT_TRUE(s->score_exercise(id("c::l::e0"), MasteryScore::Five, t));
  EXPECT_EQ(stored(w, "k::p").size(), 1U);
  EXPECT_TRUE(scorer.has_cached_lesson(id("k::p")));
}

// An exercise the graph does not contain spreads no rewards and scores 0.0 through the cache.
// Scoring it still records the trial and drops its cache entry.
TEST(RewardPropagationTest, ExercisesOutsideTheGraphAreRecordedWithoutRewards) {
  World w;
  w.course("c").lesson_with("c::l", "c", 1);
  auto s = w.scheduler();
  EXPECT_TRUE(spread(w, "loose", MasteryScore::Five, 1).empty());
  scheduler::Walk walk(s->data());
  ASSERT_TRUE(ok(s->unit_scorer().score_exercise_cached(walk, id("loose"))) == 0.0F);
  ASSERT_TRUE(s->score_exercise(id("loose"), MasteryScore::Five, now_seconds()));
  EXPECT_EQ(ok(w.practice_stats_.read()->get_scores(id("loose"), 10)).size(), 1U);
  EXPECT_FALSE(s->unit_scorer().has_cached_exercise(id("loose")));
}

TEST(RewardPropagationTest, StoreFailures) {
  {
    World w;
    w.course("c").lesson_with("c::l", "c", 1);
    // The expected message shows that recording through FakePracticeStats fails with "disk gone",
    // wrapped twice.
    w.practice_stats_ = Shared<practice_stats::PracticeStats>::make<FakePracticeStats>();
    auto s = w.scheduler();
    scheduler::Walk walk(s->data());
    ASSERT_EQ(ok(s->unit_scorer().score_exercise_cached(walk, id("c::l::e0"))), 0.0F);
    auto r = s->score_exercise(id("c::l::e0"), MasteryScore::Five, 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "cannot score exercise: cannot record score for unit c::l::e0: disk gone");
    // The failed record leaves the cached exercise score in place.
    EXPECT_TRUE(s->unit_scorer().has_cached_exercise(id("c::l::e0")));
  }
  {
    World w;
    w.course("c").lesson_with("c::p", "c", 1).lesson_with("c::l", "c", 1, {"c::p"});
    w.trial("c::p::e0", MasteryScore::Four, now_seconds() - 60);
    // Here the reward write fails after the trial is recorded. The error names unit c::p, and the
    // trial is kept.
    w.practice_rewards_ = Shared<practice_rewards::PracticeRewards>::make<FailingPracticeRewards>();
    auto s = w.scheduler();
    auto r = s->score_exercise(id("c::l::e0"), MasteryScore::Five, now_seconds());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "cannot score exercise: cannot record reward for unit c::p: disk gone");
    // The trial stays.
    EXPECT_EQ(ok(w.practice_stats_.read()->get_scores(id("c::l::e0"), 10)).size(), 1U);
  }
}

}  // namespace
}  // namespace vantu::testing
