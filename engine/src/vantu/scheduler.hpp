// The exercise scheduler. DepthFirstScheduler hands out batches, drawn by the batch selection
// from what the candidate search finds; scoring an exercise records the trial and the rewards
// it spreads; and it answers unit scores. Each call makes one walk (scheduler/walk.hpp), which
// pins the graph's view for the call and is passed to every part it uses; the scores cached
// across calls live in the unit scorer.
//
// Not thread-safe: the unit scorer's caches and the random source are unsynchronised, so one
// call at a time per engine. Component locks are taken shared, except the stores' exclusive
// locks while score_exercise writes (never two at once) and the hand-out counts' while a
// batch is counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler/candidate.hpp"
#include "vantu/scheduler/candidate_search.hpp"
#include "vantu/scheduler/scheduler_data.hpp"
#include "vantu/scheduler/unit_scorer.hpp"
#include "vantu/scheduler/walk.hpp"

namespace vantu::scheduler {

class ExerciseScheduler {
 public:
  virtual ~ExerciseScheduler() = default;
  virtual Result<std::vector<ExerciseManifest>, error::ExerciseSchedulerError> get_exercise_batch(
      const std::optional<BatchFilter>& filter) const = 0;
  virtual Result<void, error::ExerciseSchedulerError> score_exercise(
      InternedString exercise, MasteryScore score, std::int64_t timestamp) const = 0;
  virtual Result<std::optional<float>, error::ExerciseSchedulerError> get_unit_score(
      InternedString unit) const = 0;
  // The unit joins or leaves the mastered list: the scores that counted it go stale.
  virtual void mastered_list_changed(InternedString unit) const = 0;
};

// What the engine takes from its surroundings: randomness and the current time (for study
// sessions and for the scorers' ages of trials and rewards). The engine uses an unseeded
// generator and the system clock; tests fix both.
struct SchedulerSeams {
  std::optional<std::uint64_t> seed;
  Clock clock;
};

class DepthFirstScheduler final : public ExerciseScheduler {
 public:
  explicit DepthFirstScheduler(data::SchedulerData data, SchedulerSeams seams = {});

  Result<std::vector<ExerciseManifest>, error::ExerciseSchedulerError> get_exercise_batch(
      const std::optional<BatchFilter>& filter) const override;
  Result<void, error::ExerciseSchedulerError> score_exercise(InternedString exercise,
                                                             MasteryScore score,
                                                             std::int64_t timestamp) const override;
  Result<std::optional<float>, error::ExerciseSchedulerError> get_unit_score(
      InternedString unit) const override;
  void mastered_list_changed(InternedString unit) const override;

  // The candidate search a batch makes over `walk`, for the tests and benchmarks.
  CandidateSearch candidate_search(Walk& walk) const noexcept {
    return CandidateSearch(walk, unit_scorer_, rng_, clock_);
  }
  const unit_scorer::UnitScorer& unit_scorer() const noexcept { return unit_scorer_; }
  const data::SchedulerData& data() const noexcept { return data_; }

 private:
  Result<std::vector<ExerciseManifest>, ChainedError> make_batch(
      Walk& walk, const std::optional<BatchFilter>& filter) const;
  // The trial, then each reward it spreads, each written before the next is decided.
  Result<void, ChainedError> record_trial_and_rewards(Walk& walk, InternedString exercise,
                                                      MasteryScore score,
                                                      std::int64_t timestamp) const;

  data::SchedulerData data_;
  unit_scorer::UnitScorer unit_scorer_;
  // Shared by the candidate search's shuffles and the batch selection, in that order.
  mutable std::mt19937_64 rng_;
  Clock clock_;
};

}  // namespace vantu::scheduler
