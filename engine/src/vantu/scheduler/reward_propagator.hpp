// Reward propagation: after a trial, a reward spreads breadth first from the neighbours of
// the exercise's lesson and course, shrinking at every step, through their dependencies for
// a good score and their dependents for a poor one. The closest arrival wins.
//
// Keeps no state; takes the graph's lock shared, one question at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vantu/data/scheduler_options.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/scheduler/data.hpp"

namespace vantu::scheduler::reward_propagator {

// -1.5, -1.0, -0.5, 0.5 and 1.0 for One to Five.
float mastery_reward(vantu::data::MasteryScore score);

class RewardPropagator {
 public:
  // Cut-offs and factors of the spread.
  static constexpr float kMinReward = 0.1F;
  static constexpr float kMinWeight = 0.2F;
  static constexpr float kRewardFactor = 0.9F;
  static constexpr float kWeightFactor = 0.7F;
  static constexpr float kStartWeight = 1.0F;

  explicit RewardPropagator(data::SchedulerData data) : data_(std::move(data)) {}

  // Every reached unit once, in the order reached; the lesson and the course get nothing.
  std::vector<std::pair<InternedString, vantu::data::RewardEntry>> propagate_rewards(
      InternedString exercise, vantu::data::MasteryScore score, std::int64_t timestamp) const;

  // Dependencies for a positive reward, dependents otherwise.
  std::vector<InternedString> reward_neighbours(InternedString unit, float reward) const;

 private:
  data::SchedulerData data_;
};

}  // namespace vantu::scheduler::reward_propagator
