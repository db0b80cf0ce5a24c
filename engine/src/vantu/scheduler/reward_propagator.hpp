// Reward propagation: after a trial, a reward spreads breadth first from the neighbours of
// the exercise's lesson and course, shrinking at every step, through their dependencies for
// a good score and their dependents for a poor one. The closest arrival wins.
//
// Keeps no state and writes nothing; it asks only the walk's view, which needs no lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/scheduler/walk.hpp"

namespace vantu::scheduler::reward_propagator {

// -1.5, -1.0, -0.5, 0.5 and 1.0 for One to Five.
float mastery_reward(MasteryScore score);

// Every reached unit once, in the order reached; the lesson and the course get nothing.
std::vector<std::pair<InternedString, RewardEntry>> propagate_rewards(const Walk& walk,
                                                                      InternedString exercise,
                                                                      MasteryScore score,
                                                                      std::int64_t timestamp);

}  // namespace vantu::scheduler::reward_propagator
