/*
 * Checks the default scheduler options and PassingScoreOptions::compute_score in its Fixed and
 * Stepped forms. It also checks the fixed values of mastery_value and the verify method, which
 * must report only the first check that fails. Table cases apply a change to default options, then
 * compare the result with the expected value or message.
 */
#include "vantu/data/scheduler_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using vantu::data::MasteryScore;
using vantu::data::PassingScoreOptions;
using vantu::data::SchedulerOptions;

// The default Stepped{3.5, 0.01, 25} adds 0.01 per depth up to 25 steps, so it stays at 3.75 even
// at the largest uint64 depth. Fixed returns its value capped at 5.0, and NaN also gives 5.0.
// Stepped{4.9, 0.05, 10} gives 4.95 at depth 1 and 5.0 from depth 2 on.
TEST(PassingScore, ComputeScore) {
  using Fixed = PassingScoreOptions::Fixed;
  using Stepped = PassingScoreOptions::Stepped;
  struct Case {
    PassingScoreOptions options;
    std::uint64_t depth;
    float expected;
  };
  const PassingScoreOptions defaults;
  const std::vector<Case> cases = {
      {defaults, 0, 3.5F},
      {defaults, 1, 3.5F + 0.01F},
      {defaults, 10, 3.5F + 10.0F * 0.01F},
      {defaults, 25, 3.5F + 25.0F * 0.01F},
      {defaults, 26, 3.5F + 25.0F * 0.01F},
      {defaults, std::numeric_limits<std::uint64_t>::max(), 3.5F + 25.0F * 0.01F},
      {{Fixed{4.2F}}, 0, 4.2F},
      {{Fixed{4.2F}}, 1000, 4.2F},
      {{Fixed{6.0F}}, 0, 5.0F},
      {{Fixed{6.0F}}, 7, 5.0F},
      {{Fixed{std::nanf("")}}, 0, 5.0F},
      {{Stepped{4.9F, 0.05F, 10}}, 1, 4.9F + 0.05F},
      {{Stepped{4.9F, 0.05F, 10}}, 2, 5.0F},
      {{Stepped{4.9F, 0.05F, 10}}, 100, 5.0F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.options.compute_score(c.depth), c.expected) << "depth " << c.depth;
  }
  // The table compares results computed the same way, so these lines pin the actual numbers, 3.75
  // and 3.6.
  EXPECT_NEAR(defaults.compute_score(25), 3.75F, 1e-6);
  EXPECT_NEAR(defaults.compute_score(10), 3.6F, 1e-6);
}

// Pins each default value, including the Stepped passing score, and shows the defaults pass
// verify.
TEST(SchedulerOptions, DefaultsAreThirtyTwoBitValues) {
  const SchedulerOptions o;
  EXPECT_EQ(o.batch_size, 50U);
  EXPECT_EQ(o.scores_per_exercise, 10U);
  EXPECT_EQ(o.rewards_per_unit, 5U);
  EXPECT_EQ(o.new_window.range_end, 0.1F);
  EXPECT_EQ(o.fair_window.range_end, 3.75F);
  EXPECT_EQ(o.mastered_window.share, 0.1F);
  EXPECT_EQ(o.supersede_threshold, 4.0F);
  EXPECT_EQ(o.passing_score, (PassingScoreOptions{PassingScoreOptions::Stepped{3.5F, 0.01F, 25}}));
  EXPECT_TRUE(o.verify());
}

