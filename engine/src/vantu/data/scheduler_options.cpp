/*
 * Computes the passing score of a lesson from its walk depth, checks that scheduler options
 * describe a consistent set of mastery windows, and maps mastery scores to their stored values.
 * Float comparisons go through within_eps, an absolute tolerance of one float epsilon.
 */
#include "vantu/data/scheduler_options.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantu::data {
namespace {

constexpr float kEps = std::numeric_limits<float>::epsilon();

// A NaN is never within the tolerance: the comparison is false for it.
bool within_eps(float value) { return std::fabs(value) < kEps; }

constexpr std::array<float, 5> kMasteryValues = {1.0F, 2.0F, 3.0F, 4.0F, 5.0F};

}  // namespace

float PassingScoreOptions::compute_score(std::uint64_t depth) const {
  float score = 0.0F;
  if (const auto* fixed = std::get_if<Fixed>(&value)) {
    score = fixed->score;
  } else {
    const auto& stepped = std::get<Stepped>(value);
    // Clamping depth at max_steps bounds the rise. With the default start 3.5, step 0.01 and 25
    // steps, depth 10 gives 3.6, and any depth from 25 upward gives 3.75.
    const std::uint64_t n = std::min(depth, stepped.max_steps);
    const float product = static_cast<float>(n) * stepped.step;
    score = stepped.start + product;
  }
  // Written as "less than" so that a NaN falls through to the cap.
  if (score < 5.0F) return score;
  return 5.0F;
}

// The tests run in order, and the first one that fails decides the message.
Result<void, ChainedError> SchedulerOptions::verify() const {
  if (batch_size == 0) {
    return fail("invalid scheduler options: batch_size must be greater than 0");
  }
  float sum = 0.0F;
  sum += mastered_window.share;
  sum += strong_window.share;
  sum += fair_window.share;
  sum += weak_window.share;
  sum += new_window.share;
  if (!within_eps(sum - 1.0F)) {
    return fail(
        "invalid scheduler options: the sum of the percentages of the mastery windows must be "
        "1.0");
  }
  if (!within_eps(new_window.range_start)) {
    return fail("invalid scheduler options: the new window's range must start at 0.0");
  }
  if (!within_eps(mastered_window.range_end - 5.0F)) {
    return fail("invalid scheduler options: the mastered window's range must end at 5.0");
  }
  // The windows are listed from the lowest band to the highest, so each one must end where the
  // next begins; for example, new ends at 0.1 where weak starts. Together with the two range
  // checks above, this makes the chain run from 0.0 to 5.0 with no gap between neighbours.
  const std::array<const MasteryWindow*, 5> windows = {&new_window, &weak_window, &fair_window,
                                                       &strong_window, &mastered_window};
  for (std::size_t i = 0; i + 1 < windows.size(); ++i) {
    if (!within_eps(windows[i]->range_end - windows[i + 1]->range_start)) {
      return fail("invalid scheduler options: there must be no gaps in the mastery windows");
    }
  }
  return {};
}

float mastery_value(MasteryScore score) {
  // The enum's position is the index, so One gives 1.0 and Five gives 5.0; at throws
  // std::out_of_range for a value outside the five members.
  return kMasteryValues.at(static_cast<std::size_t>(score));
}

}  // namespace vantu::data
