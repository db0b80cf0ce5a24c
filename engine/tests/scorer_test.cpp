/*
 * Checks both scorers against hand-worked numbers, with the clock fixed at kNow through the
 * function each one takes. ExponentialDecayScorer turns newest-first trials into one score. It
 * weights the trials by 0.8^k, floored at 0.1, and decays each by whole days of age.
 * WeightedRewardScorer combines a course reward list and a lesson reward list into one value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vantu/exercise_scorer.hpp"
#include "vantu/reward_scorer.hpp"

namespace {

using vantu::data::ExerciseTrial;
using vantu::data::RewardEntry;
using vantu::exercise_scorer::ExponentialDecayScorer;
using vantu::reward_scorer::WeightedRewardScorer;

constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86'400;

ExponentialDecayScorer exercise_scorer() {
  return ExponentialDecayScorer([] { return kNow; });
}
WeightedRewardScorer reward_scorer() {
  return WeightedRewardScorer([] { return kNow; });
}

// Returns -1 on failure so the test records the error and keeps running.
float score(const std::vector<ExerciseTrial>& trials) {
  auto r = exercise_scorer().score(trials);
  EXPECT_TRUE(r) << r.error().display();
  return r ? *r : -1.0F;
}

TEST(ExponentialDecayScorer, WorkedExamples) {
  EXPECT_EQ(score({}), 0.0F);
  EXPECT_EQ(score({{5.0F, kNow}}), 5.0F);
  // Under a day counts as no day at all.
  EXPECT_EQ(score({{5.0F, kNow - kDay + 1}}), 5.0F);
  // A floor of 0.7 keeps 3.5 of the 5.0, and the remaining 1.5 decays by e^(-0.15 × 30), giving
  // 3.5167.
  EXPECT_NEAR(score({{5.0F, kNow - 30 * kDay}}), 3.5167F, 1e-4);
  EXPECT_NEAR(score({{5.0F, kNow - 30 * kDay}}), 0.7 * 5 + 1.5 * std::exp(-4.5), 1e-4);
  // 3.8801 (floor 0.735, rate 0.12, one day) and 1.8445 (floor 0.7, rate 0.15, two days).
  EXPECT_NEAR(score({{4.0F, kNow - kDay}, {2.0F, kNow - 3 * kDay}}), 2.9754F, 1e-4);
}

TEST(ExponentialDecayScorer, AgesAndWeights) {
  // A future trial decays as if it lay that far in the past.
  EXPECT_EQ(score({{5.0F, kNow + 30 * kDay}}), score({{5.0F, kNow - 30 * kDay}}));
  // Values are clamped into 0..5 before weighting.
  EXPECT_EQ(score({{9.0F, kNow}}), 5.0F);
  EXPECT_EQ(score({{-2.0F, kNow}}), 0.0F);

  // Twelve trials, all now: the newest is 5 and the rest 0. Weights 0.8^k, with trials
  // from k = 11 on weighing 0.1.
  std::vector<ExerciseTrial> trials(13, ExerciseTrial{0.0F, kNow});
  trials[0].score = 5.0F;
  float weights = 0.0F;
  // Rebuilds the floored weight sum, so only the newest 5.0 contributes to the numerator.
  for (int k = 0; k < 13; ++k) weights += std::max(std::pow(0.8F, static_cast<float>(k)), 0.1F);
  EXPECT_NEAR(score(trials), 5.0F / weights, 1e-6);

  // With eight or more trials the newest trial's floor is capped at 0.95: a very old newest
  // trial keeps 95 % of its score.
  std::vector<ExerciseTrial> eight(8, ExerciseTrial{0.0F, kNow - 10'000 * kDay});
  eight[0] = {5.0F, kNow - 10'000 * kDay};
  const float weight_sum = [] {
    float w = 0.0F;
    for (int k = 0; k < 8; ++k) w += std::pow(0.8F, static_cast<float>(k));
    return w;
  }();
  // All eight trials have the same age, so the result is 0.95 × 5 over the unfloored sum of 0.8^0
  // to 0.8^7.
  EXPECT_NEAR(score(eight), 0.95F * 5.0F / weight_sum, 1e-4);
}

// Equal timestamps count as sorted. Any trial newer than the one before it fails, as when a
// two-day-old trial comes before a one-day-old one.
TEST(ExponentialDecayScorer, TrialsMustBeNewestFirst) {
  EXPECT_TRUE(exercise_scorer().score(std::vector<ExerciseTrial>{{3.0F, kNow}, {4.0F, kNow}}));
  const std::vector<std::vector<ExerciseTrial>> unsorted = {
      {{3.0F, kNow - kDay}, {4.0F, kNow}},
      {{3.0F, kNow}, {3.0F, kNow - 2 * kDay}, {3.0F, kNow - kDay}, {3.0F, kNow - 3 * kDay}},
  };
  for (const auto& trials : unsorted) {
    auto r = exercise_scorer().score(trials);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              "Exercise trials are not sorted in descending order by timestamp");
  }
}

TEST(WeightedRewardScorer, WorkedExamples) {
  struct Case {
    const char* name;
    std::vector<RewardEntry> course;
    std::vector<RewardEntry> lesson;
    float expected;
  };
  const std::vector<Case> cases = {
      {"both empty", {}, {}, 0.0F},
      {"course today, lesson ten days ago",
       {{kNow, 1.0F, 1.0F}},
       {{kNow - 10 * kDay, -1.0F, 0.7F}},
       -0.225F},
      {"only a lesson list keeps its mean", {}, {{kNow - 10 * kDay, -1.0F, 0.7F}}, -0.75F},
      {"only a course list keeps its mean", {{kNow, 0.4F, 0.2F}}, {}, 0.4F},
      {"old positive reward stops at zero", {{kNow - 30 * kDay, 0.5F, 1.0F}}, {}, 0.0F},
      {"old negative reward stops at zero", {{kNow - 100 * kDay, -1.5F, 1.0F}}, {}, 0.0F},
      {"future reward grows", {{kNow + 10 * kDay, 1.0F, 1.0F}}, {}, 1.25F},
      {"weighted mean of a list",
       {},
       {{kNow, 1.0F, 1.0F}, {kNow - 4 * kDay, -1.0F, 0.5F}},
       (1.0F * 1.0F + 0.5F * -0.9F) / 1.5F},
  };
  // The cases show that one list alone yields its weighted mean and that rewards shrink toward
  // zero with age and stop there. A future reward grows. In the last case four days turn -1.0 into
  // -0.9, weighted by 0.5 against 1.0.
  for (const auto& c : cases) {
    auto r = reward_scorer().score_rewards(c.course, c.lesson);
    ASSERT_TRUE(r) << c.name;
    EXPECT_NEAR(*r, c.expected, 1e-4) << c.name;
  }
}

TEST(Scorers, ReadTheClockThroughTheSeam) {
  std::int64_t now = kNow;
  ExponentialDecayScorer scorer([&] { return now; });
  const std::vector<ExerciseTrial> trials = {{5.0F, kNow}};
  EXPECT_EQ(*scorer.score(trials), 5.0F);
  now += 30 * kDay;
  EXPECT_NEAR(*scorer.score(trials), 3.5167F, 1e-4);
}

}  // namespace