// Checks run in order: batch size, share sum, new window start, mastered window end, then gaps.
// When several fail, only the first one is reported.
TEST(SchedulerOptions, VerifyReportsTheFirstFailedTest) {
  const std::string kBatch = "invalid scheduler options: batch_size must be greater than 0";
  const std::string kShares =
      "invalid scheduler options: the sum of the percentages of the mastery windows must be 1.0";
  const std::string kStart = "invalid scheduler options: the new window's range must start at 0.0";
  const std::string kEnd = "invalid scheduler options: the mastered window's range must end at 5.0";
  const std::string kGaps = "invalid scheduler options: there must be no gaps in the mastery windows";
  struct Case {
    std::string name;
    std::function<void(SchedulerOptions&)> change;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {"defaults", [](SchedulerOptions&) {}, std::nullopt},
      {"batch size 0", [](SchedulerOptions& o) { o.batch_size = 0; }, kBatch},
      {"batch size 0 and bad shares",
       [](SchedulerOptions& o) {
         o.batch_size = 0;
         o.new_window.share = 0.9F;
       },
       kBatch},
      {"shares too large", [](SchedulerOptions& o) { o.new_window.share = 0.4F; }, kShares},
      {"NaN share", [](SchedulerOptions& o) { o.weak_window.share = std::nanf(""); }, kShares},
      {"shares 0.5, 0.5, 0, 0, 0",
       [](SchedulerOptions& o) {
         o.new_window.share = 0.5F;
         o.weak_window.share = 0.5F;
         o.fair_window.share = o.strong_window.share = o.mastered_window.share = 0.0F;
       },
       std::nullopt},
      {"bad shares and bad start",
       [](SchedulerOptions& o) {
         o.new_window.share = 0.0F;
         o.new_window.range_start = 1.0F;
       },
       kShares},
      {"start within eps", [](SchedulerOptions& o) { o.new_window.range_start = 0.0000001F; },
       std::nullopt},
      {"start at 0.001", [](SchedulerOptions& o) { o.new_window.range_start = 0.001F; }, kStart},
      {"start and end wrong",
       [](SchedulerOptions& o) {
         o.new_window.range_start = 0.5F;
         o.mastered_window.range_end = 4.0F;
       },
       kStart},
      {"end at 4.9", [](SchedulerOptions& o) { o.mastered_window.range_end = 4.9F; }, kEnd},
      {"end wrong and a gap",
       [](SchedulerOptions& o) {
         o.mastered_window.range_end = 6.0F;
         o.fair_window.range_start = 2.0F;
       },
       kEnd},
      {"gap between weak and fair", [](SchedulerOptions& o) { o.fair_window.range_start = 2.6F; },
       kGaps},
      {"gap between strong and mastered",
       [](SchedulerOptions& o) { o.mastered_window.range_start = 4.4F; }, kGaps},
      {"window starting above its end",
       [](SchedulerOptions& o) {
         o.weak_window.range_end = 3.0F;
         o.fair_window.range_start = 3.0F;
         o.fair_window.range_end = 2.8F;
         o.strong_window.range_start = 2.8F;
       },
       std::nullopt},
      {"unchecked fields",
       [](SchedulerOptions& o) {
         o.scores_per_exercise = 0;
         o.rewards_per_unit = 0;
         o.supersede_threshold = -1.0F;
         o.passing_score = PassingScoreOptions{PassingScoreOptions::Fixed{-3.0F}};
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SchedulerOptions o;
    c.change(o);
    auto r = o.verify();
    if (c.message) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().display(), *c.message) << c.name;
      // A failure carries one message, not a chain of several.
      EXPECT_EQ(r.error().messages().size(), 1U) << c.name;
    } else {
      EXPECT_TRUE(r) << c.name << ": " << r.error().display();
    }
  }
}

TEST(MasteryScore, StoredValues) {
  EXPECT_EQ(vantu::data::mastery_value(MasteryScore::One), 1.0F);
  EXPECT_EQ(vantu::data::mastery_value(MasteryScore::Two), 2.0F);
  EXPECT_EQ(vantu::data::mastery_value(MasteryScore::Three), 3.0F);
  EXPECT_EQ(vantu::data::mastery_value(MasteryScore::Four), 4.0F);
  EXPECT_EQ(vantu::data::mastery_value(MasteryScore::Five), 5.0F);
}

}  // namespace
