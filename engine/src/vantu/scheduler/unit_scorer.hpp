// The unit scorer: how well the child knows a unit, on the 0-to-5 scale. An exercise scores
// from its newest trials plus the recent rewards of its lesson and course; a lesson is the
// mean of its exercises, a course the mean of its scored lessons. Blacklisted and superseded
// lessons and courses have no score. Scores are cached across calls until
// invalidate_cached_scores drops them; new trials and rewards are written through the scorer,
// which drops what they make stale.
//
// Not thread-safe: the caches change under const operations without a lock of their own, so
// the scorer (and the scheduler that owns it) is used from one thread at a time, each
// operation within one walk (scheduler/walk.hpp). Component locks are taken shared, except
// the stores' exclusive ones while a trial or a reward is written; lesson_score holds the
// blacklist's while the superseded test takes it again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "vantu/clock.hpp"
#include "vantu/data/scheduler_options.hpp"
#include "vantu/error.hpp"
#include "vantu/exercise_scorer.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/reward_scorer.hpp"
#include "vantu/scheduler/walk.hpp"
#include "vantu/ustr_flat_map.hpp"

namespace vantu::scheduler::unit_scorer {

class UnitScorer {
 public:
  // Both scorers read the time from `clock`.
  explicit UnitScorer(SchedulerOptions options, UnixClock clock = unix_now);

  UnitScorer(UnitScorer&&) noexcept = default;
  UnitScorer& operator=(UnitScorer&&) noexcept = default;

  // For exercises only; the unit type is not looked at.
  Result<float, ChainedError> score_exercise_cached(Walk& walk, InternedString exercise) const;
  // The number of trials read for the cached score (at most scores_per_exercise).
  Result<std::optional<std::uint64_t>, ChainedError> trial_count(Walk& walk,
                                                                 InternedString exercise) const;
  // Both at once, (trials read, score), computed when missing; for exercises only, like
  // score_exercise_cached.
  Result<std::pair<std::uint64_t, float>, ChainedError> exercise_entry(
      Walk& walk, InternedString exercise) const;
  Result<std::optional<float>, ChainedError> lesson_score(Walk& walk, InternedString lesson) const;
  // Any unit type; an unknown unit fails.
  Result<std::optional<float>, ChainedError> unit_score(Walk& walk, InternedString unit) const;

  // The units superseding this one, each superseded superseding unit replaced by the units
  // that supersede it; none when nothing supersedes the unit.
  std::optional<UstrSet> effective_superseding_units(Walk& walk, InternedString unit) const;
  bool is_superseded(Walk& walk, InternedString unit, const UstrSet& superseding) const;
  // Both of the above together: the superseded test.
  bool counts_as_superseded(Walk& walk, InternedString unit) const;

  // Writes the trial, then drops the exercise's cached scores.
  Result<void, ChainedError> record_trial(Walk& walk, InternedString exercise, MasteryScore score,
                                          std::int64_t timestamp) const;
  // Writes the reward unless the unit has no score, a score of 0 or one that fails (those
  // get none), then drops the unit's cached scores if the store took it.
  Result<void, ChainedError> record_reward(Walk& walk, InternedString unit,
                                           const RewardEntry& reward) const;

  // Drops the unit's cached score and the entries that depend on it, and the walk's trials
  // read ahead (never fails).
  void invalidate_cached_scores(Walk& walk, InternedString unit) const;

  // Cache inspection for tests.
  bool has_cached_exercise(InternedString unit) const { return exercise_cache_.contains(unit); }
  bool has_cached_lesson(InternedString unit) const { return lesson_cache_.contains(unit); }
  bool has_cached_course(InternedString unit) const { return course_cache_.contains(unit); }

 private:
  Result<std::optional<float>, ChainedError> course_score(Walk& walk, InternedString course) const;
  UstrSet resolve(Walk& walk, graph::GraphView::Members units) const;
  // is_superseded over any list of superseding units, met in its order.
  template <class Units>
  bool superseded_by(Walk& walk, InternedString unit, const Units& superseding) const;
  // is_superseded of the unit with its superseding units as recorded.
  bool superseded_as_recorded(Walk& walk, InternedString unit) const;
  // Whether every own valid exercise of the unit has a score above 0; scores (and caches) all.
  bool own_exercises_scored(Walk& walk, InternedString unit) const;
  // The exercise's newest trials: from those the walk read ahead, or from the store.
  std::vector<ExerciseTrial> read_trials(Walk& walk, InternedString exercise) const;
  std::vector<RewardEntry> read_rewards(const Walk& walk, InternedString unit) const;

  SchedulerOptions options_;
  std::unique_ptr<exercise_scorer::ExerciseScorer> exercise_scorer_;
  std::unique_ptr<reward_scorer::RewardScorer> reward_scorer_;
  // (trials read, score)
  mutable UstrFlatMap<std::pair<std::uint64_t, float>, HugePageAllocator> exercise_cache_;
  mutable UstrFlatMap<std::optional<float>> lesson_cache_;
  mutable UstrFlatMap<std::optional<float>> course_cache_;
  // Lessons and courses whose score is being computed. A unit that supersedes a lesson of
  // its own would otherwise ask for its own score without end: inside, it has none, and
  // nothing computed under such a cut is cached (it depends on where the question began).
  mutable UstrSet in_progress_;
  mutable bool cut_ = false;
  // The superseded test asks for the same answers for every lesson it meets, and resolving
  // a chain of superseding units walks the whole chain; the answers are remembered until
  // the next invalidation of any unit (they depend on scores anywhere in the graph).
  mutable UstrFlatMap<std::optional<UstrSet>> effective_memo_;
  mutable UstrFlatMap<bool> superseded_memo_;
  mutable UstrFlatMap<bool> recorded_memo_;
  // Units whose own valid exercises are all cached with a score above 0. Unlike the memos
  // above, it depends only on those exercises' entries and the blacklist, so it is dropped
  // only when one of them is: a supersession chain then does not score every exercise along
  // it again after each trial.
  mutable UstrFlatMap<bool> own_scored_memo_;
  // The newest rewards of a lesson or course as last read, until a reward for it is written.
  mutable UstrFlatMap<std::vector<RewardEntry>> reward_memo_;
};

}  // namespace vantu::scheduler::unit_scorer
