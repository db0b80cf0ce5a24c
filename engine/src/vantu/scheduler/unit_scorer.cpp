/*
 * Scores exercises, lessons and courses for a walk and memoizes the results between calls. An
 * exercise's score comes from its trials and is shifted by its lesson and course rewards, then
 * clamped to [0, 5]. A lesson's score is the mean over its exercises that are not blacklisted, and
 * a course's score is the mean of its lessons that have one. Blacklisted or superseded lessons and
 * courses get no score. Supersession tests score other units, so a unit can be met again while it
 * is still being scored. in_progress_ stops that loop, and cut_ marks every result that leaned on
 * the stop so it is not cached. Writes go through record_trial and record_reward, which call
 * invalidate_cached_scores.
 */
#include "vantu/scheduler/unit_scorer.hpp"

#include <cmath>
#include <vector>

namespace vantu::scheduler::unit_scorer {

namespace {

// Marks a unit as being scored for the guard's lifetime, and tells whether a cut happened
// beneath it; a cut is passed on to the enclosing computation.
class InProgress {
 public:
  // Saves the outer flag and clears cut_, so may_cache sees only cuts made beneath this unit. The
  // destructor ORs the outer flag back in, so a cut also spoils every enclosing result. Example:
  // course C scores lesson L, and L's supersession test reaches C again. C is in progress, so cut_
  // is set, and neither L nor C is cached.
  InProgress(UstrSet& set, bool& cut, InternedString unit)
      : set_(set), cut_(cut), outer_cut_(cut), unit_(unit) {
    set_.insert(unit_);
    cut_ = false;
  }
  ~InProgress() {
    set_.erase(unit_);
    cut_ = cut_ || outer_cut_;
  }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;
  // Reads the flag at the moment of the call, so it is asked only after the nested work is done.
  bool may_cache() const { return !cut_; }

 private:
  UstrSet& set_;
  bool& cut_;
  bool outer_cut_;
  InternedString unit_;
};

// Tells whether a cut happened while it lived, and passes a cut on to the enclosing scope.
class CutScope {
 public:
  // Does the same bookkeeping as InProgress for memos that need no cycle mark.
  explicit CutScope(bool& cut) : cut_(cut), outer_cut_(cut) { cut_ = false; }
  ~CutScope() { cut_ = cut_ || outer_cut_; }
  CutScope(const CutScope&) = delete;
  CutScope& operator=(const CutScope&) = delete;
  bool may_cache() const { return !cut_; }

