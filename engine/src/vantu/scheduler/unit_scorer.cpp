#include "vantu/scheduler/unit_scorer.hpp"

#include <cmath>
#include <vector>

namespace vantu::scheduler::unit_scorer {

using vantu::data::UnitType;

namespace {

// Marks a unit as being scored for the guard's lifetime, and tells whether a cut happened
// beneath it; a cut is passed on to the enclosing computation.
class InProgress {
 public:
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
  if (scope.may_cache()) memo.insert_or_assign(unit, value);
}

}  // namespace

UnitScorer::UnitScorer(data::SchedulerData data, vantu::data::SchedulerOptions options,
                       UnixClock clock)
    : data_(std::move(data)),
      options_(options),
      exercise_scorer_(std::make_unique<exercise_scorer::ExponentialDecayScorer>(clock)),
      reward_scorer_(std::make_unique<reward_scorer::WeightedRewardScorer>(clock)) {}

std::vector<vantu::data::RewardEntry> UnitScorer::read_rewards(InternedString unit) const {
  // Every exercise of a lesson reads the same lesson and course rewards; the list only
  // changes when a reward is written, and invalidate_cached_scores follows every write.
  if (const auto* cached = reward_memo_.find(unit)) return *cached;
  auto rewards = data_.practice_rewards.read()->get_rewards(unit, options_.rewards_per_unit);
  if (!rewards) return {};  // a failure reads as no rewards, and is not remembered
  reward_memo_.insert_or_assign(unit, *rewards);
  return std::move(*rewards);
}

Result<float, ChainedError> UnitScorer::score_exercise_cached(InternedString exercise) const {
  auto entry = exercise_entry(exercise);
  if (!entry) return unexpected(std::move(entry.error()));
  return entry->second;
}

Result<std::pair<std::uint64_t, float>, ChainedError> UnitScorer::exercise_entry(
    InternedString exercise) const {
  if (const auto* cached = exercise_cache_.find(exercise)) return *cached;
  std::vector<vantu::data::ExerciseTrial> trials;
  {
    const auto stats = data_.practice_stats.read();
    if (!trials_ahead_ && exercise_cache_.empty()) {
      // A history far larger than the library would cost more to read whole than the walk's
      // own reads; then each exercise is read as it is met.
      trials_ahead_ =
          stats->get_all_scores(options_.scores_per_exercise, data_.graph_view()->unit_count());
    }
    if (trials_ahead_) {
      if (const auto* ahead = trials_ahead_->find(exercise)) trials = *ahead;
    } else if (auto read = stats->get_scores(exercise, options_.scores_per_exercise)) {
      trials = std::move(*read);
    }
  }
  auto scored = exercise_scorer_->score(trials);
  if (!scored) return unexpected(std::move(scored.error()));
  float score = *scored;

  const data::GraphViewRef graph = data_.graph_view();
  InternedString lesson = graph->exercise_lesson(exercise).value_or(InternedString());
  auto lesson_rewards = read_rewards(lesson);
  InternedString course = graph->lesson_course(lesson).value_or(InternedString());
  auto course_rewards = read_rewards(course);
  auto adjusted = reward_scorer_->score_rewards(course_rewards, lesson_rewards);
  float adjustment = adjusted ? *adjusted : 0.0F;

  if (!trials.empty()) {
    score += adjustment;
    if (score < 0.0F) score = 0.0F;
    if (score > 5.0F) score = 5.0F;
  }
  const std::pair entry{std::uint64_t{trials.size()}, score};
  exercise_cache_.insert_or_assign(exercise, entry);
  if (trials_ahead_) trials_ahead_->erase(exercise);
  return entry;
}

Result<std::optional<std::uint64_t>, ChainedError> UnitScorer::trial_count(
    InternedString exercise) const {
  if (const auto* cached = exercise_cache_.find(exercise)) {
    return std::optional<std::uint64_t>(cached->first);
  }
  auto scored = score_exercise_cached(exercise);
  if (!scored) return unexpected(std::move(scored.error()));
  const auto* cached = exercise_cache_.find(exercise);
  if (cached == nullptr) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>(cached->first);
}

Result<std::optional<float>, ChainedError> UnitScorer::lesson_score(InternedString lesson) const {
  if (const auto* cached = lesson_cache_.find(lesson)) return *cached;
  if (in_progress_.contains(lesson)) {
    cut_ = true;
    return std::optional<float>();
  }
  InProgress guard(in_progress_, cut_, lesson);

  // Held until the lesson's result is known; the superseded test takes it again.
  auto blacklist = data_.blacklist.read();
  auto no_score = [&]() -> Result<std::optional<float>, ChainedError> {
    if (guard.may_cache()) lesson_cache_.insert_or_assign(lesson, std::nullopt);
    return std::optional<float>();
  };
  if (blacklist->blacklisted(lesson)) return no_score();
  if (counts_as_superseded(lesson)) return no_score();

  const data::GraphViewRef graph = data_.graph_view();
  auto exercises = graph->lesson_exercises(lesson);
  if (!exercises) return no_score();
  std::vector<InternedString> kept;
  for (InternedString exercise : *exercises) {
    if (!blacklist->blacklisted(exercise)) kept.push_back(exercise);
  }
  if (kept.empty()) return no_score();

  float sum = 0.0F;
  for (InternedString exercise : kept) {
    auto score = score_exercise_cached(exercise);
    if (!score) return unexpected(std::move(score.error()));
    sum += *score;
  }
  float mean = sum / static_cast<float>(kept.size());
  if (guard.may_cache()) lesson_cache_.insert_or_assign(lesson, mean);
  return std::optional<float>(mean);
}

Result<std::optional<float>, ChainedError> UnitScorer::course_score(InternedString course) const {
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
  if (data_.blacklist.read()->blacklisted(course)) return no_score();
  if (counts_as_superseded(course)) return no_score();
  const data::GraphViewRef graph = data_.graph_view();
  auto lessons = graph->course_lessons(course);
  if (!lessons) return no_score();

  std::vector<float> scores;
  for (InternedString lesson : *lessons) {
    auto score = lesson_score(lesson);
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

Result<std::optional<float>, ChainedError> UnitScorer::unit_score(InternedString unit) const {
  auto type = data_.require_unit_type(unit);
  if (!type) return unexpected(std::move(type.error()));
  switch (*type) {
    case UnitType::Exercise: {
      auto score = score_exercise_cached(unit);
      if (!score) return unexpected(std::move(score.error()));
      return std::optional<float>(*score);
    }
    case UnitType::Lesson:
      return lesson_score(unit);
    case UnitType::Course:
      return course_score(unit);
  }
  return std::optional<float>();
}

UstrSet UnitScorer::resolve(graph::GraphView::Members units) const {
  UstrSet resolved;
  for (InternedString member : units) {
    if (superseded_as_recorded(member)) {
      // resolve(member's superseding units) is member's own effective set.
      auto deeper = effective_superseding_units(member);
      if (deeper) resolved.insert(deeper->begin(), deeper->end());
    } else {
      resolved.insert(member);
    }
  }
  return resolved;
}

bool UnitScorer::superseded_as_recorded(InternedString unit) const {
  if (const auto* cached = recorded_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  const data::GraphViewRef graph = data_.graph_view();
  auto superseding = graph->superseding(unit);
  const bool result = superseding && superseded_by(unit, *superseding);
  remember(recorded_memo_, scope, unit, result);
  return result;
}

std::optional<UstrSet> UnitScorer::effective_superseding_units(InternedString unit) const {
  if (const auto* cached = effective_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  std::optional<UstrSet> result;
  const data::GraphViewRef graph = data_.graph_view();
  if (auto superseding = graph->superseding(unit)) result = resolve(*superseding);
  remember(effective_memo_, scope, unit, result);
  return result;
}

bool UnitScorer::is_superseded(InternedString unit, const UstrSet& superseding) const {
  return superseded_by(unit, superseding);
}

template <class Units>
bool UnitScorer::superseded_by(InternedString unit, const Units& superseding) const {
  if (superseding.empty()) return false;
  if (!own_exercises_scored(unit)) return false;
  // Every member is scored (and so cached) before the answer is known.
  bool all_reached = true;
  for (InternedString member : superseding) {
    auto score = unit_score(member);
    if (!score || !*score) continue;
    if (!(**score >= data_.options.supersede_threshold)) all_reached = false;
  }
  return all_reached;
}

bool UnitScorer::own_exercises_scored(InternedString unit) const {
  if (own_scored_memo_.contains(unit)) return true;
  // Every own valid exercise must have been scored above 0.0; all are scored (and cached).
  bool own_known = true;
  for (InternedString exercise : data_.all_valid_exercises(unit)) {
    auto score = score_exercise_cached(exercise);
    if (!score || !(*score > 0.0F)) own_known = false;
  }
  // Only a yes is kept: then every one of those exercises is cached, and invalidating any of
  // them, or a change to the blacklist, drops it.
  if (own_known) own_scored_memo_.insert_or_assign(unit, true);
  return own_known;
}

bool UnitScorer::counts_as_superseded(InternedString unit) const {
  // Most units have no superseding units at all; the view answers that without a memo.
  if (!data_.graph_view()->superseding(unit)) return false;
  if (const auto* cached = superseded_memo_.find(unit)) return *cached;
  CutScope scope(cut_);
  auto superseding = effective_superseding_units(unit);
  const bool result = superseding && is_superseded(unit, *superseding);
  remember(superseded_memo_, scope, unit, result);
  return result;
}

void UnitScorer::invalidate_cached_scores(InternedString unit) const {
  trials_ahead_.reset();
  effective_memo_.clear();
  superseded_memo_.clear();
  recorded_memo_.clear();
  reward_memo_.erase(unit);
  const bool had_exercise = exercise_cache_.erase(unit);
  const bool had_lesson = lesson_cache_.erase(unit);
  const bool had_course = course_cache_.erase(unit);

  const data::GraphViewRef graph = data_.graph_view();
  // The unit, its lesson and course, and a course's lessons may list other exercises now
  // (a change to the blacklist comes with an invalidation of the unit).
  own_scored_memo_.erase(unit);
  if (auto lesson = graph->exercise_lesson(unit)) {
    own_scored_memo_.erase(*lesson);
    if (auto course = graph->lesson_course(*lesson)) own_scored_memo_.erase(*course);
  }
  if (auto course = graph->lesson_course(unit)) own_scored_memo_.erase(*course);
  if (auto lessons = graph->course_lessons(unit)) {
    for (InternedString lesson : *lessons) own_scored_memo_.erase(lesson);
  }
  if (had_exercise) {
    auto lesson = graph->exercise_lesson(unit);
    if (lesson) {
      lesson_cache_.erase(*lesson);
      auto course = graph->lesson_course(*lesson);
      if (course) course_cache_.erase(*course);
    }
  }
  if (had_lesson) {
    auto exercises = graph->lesson_exercises(unit);
    if (exercises) {
      for (InternedString exercise : *exercises) {
        exercise_cache_.erase(exercise);
        own_scored_memo_.erase(exercise);
      }
    }
  }
  if (had_course) {
    auto lessons = graph->course_lessons(unit);
    if (lessons) {
      for (InternedString lesson : *lessons) {
        lesson_cache_.erase(lesson);
        auto exercises = graph->lesson_exercises(lesson);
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
