// The exercise scheduler. DepthFirstScheduler walks the unit graph depth first from the units
// that depend on nothing, collects the exercises of every lesson it passes as candidates, and
// does not go past a lesson whose exercises score, on average, below the passing score for
// its depth. The batch selection draws the batch from the candidates; scoring an exercise
// records the trial and propagates rewards.
//
// Not thread-safe: the unit scorer's caches and the random source are unsynchronised, so one
// call at a time per engine. Component locks are taken shared, except the stores' exclusive
// locks while score_exercise writes (never two at once) and the hand-out counts' while a
// batch is counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <variant>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/data/filter.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/scheduler/candidate.hpp"
#include "vantu/scheduler/data.hpp"
#include "vantu/scheduler/filter.hpp"
#include "vantu/scheduler/reward_propagator.hpp"
#include "vantu/scheduler/unit_scorer.hpp"

namespace vantu::scheduler {

// The optional restriction of a batch: a unit filter or a running study session.
using BatchFilter =
    std::variant<vantu::data::filter::UnitFilter, vantu::data::filter::StudySessionData>;

class ExerciseScheduler {
 public:
  virtual ~ExerciseScheduler() = default;
  virtual Result<std::vector<vantu::data::ExerciseManifest>, error::ExerciseSchedulerError>
  get_exercise_batch(const std::optional<BatchFilter>& filter) const = 0;
  virtual Result<void, error::ExerciseSchedulerError> score_exercise(
      InternedString exercise, vantu::data::MasteryScore score, std::int64_t timestamp) const = 0;
  virtual Result<std::optional<float>, error::ExerciseSchedulerError> get_unit_score(
      InternedString unit) const = 0;
};

// What the engine takes from its surroundings: randomness and the current time (for study
// sessions and for the scorers' ages of trials and rewards). The engine uses an unseeded
// generator and the system clock; tests fix both.
struct SchedulerSeams {
  std::optional<std::uint64_t> seed;
  std::function<std::chrono::system_clock::time_point()> clock;
};

class DepthFirstScheduler final : public ExerciseScheduler {
 public:
  using KeyValueFilter = vantu::data::filter::KeyValueFilter;
  using Filter = std::optional<KeyValueFilter>;
  using StartList = std::vector<std::pair<InternedString, std::uint64_t>>;

  explicit DepthFirstScheduler(data::SchedulerData data, SchedulerSeams seams = {});

  Result<std::vector<vantu::data::ExerciseManifest>, error::ExerciseSchedulerError>
  get_exercise_batch(const std::optional<BatchFilter>& filter) const override;
  Result<void, error::ExerciseSchedulerError> score_exercise(InternedString exercise,
                                                             vantu::data::MasteryScore score,
                                                             std::int64_t timestamp) const override;
  Result<std::optional<float>, error::ExerciseSchedulerError> get_unit_score(
      InternedString unit) const override;

  // The candidate search and the tests it uses.
  std::vector<InternedString> get_course_valid_starting_lessons(InternedString course,
                                                                std::uint64_t depth,
                                                                const Filter& filter) const;
  std::vector<InternedString> get_valid_dependents(InternedString unit, std::uint64_t depth,
                                                   const Filter& filter) const;
  bool dependencies_satisfied(InternedString unit, std::uint64_t depth, const Filter& filter) const;
  bool skip_lesson(InternedString lesson, const Filter& filter) const;
  Result<bool, ChainedError> passes_metadata_filter(InternedString unit,
                                                    const Filter& filter) const;
  bool unit_has_manifest(InternedString unit) const;
  StartList get_starting_points(const Filter& filter) const;
  Result<std::vector<BatchCandidate>, ChainedError> find_candidates(const StartList& start,
                                                                    const Filter& filter) const;
  Result<std::vector<BatchCandidate>, ChainedError> find_course_filter_candidates(
      const std::vector<InternedString>& courses) const;
  // The lesson's candidates and the mean of their exercise scores.
  Result<std::pair<std::vector<BatchCandidate>, float>, ChainedError> get_lesson_candidates(
      InternedString lesson, std::uint64_t depth) const;
  Result<std::vector<BatchCandidate>, ChainedError> gather_candidates(
      const std::optional<BatchFilter>& filter) const;

  const unit_scorer::UnitScorer& unit_scorer() const noexcept { return unit_scorer_; }
  const data::SchedulerData& data() const noexcept { return data_; }

 private:
  Result<std::vector<BatchCandidate>, ChainedError> gather_unit_filter_candidates(
      const vantu::data::filter::UnitFilter& filter) const;
  Result<std::vector<BatchCandidate>, ChainedError> review_list_candidates() const;
  // `lesson_course_scores` carries the lesson's and the course's scores from one exercise of
  // a lesson to the next (computed when empty).
  Result<BatchCandidate, ChainedError> make_candidate(
      InternedString exercise, InternedString lesson, InternedString course, float depth,
      std::optional<std::pair<float, float>>& lesson_course_scores,
      const data::HandoutCounts& handouts) const;
  // What the walk does after a lesson's candidates are taken: go on to its dependents, hold
  // them back (below the passing score), or stop (held back with the limit reached).
  enum class LessonOutcome { GoOn, HoldBack, StopWalk };
  Result<LessonOutcome, ChainedError> take_lesson_candidates(
      InternedString lesson, std::uint64_t depth, std::uint64_t limit,
      std::vector<BatchCandidate>& candidates) const;
  bool is_superseded(InternedString unit) const;
  void push_shuffled(std::vector<InternedString> units, std::uint64_t depth,
                     StartList& stack) const;

  data::SchedulerData data_;
  unit_scorer::UnitScorer unit_scorer_;
  reward_propagator::RewardPropagator reward_propagator_;
  std::shared_ptr<std::mt19937_64> rng_;
  filter::BatchSelector batch_selector_;
  std::function<std::chrono::system_clock::time_point()> clock_;
};

}  // namespace vantu::scheduler
