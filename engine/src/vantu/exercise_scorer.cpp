/*
 * Scores an exercise from its trials, given newest first. Each trial's score decays exponentially
 * with its age in whole days toward a floor fraction of itself. The decayed values are then
 * averaged with weights that fall geometrically from the newest trial.
 */
#include "vantu/exercise_scorer.hpp"

#include <algorithm>
#include <cmath>

namespace vantu::exercise_scorer {
namespace {

constexpr float kBaseFloor = 0.7F;
constexpr float kFloorGrowth = 1.05F;
constexpr float kFloorCap = 0.95F;
constexpr float kBaseRate = 0.15F;
constexpr float kRateFactor = 0.8F;
constexpr float kWeightFactor = 0.8F;
constexpr float kLeastWeight = 0.1F;
constexpr float kMinScore = 0.0F;
constexpr float kMaxScore = 5.0F;

float days_between(std::int64_t earlier, std::int64_t later) {
  // Integer division truncates to whole days before the conversion, so 129600 seconds (1.5 days)
  // gives 1.
  return static_cast<float>((later - earlier) / 86400);
}

}  // namespace

Result<float, ChainedError> ExponentialDecayScorer::score(
    std::span<const data::ExerciseTrial> trials) const {
  if (trials.empty()) return 0.0F;
  for (std::size_t k = 0; k + 1 < trials.size(); ++k) {
    if (trials[k].timestamp < trials[k + 1].timestamp) {
      return fail("Exercise trials are not sorted in descending order by timestamp");
    }
  }
  const std::int64_t now = clock_();
  const std::size_t n = trials.size();
  float weighted_sum = 0.0F;
  float weight_sum = 0.0F;
  for (std::size_t k = 0; k < n; ++k) {
    // The newest trial's age, then each trial's gap to the next newer one.
    const std::int64_t newer = k == 0 ? now : trials[k - 1].timestamp;
    const float days = days_between(trials[k].timestamp, newer);
    const auto j = static_cast<float>(n - 1 - k);
    // j counts the trials older than this one: with j = 0 the floor is 0.7 and the rate 0.15, and
    // each further older trial raises the floor 5% (up to 0.95) and cuts the rate by 20%.
    const float floor = std::min(kFloorCap, kBaseFloor * std::pow(kFloorGrowth, j));
    const float rate = std::fabs(kBaseRate * std::pow(kRateFactor, j));
    const float s = trials[k].score;
    const float value =
        std::clamp(floor * s + (s - floor * s) * std::exp(-rate * std::fabs(days)), kMinScore,
                   kMaxScore);
    const float weight = std::max(std::pow(kWeightFactor, static_cast<float>(k)), kLeastWeight);
    weighted_sum += weight * value;
    weight_sum += weight;
  }
  // weight_sum is positive here, since an empty span returned 0 above.
  return weighted_sum / weight_sum;
}

}  // namespace vantu::exercise_scorer
