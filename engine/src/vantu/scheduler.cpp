/*
 * Each public call builds a Walk over the shared data_, delegates the work and wraps any failure
 * in ExerciseSchedulerError. A batch is built in three steps: candidate search, random selection
 * with rng_, then an increase of the handout counts. Scoring records the trial, then the rewards
 * that reward_propagator spreads to related units. The seams supply a clock and a seed; with no
 * clock, both the scorer and clock_ read the system time.
 */
#include "vantu/scheduler.hpp"

#include <utility>

#include "vantu/scheduler/batch_selection.hpp"
#include "vantu/scheduler/reward_propagator.hpp"

namespace vantu::scheduler {

using error::ExerciseSchedulerError;

namespace {

// A given seed makes every batch choice repeatable. Without one, four random_device words are
// mixed through seed_seq.
std::mt19937_64 make_generator(const std::optional<std::uint64_t>& seed) {
  if (seed) return std::mt19937_64(*seed);
  std::random_device device;
  std::seed_seq sequence{device(), device(), device(), device()};
  return std::mt19937_64(sequence);
}

Clock or_system_clock(Clock clock) {
  if (clock) return clock;
  return [] { return std::chrono::system_clock::now(); };
}

// Truncates the time point to whole seconds since the epoch.
UnixClock unix_clock(const Clock& clock) {
  return [clock] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count());
  };
}

}  // namespace

DepthFirstScheduler::DepthFirstScheduler(data::SchedulerData data, SchedulerSeams seams)
    : data_(std::move(data)),
      unit_scorer_(data_.options, seams.clock ? unix_clock(seams.clock) : UnixClock(unix_now)),
      rng_(make_generator(seams.seed)),
      clock_(or_system_clock(std::move(seams.clock))) {}

Result<std::vector<ExerciseManifest>, ChainedError> DepthFirstScheduler::make_batch(
    Walk& walk, const std::optional<BatchFilter>& filter) const {
  VANTU_LET(candidates, candidate_search(walk).gather_candidates(filter));
  VANTU_LET(manifests, filter::select_batch(walk, candidates, rng_));
  // Counted only once the whole batch is built, under one hold of the counts' lock.
  auto counts = data_.handout_counts.write();
  // operator[] starts an unseen id at zero, and an id appearing twice in one batch is counted
  // twice.
  for (const auto& manifest : manifests) ++(*counts)[manifest.id];
  return manifests;
}

Result<std::vector<ExerciseManifest>, ExerciseSchedulerError>
DepthFirstScheduler::get_exercise_batch(const std::optional<BatchFilter>& filter) const {
  Walk walk(data_);
  return make_batch(walk, filter).map_error(ExerciseSchedulerError::GetExerciseBatch);
}

Result<void, ChainedError> DepthFirstScheduler::record_trial_and_rewards(
    Walk& walk, InternedString exercise, MasteryScore score, std::int64_t timestamp) const {
  VANTU_TRY(unit_scorer_.record_trial(walk, exercise, score, timestamp));
  // A failed reward stops the loop, but the trial and any rewards already recorded stay.
  for (const auto& [unit, reward] :
       reward_propagator::propagate_rewards(walk, exercise, score, timestamp)) {
    VANTU_TRY(unit_scorer_.record_reward(walk, unit, reward));
  }
  return {};
}

Result<void, ExerciseSchedulerError> DepthFirstScheduler::score_exercise(
    InternedString exercise, MasteryScore score, std::int64_t timestamp) const {
  Walk walk(data_);
  return record_trial_and_rewards(walk, exercise, score, timestamp)
      .map_error(ExerciseSchedulerError::ScoreExercise);
}

Result<std::optional<float>, ExerciseSchedulerError> DepthFirstScheduler::get_unit_score(
    InternedString unit) const {
  Walk walk(data_);
  return unit_scorer_.unit_score(walk, unit).map_error([unit](ChainedError cause) {
    return ExerciseSchedulerError::GetUnitScore(unit, std::move(cause));
  });
}

// A course is scored from its lessons, so a lesson joining or leaving the mastered list makes
// its course's cached score stale too; kept, it would hold back every course after it.
void DepthFirstScheduler::mastered_list_changed(InternedString unit) const {
  Walk walk(data_);
  unit_scorer_.invalidate_cached_scores(walk, unit);
  // Only a lesson has a course; for any other unit, only its own score is invalidated.
  if (auto course = walk.graph().lesson_course(unit)) {
    unit_scorer_.invalidate_cached_scores(walk, *course);
  }
}

}  // namespace vantu::scheduler
