/*
 * Checks the pieces that turn scheduler candidates into a batch. These are the mastery window a
 * score falls in, the weight each candidate gets, the batch size allowed for a given number of
 * candidates, and weighted sampling that removes every copy of a drawn exercise. select_batch is
 * tested through a World fixture whose library holds the candidates' exercises, because it looks
 * their manifests up through a Walk and fails on any it cannot find. The last tests go through
 * get_exercise_batch and check that hand-out counts rise only when a whole batch succeeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "support/scheduler_fixture.hpp"
#include "vantu/scheduler/batch_selection.hpp"

namespace vantu::testing {
namespace {

namespace vf = data::filter;
using scheduler::BatchCandidate;
using scheduler::BatchFilter;
using scheduler::filter::candidate_weight;
using scheduler::filter::effective_batch_size;
using scheduler::filter::in_window;
using scheduler::filter::select_batch;
using scheduler::filter::weighted_sample;

// By default every candidate sits in lesson l of course c at depth 1, unless a test says
// otherwise.
BatchCandidate candidate(std::string_view exercise, float score = 0.0F,
                         std::string_view lesson = "l", std::string_view course = "c") {
  BatchCandidate c;
  c.exercise_id = id(exercise);
  c.lesson_id = id(lesson);
  c.course_id = id(course);
  c.depth = 1.0F;
  c.exercise_score = score;
  return c;
}

TEST(BatchSelectionTest, WindowTest) {
  const data::SchedulerOptions o;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float score;
    const data::MasteryWindow* window;  // null: in no window
  };
  // The cases show half-open windows: 2.4 is weak but 2.5 fair, and 4.49 strong but 4.5 mastered.
  // The mastered window still takes 5.0 and 5.5, while negative scores and NaN fall in none.
  const std::vector<Case> cases = {
      {0.0F, &o.new_window},      {0.05F, &o.new_window},     {0.1F, &o.weak_window},
      {2.4F, &o.weak_window},     {2.5F, &o.fair_window},     {3.75F, &o.strong_window},
      {4.49F, &o.strong_window},  {4.5F, &o.mastered_window}, {5.0F, &o.mastered_window},
      {5.5F, &o.mastered_window}, {-0.1F, nullptr},           {nan, nullptr},
  };
  const std::vector<const data::MasteryWindow*> windows = {
      &o.new_window, &o.weak_window, &o.fair_window, &o.strong_window, &o.mastered_window};
  for (const auto& c : cases) {
    for (const auto* w : windows) {
      EXPECT_EQ(in_window(c.score, *w), w == c.window)
          << c.score << " in [" << w->range_start << ", " << w->range_end << ")";
    }
  }
  // A window ending below 5.0 takes nothing above its end.
  EXPECT_FALSE(in_window(5.0F, {4.0F, 4.8F, 1.0F}));
}

TEST(BatchSelectionTest, CandidateWeights) {
  BatchCandidate fresh = candidate("e");
  // Whole-number weights are compared exactly; the mastered case is compared within 0.01 of
  // 182.29.
  EXPECT_EQ(candidate_weight(fresh, 1, 1), 5775.0F);

  BatchCandidate mastered = candidate("e", 5.0F);
  mastered.lesson_score = 5.0F;
  mastered.course_score = 5.0F;
  mastered.trial_count = 10;
  mastered.handout_count = 10;
  EXPECT_NEAR(candidate_weight(mastered, 20, 20), 182.29F, 0.01F);

  // The depth term stops at 2000; scores that are not numbers add nothing.
  BatchCandidate deep = candidate("e", std::numeric_limits<float>::quiet_NaN());
  deep.lesson_score = 5.0F;
  deep.course_score = 5.0F;
  deep.depth = 100.0F;
  EXPECT_EQ(candidate_weight(deep, 1, 1), 2000.0F + 4000.0F);

  // Never below 100.
  BatchCandidate worn = mastered;
  worn.depth = 0.0F;
  worn.trial_count = 400;
  worn.handout_count = 200;
  EXPECT_EQ(candidate_weight(worn, 1'000'000, 1'000'000), 100.0F);
}

TEST(BatchSelectionTest, EffectiveBatchSize) {
  struct Case {
    std::uint64_t batch_size;
    std::size_t candidates;
    std::uint64_t expected;
  };
  // The cases fit a third of the candidates rounded down, raised to at least 10 and capped at
  // batch_size. So 100 gives 33, 149 gives 49, 20 gives 10, and batch_size 5 gives 5 whatever the
  // count.
  for (const auto& c : std::vector<Case>{{50, 20, 10},
                                         {50, 0, 10},
                                         {50, 100, 33},
                                         {50, 149, 49},
                                         {50, 150, 50},
                                         {50, 5000, 50},
                                         {5, 1, 5},
                                         {5, 5000, 5}}) {
    EXPECT_EQ(effective_batch_size(c.batch_size, c.candidates), c.expected)
        << c.batch_size << " with " << c.candidates;
  }
}

TEST(BatchSelectionTest, SampleTakesEverythingWhenAskedForAsMuch) {
  std::mt19937_64 rng(1);
  std::vector<BatchCandidate> list = {candidate("a"), candidate("b")};
  // Asking for as many as there are returns all of them in their original order and leaves
  // nothing.
  auto all = weighted_sample(list, 2, rng);
  EXPECT_EQ(all.chosen, list);
  EXPECT_TRUE(all.rest.empty());
}

TEST(BatchSelectionTest, ADrawnExerciseLeavesTheRestWithAllItsCopies) {
  std::mt19937_64 rng(3);
  const std::vector<BatchCandidate> list = {candidate("x"), candidate("y"), candidate("x"),
                                            candidate("z")};
  std::set<std::string> drawn;
  for (int i = 0; i < 200; ++i) {
    auto sample = weighted_sample(list, 1, rng);
    ASSERT_EQ(sample.chosen.size(), 1U);
    const InternedString chosen = sample.chosen[0].exercise_id;
    drawn.insert(chosen.to_string());
    for (const auto& c : sample.rest) EXPECT_NE(c.exercise_id, chosen);
    // Drawing x removes both its copies, leaving y and z; drawing y or z leaves three, with x
    // twice.
    EXPECT_EQ(sample.rest.size(), chosen == id("x") ? 2U : 3U);
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"x", "y", "z"}));
}

// With a fixed seed this cannot flake; the bound is six standard deviations wide.
TEST(BatchSelectionTest, SingleDrawsAreProportionalToTheWeights) {
  std::vector<BatchCandidate> list = {candidate("fresh", 0.0F, "l1", "c1"),
                                      candidate("fair", 2.5F, "l2", "c2"),
                                      candidate("known", 5.0F, "l3", "c3")};
  list[1].lesson_score = list[1].course_score = 2.5F;
  list[2].lesson_score = list[2].course_score = 5.0F;
  list[2].trial_count = 10;
  list[2].handout_count = 10;
  double total = 0.0;
  std::vector<double> weights;
  // The expected share of each exercise is its weight from candidate_weight with both counts 1,
  // divided by the sum of all three.
  for (const auto& c : list) total += weights.emplace_back(candidate_weight(c, 1, 1));

  constexpr int kDraws = 30000;
  std::mt19937_64 rng(20240601);
  std::map<InternedString, int> counts;
  for (int i = 0; i < kDraws; ++i) ++counts[weighted_sample(list, 1, rng).chosen.at(0).exercise_id];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const double p = weights[i] / total;
    // Binomial spread: with p = 0.5, 30000 draws give sd ≈ 86.6, so the band is about ±520 draws.
    const double sd = std::sqrt(kDraws * p * (1 - p));
    EXPECT_NEAR(counts[list[i].exercise_id], kDraws * p, 6 * sd) << list[i].exercise_id.str();
  }
}

// Candidates for exercises that exist in the world's library.
class SelectTest : public ::testing::Test {
 protected:
  // Exercise i is named c::l::e<i> and is added to the library only if absent, so repeated calls
  // reuse it. It is scored scores[i % size], so 150 candidates over five scores give 30 per
  // window.
  std::vector<BatchCandidate> make(int count, const std::vector<float>& scores) {
    std::vector<BatchCandidate> out;
    for (int i = 0; i < count; ++i) {
      const std::string e = "c::l::e" + std::to_string(i);
      if (!w.library().exercises.contains(id(e))) w.exercise(e, "c::l");
      out.push_back(candidate(e, scores[static_cast<std::size_t>(i) % scores.size()], "c::l"));
    }
    return out;
  }
  // The batch drawn from the candidates, through a walk of its own.
  Result<std::vector<data::ExerciseManifest>, ChainedError> select(
      const std::vector<BatchCandidate>& candidates, std::mt19937_64& rng) {
    // Each call builds a fresh Walk over the world's current data, so library changes made between
    // calls are seen.
    const auto d = w.data();
    const scheduler::Walk walk(d);
    return select_batch(walk, candidates, rng);
  }
  std::size_t batch_size(const std::vector<BatchCandidate>& candidates) {
    std::mt19937_64 rng(11);
    return ok(select(candidates, rng)).size();
  }

  World w;
  void SetUp() override { w.course("c").lesson("c::l", "c"); }
};

TEST_F(SelectTest, BatchSizesFollowTheWindows) {
  const std::vector<float> spread = {0.0F, 1.0F, 3.0F, 4.0F, 5.0F};
  // 150: 5 + 10 + 10 + 10 + 15. 100: B = 33, 3 + 6 + 6 + 6 + 9 and no top-up (30 >= 22).
  // 20: B = 10, 1 + 2 + 2 + 2 + 3.
  EXPECT_EQ(batch_size(make(150, spread)), 50U);
  EXPECT_EQ(batch_size(make(100, spread)), 30U);
  EXPECT_EQ(batch_size(make(20, spread)), 10U);
  // 12 new exercises, B = 10: 3 drawn, then the new top-up adds min(5, 7).
  EXPECT_EQ(batch_size(make(12, {0.0F})), 8U);
  EXPECT_EQ(batch_size({}), 0U);
}

TEST_F(SelectTest, SmallBatchSizesStay) {
  w.options.batch_size = 5;
  // Every window draws at least one.
  EXPECT_EQ(batch_size(make(10, {0.0F, 1.0F, 3.0F, 4.0F, 5.0F})), 5U);
  // One from the new window, then four from its top-up (cap 5, room 4).
  EXPECT_EQ(batch_size(make(40, {0.0F})), 5U);
}

TEST_F(SelectTest, BatchesAreShuffled) {
  // One candidate per window, four in all, so each batch holds all four and only the order can
  // differ. The generator advances between calls, so 20 draws yield more than one order.
  auto list = make(4, {0.0F, 1.0F, 3.0F, 4.0F});
  std::mt19937_64 rng(5);
  std::set<std::vector<std::string>> orders;
  for (int i = 0; i < 20; ++i) {
    std::vector<std::string> order;
    for (const auto& m : ok(select(list, rng))) order.push_back(m.id.to_string());
    EXPECT_EQ(order.size(), 4U);
    orders.insert(order);
  }
  EXPECT_GT(orders.size(), 1U);
}

TEST_F(SelectTest, MissingManifestFails) {
  auto list = make(2, {0.0F});
  // The ghost candidate's exercise was never added to the library, so the whole selection fails
  // and names it.
  list.push_back(candidate("c::l::ghost"));
  std::mt19937_64 rng(5);
  auto r = select(list, rng);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "missing manifest for exercise with ID c::l::ghost");
}

TEST(GetExerciseBatchTest, HandOutsAreCountedAfterTheBatch) {
  World w;
  w.course("c").lesson_with("c::l", "c", 2);
  auto s = w.scheduler();
  // Two exercises in the new window make a batch of two. Each is counted once, and the counts show
  // up in the next gather.
  auto batch = ok(s->get_exercise_batch(std::nullopt));
  ASSERT_EQ(batch.size(), 2U);
  EXPECT_EQ(w.handouts("c::l::e0"), 1U);
  EXPECT_EQ(w.handouts("c::l::e1"), 1U);
  scheduler::Walk walk(s->data());
  for (const auto& c : ok(s->candidate_search(walk).gather_candidates(std::nullopt))) {
    EXPECT_EQ(c.handout_count, 1U);
  }

  // A lesson named twice gives each exercise twice; the new window draws three of the four
  // candidates, so one exercise goes out twice and counts twice.
  auto twice = ok(s->get_exercise_batch(
      BatchFilter(vf::UnitFilter{vf::UnitFilter::LessonFilter{{id("c::l"), id("c::l")}}})));
  ASSERT_EQ(twice.size(), 3U);
  std::map<std::string, std::uint64_t> seen;
  for (const auto& m : twice) ++seen[m.id.to_string()];
  // Each count is one from the first batch plus the number of times the exercise appears in the
  // second.
  for (const char* e : {"c::l::e0", "c::l::e1"}) EXPECT_EQ(w.handouts(e), 1 + seen[e]) << e;
}

TEST(GetExerciseBatchTest, FailuresAndEmptyBatchesCountNothing) {
  {
    World empty;
    EXPECT_TRUE(ok(empty.scheduler()->get_exercise_batch(std::nullopt)).empty());
  }
  World w;
  w.course("c").lesson_with("c::l", "c", 2);
  auto s = w.scheduler();
  // The manifest is erased after the scheduler exists, so e1 is still a candidate and selection
  // fails on it.
  w.library().exercises.erase(id("c::l::e1"));
  auto failed = s->get_exercise_batch(std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            "cannot retrieve exercise batch: missing manifest for exercise with ID c::l::e1");
  // No hand-out is counted for e0, even though it had a manifest, because the batch as a whole
  // failed.
  EXPECT_EQ(w.handouts("c::l::e0"), 0U);
}

}  // namespace
}  // namespace vantu::testing
