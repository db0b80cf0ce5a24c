/*
 * Reduces each reward list to a weighted mean of decayed values, then blends the course and lesson
 * means 0.3 to 0.7. When one list is empty, the other's mean is used alone; when both are empty,
 * the result is 0.
 */
#include "vantu/reward_scorer.hpp"

#include <algorithm>

namespace vantu::reward_scorer {
namespace {

constexpr float kDecayPerDay = 0.025F;
constexpr float kCourseWeight = 0.3F;
constexpr float kLessonWeight = 0.7F;

}  // namespace

float WeightedRewardScorer::list_mean(std::span<const data::RewardEntry> rewards) const {
  float weighted_sum = 0.0F;
  float weight_sum = 0.0F;
  for (const auto& r : rewards) {
    // Integer division truncates to whole days. Example: a reward of 0.5 given 10 days ago counts
    // as 0.25, and at 30 days as 0.
    const auto days = static_cast<float>((clock_() - r.timestamp) / 86400);
    // A reward fades toward zero and never changes sign.
    const float value = r.reward >= 0.0F ? std::max(0.0F, r.reward - kDecayPerDay * days)
                                         : std::min(0.0F, r.reward + kDecayPerDay * days);
    weighted_sum += r.weight * value;
    weight_sum += r.weight;
  }
  return weighted_sum / weight_sum;
}

Result<float, ChainedError> WeightedRewardScorer::score_rewards(
    std::span<const data::RewardEntry> course_rewards,
    std::span<const data::RewardEntry> lesson_rewards) const {
  if (course_rewards.empty() && lesson_rewards.empty()) return 0.0F;
  if (lesson_rewards.empty()) return list_mean(course_rewards);
  if (course_rewards.empty()) return list_mean(lesson_rewards);
  const float course = list_mean(course_rewards);
  const float lesson = list_mean(lesson_rewards);
  // Example: a course mean of 0.2 and a lesson mean of -0.4 give (0.06 - 0.28) / 1.0 = -0.22.
  return (kCourseWeight * course + kLessonWeight * lesson) / (kCourseWeight + kLessonWeight);
}

}  // namespace vantu::reward_scorer
