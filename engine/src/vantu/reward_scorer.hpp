// Turns the newest rewards of an exercise's course and lesson into one signed adjustment of
// its score, each reward shrinking toward zero as it ages. Stateless; callable from any thread.
#pragma once

#include <span>
#include <utility>

#include "vantu/clock.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::reward_scorer {

class RewardScorer {
 public:
  virtual ~RewardScorer() = default;
  // Both lists newest first: the course's rewards, then the lesson's.
  virtual Result<float, ChainedError> score_rewards(
      std::span<const data::RewardEntry> course_rewards,
      std::span<const data::RewardEntry> lesson_rewards) const = 0;
};

// Never fails.
class WeightedRewardScorer final : public RewardScorer {
 public:
  explicit WeightedRewardScorer(UnixClock clock = unix_now) : clock_(std::move(clock)) {}
  Result<float, ChainedError> score_rewards(
      std::span<const data::RewardEntry> course_rewards,
      std::span<const data::RewardEntry> lesson_rewards) const override;

 private:
  float list_mean(std::span<const data::RewardEntry> rewards) const;
  UnixClock clock_;
};

}  // namespace vantu::reward_scorer