 private:
  bool& cut_;
  bool outer_cut_;
};

template <class V>
void remember(UstrFlatMap<V>& memo, const CutScope& scope, InternedString unit, const V& value) {
  // A value that leaned on a cut is still returned to the caller but is never stored.
  if (scope.may_cache()) memo.insert_or_assign(unit, value);
}

}  // namespace

// Both scorers are given the same clock.
UnitScorer::UnitScorer(SchedulerOptions options, UnixClock clock)
    : options_(options),
      exercise_scorer_(std::make_unique<exercise_scorer::ExponentialDecayScorer>(clock)),
      reward_scorer_(std::make_unique<reward_scorer::WeightedRewardScorer>(clock)) {}

std::vector<RewardEntry> UnitScorer::read_rewards(const Walk& walk, InternedString unit) const {
  // Every exercise of a lesson reads the same lesson and course rewards; the list only
  // changes when a reward is written, and invalidate_cached_scores follows every write.
  if (const auto* cached = reward_memo_.find(unit)) return *cached;
  auto rewards = walk.data().practice_rewards.read()->get_rewards(unit, options_.rewards_per_unit);
  // A failure is not cached, so the next call reads the store again.
  if (!rewards) return {};  // a failure reads as no rewards, and is not remembered
  reward_memo_.insert_or_assign(unit, *rewards);
  return std::move(*rewards);
}

Result<float, ChainedError> UnitScorer::score_exercise_cached(Walk& walk,
                                                              InternedString exercise) const {
  VANTU_LET(entry, exercise_entry(walk, exercise));
  return entry.second;
}

std::vector<ExerciseTrial> UnitScorer::read_trials(Walk& walk, InternedString exercise) const {
  const auto stats = walk.data().practice_stats.read();
  // Nothing scored yet: the walk is about to score many exercises, and one read of every
  // trial costs far less than one read each, unless the history is larger than the library;
  // then the store declines, and each exercise is read as it is met.
  const bool read_all = exercise_cache_.empty();
  if (auto ahead =
          walk.take_trials_read_ahead(exercise, *stats, options_.scores_per_exercise, read_all)) {
    return std::move(*ahead);
  }
  auto read = stats->get_scores(exercise, options_.scores_per_exercise);
  // A failed read counts as no trials.
  if (!read) return {};
  return std::move(*read);
}

Result<std::pair<std::uint64_t, float>, ChainedError> UnitScorer::exercise_entry(
    Walk& walk, InternedString exercise) const {
  // The cached pair holds the trial count and the final score, so trial_count can answer from the
  // same entry.
  if (const auto* cached = exercise_cache_.find(exercise)) return *cached;
  const std::vector<ExerciseTrial> trials = read_trials(walk, exercise);
  VANTU_LET(score, exercise_scorer_->score(trials));

  const graph::GraphView& graph = walk.graph();
  InternedString lesson = graph.exercise_lesson(exercise).value_or(InternedString());
  auto lesson_rewards = read_rewards(walk, lesson);
  InternedString course = graph.lesson_course(lesson).value_or(InternedString());
  auto course_rewards = read_rewards(walk, course);
  auto adjusted = reward_scorer_->score_rewards(course_rewards, lesson_rewards);
  // If the reward scorer fails, the adjustment is 0.
  float adjustment = adjusted ? *adjusted : 0.0F;

  // Rewards and the clamp apply only to exercises that have trials. Example: 4.8 + 0.5 = 5.3,
  // which is clamped to 5.0.
  if (!trials.empty()) {
    score += adjustment;
    if (score < 0.0F) score = 0.0F;
    if (score > 5.0F) score = 5.0F;
  }
  const std::pair entry{std::uint64_t{trials.size()}, score};
  exercise_cache_.insert_or_assign(exercise, entry);
  return entry;
}

Result<std::optional<std::uint64_t>, ChainedError> UnitScorer::trial_count(
    Walk& walk, InternedString exercise) const {
  if (const auto* cached = exercise_cache_.find(exercise)) {
    return std::optional<std::uint64_t>(cached->first);
  }
  // Scoring fills exercise_cache_, which the next line reads again.
  VANTU_TRY(score_exercise_cached(walk, exercise));
  const auto* cached = exercise_cache_.find(exercise);
  if (cached == nullptr) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(cached->first);
}

Result<std::optional<float>, ChainedError> UnitScorer::lesson_score(Walk& walk,
                                                                    InternedString lesson) const {
  if (const auto* cached = lesson_cache_.find(lesson)) return *cached;
  // The lesson is already being scored higher up. Returning no score here breaks the loop, and
  // cut_ keeps every result above from being cached.
  if (in_progress_.contains(lesson)) {
    cut_ = true;
    return std::optional<float>();
  }
  InProgress guard(in_progress_, cut_, lesson);

  // Held until the lesson's result is known; the superseded test takes it again.
  auto blacklist = walk.data().blacklist.read();
  auto no_score = [&]() -> Result<std::optional<float>, ChainedError> {
    // A lesson with no score is cached as none, but only if nothing beneath it was cut.
    if (guard.may_cache()) lesson_cache_.insert_or_assign(lesson, std::nullopt);
    return std::optional<float>();
  };
  if (blacklist->blacklisted(lesson)) return no_score();
  if (counts_as_superseded(walk, lesson)) return no_score();

  auto exercises = walk.graph().lesson_exercises(lesson);
  if (!exercises) return no_score();
  std::vector<InternedString> kept;
  for (InternedString exercise : *exercises) {
    if (!blacklist->blacklisted(exercise)) kept.push_back(exercise);
  }
  // A lesson whose exercises are all blacklisted has no score.
  if (kept.empty()) return no_score();

  float sum = 0.0F;
  for (InternedString exercise : kept) {
    // An error from any exercise ends the lesson's scoring, and nothing is cached.
    VANTU_LET(score, score_exercise_cached(walk, exercise));
    sum += score;
  }
  // Example: scores 3.0, 4.0 and 5.0 give a mean of 4.0.
  float mean = sum / static_cast<float>(kept.size());
  if (guard.may_cache()) lesson_cache_.insert_or_assign(lesson, mean);
  return std::optional<float>(mean);
}

Result<std::optional<float>, ChainedError> UnitScorer::course_score(Walk& walk,
                                                                    InternedString course) const {
  if (const auto* cached = course_cache_.find(course)) return *cached;
  if (in_progress_.contains(course)) {
    cut_ = true;
    return std::optional<float>();
  }
  InProgress guard(in_progress_, cut_, course);
  auto no_score = [&]() -> Result<std::optional<float>, ChainedError> {
    if (guard.may_cache()) course_cache_.insert_or_assign(course, std::nullopt);
    return std::optional<float>();
  };
  // Unlike lesson_score, this does a single blacklist test, so no read is held across the lessons.
  if (walk.data().unit_is_blacklisted(course)) return no_score();
  if (counts_as_superseded(walk, course)) return no_score();
  auto lessons = walk.graph().course_lessons(course);
  if (!lessons) return no_score();

  std::vector<float> scores;
  for (InternedString lesson : *lessons) {
    // Errors from lessons, and lessons with no score, are skipped rather than passed up.
    auto score = lesson_score(walk, lesson);
    if (score && *score) scores.push_back(**score);
  }
  // Not cached: the next call computes it again.
  if (scores.empty()) return std::optional<float>();
  float sum = 0.0F;
  for (float s : scores) sum += s;
  float mean = sum / static_cast<float>(scores.size());
  if (guard.may_cache()) course_cache_.insert_or_assign(course, mean);
  return std::optional<float>(mean);
}

Result<std::optional<float>, ChainedError> UnitScorer::unit_score(Walk& walk,
                                                                  InternedString unit) const {
  // A unit whose type is unknown is an error.
  VANTU_LET(type, walk.require_unit_type(unit));
  switch (type) {
    case UnitType::Exercise: {
      VANTU_LET(score, score_exercise_cached(walk, unit));
      return std::optional<float>(score);
    }
    case UnitType::Lesson:
      return lesson_score(walk, unit);
    case UnitType::Course:
      return course_score(walk, unit);
  }
  return std::optional<float>();
}

// Replaces each superseded member with its own effective superseding units, so the returned set
// holds only members not found superseded.
UstrSet UnitScorer::resolve(Walk& walk, graph::GraphView::Members units) const {
  UstrSet resolved;
  for (InternedString member : units) {
    if (superseded_as_recorded(walk, member)) {
      // resolve(member's superseding units) is member's own effective set.
      auto deeper = effective_superseding_units(walk, member);
      if (deeper) resolved.insert(deeper->begin(), deeper->end());
    } else {
      resolved.insert(member);
    }
  }
  return resolved;
}

bool UnitScorer::superseded_as_recorded(Walk& walk, InternedString unit) const {
  if (const auto* cached = recorded_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  auto superseding = walk.graph().superseding(unit);
  // A unit with no superseding list in the graph is never superseded as recorded. This test uses
  // the list as recorded, not the resolved one.
  const bool result = superseding && superseded_by(walk, unit, *superseding);
  remember(recorded_memo_, scope, unit, result);
  return result;
}

std::optional<UstrSet> UnitScorer::effective_superseding_units(Walk& walk,
                                                               InternedString unit) const {
  if (const auto* cached = effective_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  std::optional<UstrSet> result;
  // A unit with no superseding list gives none, and that result is memoized too.
  if (auto superseding = walk.graph().superseding(unit)) result = resolve(walk, *superseding);
  remember(effective_memo_, scope, unit, result);
  return result;
}

bool UnitScorer::is_superseded(Walk& walk, InternedString unit, const UstrSet& superseding) const {
  return superseded_by(walk, unit, superseding);
}

template <class Units>
bool UnitScorer::superseded_by(Walk& walk, InternedString unit, const Units& superseding) const {
  // An empty set never supersedes.
  if (superseding.empty()) return false;
  // The unit's own valid exercises must all be scored above 0.0 first.
  if (!own_exercises_scored(walk, unit)) return false;
  // Every member is scored (and so cached) before the answer is known.
  bool all_reached = true;
  for (InternedString member : superseding) {
    auto score = unit_score(walk, member);
    // Members with no score, or whose scoring failed, are skipped and do not block the answer.
    if (!score || !*score) continue;
    // The test is written as a negated >=, so a NaN score counts as not reached. Example with
    // threshold 4.0: member scores of 4.2 and 3.9 give false.
    if (!(**score >= options_.supersede_threshold)) all_reached = false;
  }
  return all_reached;
}

bool UnitScorer::own_exercises_scored(Walk& walk, InternedString unit) const {
  // Only a yes is stored, so finding the unit is enough.
  if (own_scored_memo_.contains(unit)) return true;
  // Every own valid exercise must have been scored above 0.0; all are scored (and cached).
  bool own_known = true;
  for (InternedString exercise : walk.all_valid_exercises(unit)) {
    auto score = score_exercise_cached(walk, exercise);
    if (!score || !(*score > 0.0F)) own_known = false;
  }
  // Only a yes is kept: then every one of those exercises is cached, and invalidating any of
  // them, or a change to the blacklist, drops it.
  if (own_known) own_scored_memo_.insert_or_assign(unit, true);
  return own_known;
}

bool UnitScorer::counts_as_superseded(Walk& walk, InternedString unit) const {
  // Most units have no superseding units at all; the view answers that without a memo.
  if (!walk.graph().superseding(unit)) return false;
  if (const auto* cached = superseded_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  auto superseding = effective_superseding_units(walk, unit);
  // The test uses the resolved set, so chains of superseded units are followed to their end.
  const bool result = superseding && is_superseded(walk, unit, *superseding);
  remember(superseded_memo_, scope, unit, result);
  return result;
}

Result<void, ChainedError> UnitScorer::record_trial(Walk& walk, InternedString exercise,
                                                    MasteryScore score,
                                                    std::int64_t timestamp) const {
  // The write lock is held only for this call, and the store's error is wrapped into a
  // ChainedError.
  VANTU_TRY(walk.data()
                .practice_stats.write()
                ->record_exercise_score(exercise, score, timestamp)
                .map_error(into_chained<error::PracticeStatsError>));
  // Caches are dropped only after a successful write.
  invalidate_cached_scores(walk, exercise);
  return {};
}

Result<void, ChainedError> UnitScorer::record_reward(Walk& walk, InternedString unit,
                                                     const RewardEntry& reward) const {
  auto score = unit_score(walk, unit);
  // A unit with no score, a score of exactly 0, or a failed score gets no reward, and this is not
  // an error.
  if (!score || !*score || **score == 0.0F) return {};
  VANTU_LET(written, walk.data()
                         .practice_rewards.write()
                         ->record_unit_reward(unit, reward)
                         .map_error(into_chained<error::PracticeRewardsError>));
  // Nothing is invalidated when the store reports that it wrote nothing.
  if (written) invalidate_cached_scores(walk, unit);
  return {};
}

void UnitScorer::invalidate_cached_scores(Walk& walk, InternedString unit) const {
  // Trials read ahead may be out of date after a write.
  walk.forget_trials_read_ahead();
  // The supersession memos are cleared whole, because any score change can flip any unit's answer.
  effective_memo_.clear();
  superseded_memo_.clear();
  recorded_memo_.clear();
  reward_memo_.erase(unit);
  // The had_ flags record which caches held the unit, and only those caches trigger the cascades
  // below.
  const bool had_exercise = exercise_cache_.erase(unit);
  const bool had_lesson = lesson_cache_.erase(unit);
  const bool had_course = course_cache_.erase(unit);

  const graph::GraphView& graph = walk.graph();
  // The unit, its lesson and course, and a course's lessons may list other exercises now
  // (a change to the blacklist comes with an invalidation of the unit).
  own_scored_memo_.erase(unit);
  if (auto lesson = graph.exercise_lesson(unit)) {
    own_scored_memo_.erase(*lesson);
    if (auto course = graph.lesson_course(*lesson)) own_scored_memo_.erase(*course);
  }
  if (auto course = graph.lesson_course(unit)) own_scored_memo_.erase(*course);
  if (auto lessons = graph.course_lessons(unit)) {
    for (InternedString lesson : *lessons) own_scored_memo_.erase(lesson);
  }
  // A changed exercise makes its lesson's mean and its course's mean out of date.
  if (had_exercise) {
    auto lesson = graph.exercise_lesson(unit);
    if (lesson) {
      lesson_cache_.erase(*lesson);
      auto course = graph.lesson_course(*lesson);
      if (course) course_cache_.erase(*course);
    }
  }
  // Lesson rewards feed every one of the lesson's exercise scores, so those scores are dropped as
  // well.
  if (had_lesson) {
    auto exercises = graph.lesson_exercises(unit);
    if (exercises) {
      for (InternedString exercise : *exercises) {
        exercise_cache_.erase(exercise);
        own_scored_memo_.erase(exercise);
      }
    }
  }
  // Course rewards feed every exercise in every lesson of the course, so all of them are dropped.
  if (had_course) {
    auto lessons = graph.course_lessons(unit);
    if (lessons) {
      for (InternedString lesson : *lessons) {
        lesson_cache_.erase(lesson);
        auto exercises = graph.lesson_exercises(lesson);
        if (exercises) {
          for (InternedString exercise : *exercises) {
            exercise_cache_.erase(exercise);
            own_scored_memo_.erase(exercise);
          }
        }
      }
    }
  }
}

}  // namespace vantu::scheduler::unit_scorer
