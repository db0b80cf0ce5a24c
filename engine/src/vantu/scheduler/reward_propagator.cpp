/*
 * Spreads a trial's reward breadth first from the neighbours of the exercise's lesson and course.
 * Each step multiplies the reward by 0.9 and the weight by 0.7, and an arrival is dropped once
 * |reward| < 0.1 or weight < 0.2. Weights run 1.0, 0.7, 0.49, 0.343, 0.2401, 0.168, so at most
 * five levels are recorded. For the smallest reward, 0.5, five levels still leave 0.5 × 0.9^4 ≈
 * 0.33, so the weight is what ends the spread.
 */
#include "vantu/scheduler/reward_propagator.hpp"

#include <array>
#include <cmath>
#include <deque>

namespace vantu::scheduler::reward_propagator {

namespace {

// Cut-offs and factors of the spread.
constexpr float kMinReward = 0.1F;
constexpr float kMinWeight = 0.2F;
constexpr float kRewardFactor = 0.9F;
constexpr float kWeightFactor = 0.7F;
constexpr float kStartWeight = 1.0F;

// Dependencies for a positive reward, dependents otherwise.
graph::GraphView::Members reward_neighbours(const graph::GraphView& graph, InternedString unit,
                                            float reward) {
  // A good score credits the units below (dependencies); a poor one goes to the units above
  // (dependents).
  auto neighbours = reward > 0.0F ? graph.dependencies(unit) : graph.dependents(unit);
  // A unit the graph does not know has no neighbours.
  return neighbours.value_or(graph::GraphView::Members());
}

}  // namespace

float mastery_reward(MasteryScore score) {
  static constexpr std::array<float, 5> kRewards{-1.5F, -1.0F, -0.5F, 0.5F, 1.0F};
  // The score's underlying value indexes the table, with One first and Five last.
  return kRewards[static_cast<std::size_t>(score)];
}

std::vector<std::pair<InternedString, RewardEntry>> propagate_rewards(const Walk& walk,
                                                                      InternedString exercise,
                                                                      MasteryScore score,
                                                                      std::int64_t timestamp) {
  const graph::GraphView& graph = walk.graph();
  InternedString lesson = graph.exercise_lesson(exercise).value_or(InternedString());
  InternedString course = graph.lesson_course(lesson).value_or(InternedString());
  // Nothing spreads when the exercise has no lesson or the lesson has no course.
  if (lesson.empty() || course.empty()) return {};

  struct Item {
    InternedString unit;
    std::int64_t timestamp;
    float reward;
    float weight;
  };
  const float reward = mastery_reward(score);
  std::deque<Item> queue;
  // Both seeds start at full reward and weight, so a neighbour of both is queued twice but
  // recorded once.
  for (InternedString start : {lesson, course}) {
    for (InternedString n : reward_neighbours(graph, start, reward)) {
      queue.push_back({n, timestamp, reward, kStartWeight});
    }
  }

  std::vector<std::pair<InternedString, RewardEntry>> result;
  UstrSet reached;
  while (!queue.empty()) {
    Item item = queue.front();
    queue.pop_front();
    // Every item of one level carries the same reward and weight, and the queue is FIFO. So the
    // first arrival at a unit comes in the fewest steps, and the cuts here depend only on the
    // level.
    if (std::fabs(item.reward) < kMinReward) continue;
    if (item.weight < kMinWeight) continue;
    // The first arrival is kept; later ones, which take no fewer steps, are dropped.
    if (!reached.insert(item.unit).second) continue;
    result.emplace_back(item.unit, RewardEntry{item.timestamp, item.reward, item.weight});
    // The sign of the reward is kept at each step, so the whole spread goes in the one direction
    // chosen at the start.
    for (InternedString n : reward_neighbours(graph, item.unit, item.reward)) {
      queue.push_back(
          {n, item.timestamp, item.reward * kRewardFactor, item.weight * kWeightFactor});
    }
  }
  return result;
}

}  // namespace vantu::scheduler::reward_propagator
