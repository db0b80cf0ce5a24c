#include "vantu/scheduler.hpp"

#include <algorithm>

namespace vantu::scheduler {

using vantu::data::UnitType;
namespace vf = vantu::data::filter;
using error::ExerciseSchedulerError;

namespace {

std::mt19937_64 make_generator(const std::optional<std::uint64_t>& seed) {
  if (seed) return std::mt19937_64(*seed);
  std::random_device device;
  std::seed_seq sequence{device(), device(), device(), device()};
  return std::mt19937_64(sequence);
}

using Clock = std::function<std::chrono::system_clock::time_point()>;

Clock or_system_clock(Clock clock) {
  if (clock) return clock;
  return [] { return std::chrono::system_clock::now(); };
}

UnixClock unix_clock(const Clock& clock) {
  return [clock] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count());
  };
}

}  // namespace

DepthFirstScheduler::DepthFirstScheduler(data::SchedulerData data, SchedulerSeams seams)
    : data_(data),
      unit_scorer_(data, data.options, seams.clock ? unix_clock(seams.clock) : UnixClock(unix_now)),
      reward_propagator_(data),
      rng_(std::make_shared<std::mt19937_64>(make_generator(seams.seed))),
      batch_selector_(data, rng_),
      clock_(or_system_clock(std::move(seams.clock))) {}

// ---- Tests used by the walk ----

bool DepthFirstScheduler::unit_has_manifest(InternedString unit) const {
  auto type = data_.graph_view()->unit_type(unit);
  if (!type) return false;
  return data_.course_library.read()->has_manifest(unit, *type);
}

Result<bool, ChainedError> DepthFirstScheduler::passes_metadata_filter(InternedString unit,
                                                                       const Filter& filter) const {
  if (!filter) return true;
  auto type = data_.require_unit_type(unit);
  if (!type) return unexpected(std::move(type.error()));
  switch (*type) {
    case UnitType::Course: {
      auto manifest = data_.require_course_manifest(unit);
      if (!manifest) return unexpected(std::move(manifest.error()));
      return filter->apply_to_course(manifest->metadata);
    }
    case UnitType::Lesson: {
      InternedString course = data_.graph_view()->lesson_course(unit).value_or(InternedString());
      auto course_manifest = data_.require_course_manifest(course);
      if (!course_manifest) return unexpected(std::move(course_manifest.error()));
      auto lesson_manifest = data_.course_library.read()->get_lesson_manifest(unit);
      if (!lesson_manifest) return fail("missing manifest for lesson with ID " + unit.to_string());
      return filter->apply_to_lesson(course_manifest->metadata, lesson_manifest->metadata);
    }
    case UnitType::Exercise:
      break;
  }
  return fail("cannot apply metadata filter to exercise with ID " + unit.to_string());
}

bool DepthFirstScheduler::is_superseded(InternedString unit) const {
  return unit_scorer_.counts_as_superseded(unit);
}

bool DepthFirstScheduler::dependencies_satisfied(InternedString unit, std::uint64_t depth,
                                                 const Filter& filter) const {
  const data::GraphViewRef graph = data_.graph_view();
  auto dependencies = graph->dependencies(unit);
  if (!dependencies) return true;
  const float passing = data_.options.passing_score.compute_score(depth);
  for (InternedString dependency : *dependencies) {
    auto passes = passes_metadata_filter(dependency, filter);
    if (!passes || !*passes) continue;
    {
      const auto listed = data_.blacklist.read();
      if (listed->blacklisted(dependency)) continue;
      InternedString course = graph->lesson_course(dependency).value_or(InternedString());
      if (listed->blacklisted(course)) continue;
    }
    if (is_superseded(dependency)) continue;
    auto score = unit_scorer_.unit_score(dependency);
    if (!score || !*score) continue;
    if (!(**score >= passing)) return false;
  }
  return true;
}

std::vector<InternedString> DepthFirstScheduler::get_course_valid_starting_lessons(
    InternedString course, std::uint64_t depth, const Filter& filter) const {
  const data::GraphViewRef graph = data_.graph_view();
  auto lessons = graph->starting_lessons(course);
  std::vector<InternedString> valid;
  if (!lessons) return valid;
  for (InternedString lesson : *lessons) {
    if (dependencies_satisfied(lesson, depth, filter)) valid.push_back(lesson);
  }
  return valid;
}

std::vector<InternedString> DepthFirstScheduler::get_valid_dependents(InternedString unit,
                                                                      std::uint64_t depth,
                                                                      const Filter& filter) const {
  const data::GraphViewRef graph = data_.graph_view();
  auto dependents = graph->dependents(unit);
  std::vector<InternedString> valid;
  if (!dependents) return valid;
  for (InternedString dependent : *dependents) {
    if (dependencies_satisfied(dependent, depth, filter)) valid.push_back(dependent);
  }
  return valid;
}

bool DepthFirstScheduler::skip_lesson(InternedString lesson, const Filter& filter) const {
  if (data_.unit_is_blacklisted(lesson)) return true;
  // A failing metadata test counts as passing here.
  auto passes = passes_metadata_filter(lesson, filter);
  if (passes && !*passes) return true;
  if (is_superseded(lesson)) return true;
  InternedString course = data_.graph_view()->lesson_course(lesson).value_or(InternedString());
  return is_superseded(course);
}

// ---- Candidates ----

Result<BatchCandidate, ChainedError> DepthFirstScheduler::make_candidate(
    InternedString exercise, InternedString lesson, InternedString course, float depth,
    std::optional<std::pair<float, float>>& lesson_course_scores,
    const data::HandoutCounts& handouts) const {
  BatchCandidate c{.exercise_id = exercise, .lesson_id = lesson, .course_id = course};
  c.depth = depth;
  // The unit is one of the graph's exercises, so its type needs no look-up.
  auto entry = unit_scorer_.exercise_entry(exercise);
  if (!entry) return unexpected(std::move(entry.error()));
  c.exercise_score = entry->second;
  c.trial_count = entry->first;
  // The same for every exercise of the lesson: scoring an exercise changes neither.
  if (!lesson_course_scores) {
    auto lesson_score = unit_scorer_.unit_score(lesson);
    if (!lesson_score) return unexpected(std::move(lesson_score.error()));
    auto course_score = unit_scorer_.unit_score(course);
    if (!course_score) return unexpected(std::move(course_score.error()));
    lesson_course_scores.emplace(lesson_score->value_or(0.0F), course_score->value_or(0.0F));
  }
  c.lesson_score = lesson_course_scores->first;
  c.course_score = lesson_course_scores->second;
  auto it = handouts.find(exercise);
  c.handout_count = it == handouts.end() ? 0 : it->second;
  return c;
}

Result<std::pair<std::vector<BatchCandidate>, float>, ChainedError>
DepthFirstScheduler::get_lesson_candidates(InternedString lesson, std::uint64_t depth) const {
  std::vector<BatchCandidate> candidates;
  auto exercises = data_.all_valid_exercises_in_lesson(lesson);
  if (exercises.empty()) return std::pair{std::move(candidates), 0.0F};
  InternedString course = data_.require_lesson_course(lesson).value_or(InternedString());
  const float candidate_depth = static_cast<float>(depth + 1);
  float sum = 0.0F;
  std::optional<std::pair<float, float>> lesson_course_scores;
  const auto handouts = data_.handout_counts.read();
  candidates.reserve(exercises.size());
  for (InternedString exercise : exercises) {
    auto candidate =
        make_candidate(exercise, lesson, course, candidate_depth, lesson_course_scores, *handouts);
    if (!candidate) return unexpected(std::move(candidate.error()));
    sum += candidate->exercise_score;
    candidates.push_back(*candidate);
  }
  const float mean = sum / static_cast<float>(candidates.size());
  return std::pair{std::move(candidates), mean};
}

void DepthFirstScheduler::push_shuffled(std::vector<InternedString> units, std::uint64_t depth,
                                        StartList& stack) const {
  std::shuffle(units.begin(), units.end(), *rng_);
  for (InternedString unit : units) stack.emplace_back(unit, depth);
}

DepthFirstScheduler::StartList DepthFirstScheduler::get_starting_points(
    const Filter& filter) const {
  UstrSet units = data_.unit_graph.read()->get_dependency_sinks();
  const data::GraphViewRef graph = data_.graph_view();
  for (;;) {
    UstrSet next;
    for (InternedString unit : units) {
      if (unit_has_manifest(unit)) {
        next.insert(unit);
      } else if (auto dependents = graph->dependents(unit)) {
        next.insert(dependents->begin(), dependents->end());
      }
    }
    // Counts, not members, decide when the replacement has settled.
    if (next.size() == units.size()) break;
    units = std::move(next);
  }

  StartList start;
  for (InternedString unit : units) {
    auto dependencies = graph->dependencies(unit);
    bool has_known_dependency = false;
    if (dependencies) {
      for (InternedString dependency : *dependencies) {
        if (unit_has_manifest(dependency)) {
          has_known_dependency = true;
          break;
        }
      }
    }
    if (has_known_dependency) continue;
    auto lessons = get_course_valid_starting_lessons(unit, 0, filter);
    if (lessons.empty()) {
      start.emplace_back(unit, 0);
    } else {
      for (InternedString lesson : lessons) start.emplace_back(lesson, 0);
    }
  }
  std::shuffle(start.begin(), start.end(), *rng_);
  return start;
}

Result<std::vector<BatchCandidate>, ChainedError> DepthFirstScheduler::find_candidates(
    const StartList& start, const Filter& filter) const {
  StartList stack = start;  // the back is the top
  UstrFlatMap<bool> visited;
  UstrFlatMap<std::uint64_t> pending;
  std::vector<BatchCandidate> candidates;
  const std::uint64_t limit = 10 * data_.options.batch_size;
  const data::GraphViewRef graph = data_.graph_view();
  auto lesson_count = [&](InternedString course) -> std::uint64_t {
    auto lessons = graph->course_lessons(course);
    return lessons ? lessons->size() : 0;
  };

  while (!stack.empty()) {
    auto [unit, depth] = stack.back();
    stack.pop_back();
    if (visited.contains(unit)) continue;
    auto type = graph->unit_type(unit);
    if (!type) continue;

    if (*type == UnitType::Lesson) {
      visited.insert_or_assign(unit, true);
      auto course = data_.require_lesson_course(unit);
      if (!course) return unexpected(std::move(course.error()));
      auto [left, fresh] = pending.try_emplace(*course, 0);
      if (fresh) *left = lesson_count(*course);
      // A course whose lesson count is already 0 is not counted below zero.
      if (*left > 0 && --*left == 0) {
        stack.emplace_back(*course, depth + 1);
      }
      auto dependents = get_valid_dependents(unit, depth, filter);
      if (skip_lesson(unit, filter)) {
        push_shuffled(std::move(dependents), depth + 1, stack);
        continue;
      }
      auto outcome = take_lesson_candidates(unit, depth, limit, candidates);
      if (!outcome) return unexpected(std::move(outcome.error()));
      if (*outcome == LessonOutcome::StopWalk) break;
      if (*outcome == LessonOutcome::GoOn) push_shuffled(std::move(dependents), depth + 1, stack);
    } else if (*type == UnitType::Course) {
      push_shuffled(get_course_valid_starting_lessons(unit, depth, filter), depth + 1, stack);
      const bool blacklisted = data_.unit_is_blacklisted(unit);
      // A failing metadata test counts as passing here.
      auto passes = passes_metadata_filter(unit, filter);
      const bool passes_filter = !passes || *passes;
      auto [left, fresh] = pending.try_emplace(unit, 0);
      if (fresh) *left = lesson_count(unit);
      if (blacklisted || !passes_filter || is_superseded(unit) || *left == 0) {
        visited.insert_or_assign(unit, true);
        push_shuffled(get_valid_dependents(unit, depth, filter), depth + 1, stack);
      }
      // Otherwise the course stays open until its last lesson pushes it again.
    }
  }
  return candidates;
}

Result<DepthFirstScheduler::LessonOutcome, ChainedError>
DepthFirstScheduler::take_lesson_candidates(InternedString lesson, std::uint64_t depth,
                                            std::uint64_t limit,
                                            std::vector<BatchCandidate>& candidates) const {
  auto taken = get_lesson_candidates(lesson, depth);
  if (!taken) return unexpected(std::move(taken.error()));
  auto& [found, mean] = *taken;
  candidates.insert(candidates.end(), found.begin(), found.end());
  // A lesson below the passing score holds its dependents back; only then is the limit tested.
  if (!found.empty() && data_.options.passing_score.compute_score(depth) > mean) {
    return candidates.size() >= limit ? LessonOutcome::StopWalk : LessonOutcome::HoldBack;
  }
  return LessonOutcome::GoOn;
}

Result<std::vector<BatchCandidate>, ChainedError>
DepthFirstScheduler::find_course_filter_candidates(
    const std::vector<InternedString>& courses) const {
  StartList stack;
  UstrSet visited(courses.begin(), courses.end());
  const UstrSet listed(courses.begin(), courses.end());
  const data::GraphViewRef graph = data_.graph_view();
  for (InternedString course : courses) {
    auto lessons = graph->starting_lessons(course);
    if (!lessons) continue;
    for (InternedString lesson : *lessons) stack.emplace_back(lesson, 0);
  }
  std::vector<BatchCandidate> candidates;
  const std::uint64_t limit = 10 * data_.options.batch_size;
  const Filter no_filter;

  while (!stack.empty()) {
    auto [unit, depth] = stack.back();
    stack.pop_back();
    if (!visited.insert(unit).second) continue;
    // Only lessons of the listed courses go on.
    if (graph->unit_type(unit) != UnitType::Lesson) continue;
    InternedString course = graph->lesson_course(unit).value_or(InternedString());
    if (!listed.contains(course)) continue;

    auto dependents = get_valid_dependents(unit, depth, no_filter);
    if (skip_lesson(unit, no_filter)) {
      push_shuffled(std::move(dependents), depth + 1, stack);
      continue;
    }
    auto outcome = take_lesson_candidates(unit, depth, limit, candidates);
    if (!outcome) return unexpected(std::move(outcome.error()));
    if (*outcome == LessonOutcome::StopWalk) break;
    if (*outcome == LessonOutcome::GoOn) push_shuffled(std::move(dependents), depth + 1, stack);
  }
  return candidates;
}

Result<std::vector<BatchCandidate>, ChainedError> DepthFirstScheduler::review_list_candidates()
    const {
  auto entries = data_.review_list.read()->get_review_list_entries();
  if (!entries) return unexpected(into_chained(std::move(entries.error())));
  std::vector<BatchCandidate> candidates;
  for (InternedString entry : *entries) {
    auto type = data_.require_unit_type(entry);
    if (!type) return unexpected(std::move(type.error()));
    switch (*type) {
      case UnitType::Course: {
        auto found = find_course_filter_candidates({entry});
        if (!found) return unexpected(std::move(found.error()));
        candidates.insert(candidates.end(), found->begin(), found->end());
        break;
      }
      case UnitType::Lesson: {
        auto found = get_lesson_candidates(entry, 0);
        if (!found) return unexpected(std::move(found.error()));
        candidates.insert(candidates.end(), found->first.begin(), found->first.end());
        break;
      }
      case UnitType::Exercise: {
        InternedString lesson =
            data_.graph_view()->exercise_lesson(entry).value_or(InternedString());
        InternedString course = data_.require_lesson_course(lesson).value_or(InternedString());
        std::optional<std::pair<float, float>> lesson_course_scores;
        auto candidate = make_candidate(entry, lesson, course, 0.0F, lesson_course_scores,
                                        *data_.handout_counts.read());
        if (!candidate) return unexpected(std::move(candidate.error()));
        candidates.push_back(*candidate);
        break;
      }
    }
  }
  return candidates;
}

Result<std::vector<BatchCandidate>, ChainedError>
DepthFirstScheduler::gather_unit_filter_candidates(const vf::UnitFilter& filter) const {
  const Filter no_filter;
  if (auto* f = std::get_if<vf::UnitFilter::CourseFilter>(&filter.value)) {
    return find_course_filter_candidates(f->course_ids);
  }
  if (auto* f = std::get_if<vf::UnitFilter::LessonFilter>(&filter.value)) {
    std::vector<BatchCandidate> candidates;
    for (InternedString lesson : f->lesson_ids) {
      auto found = get_lesson_candidates(lesson, 0);
      if (!found) return unexpected(std::move(found.error()));
      candidates.insert(candidates.end(), found->first.begin(), found->first.end());
    }
    return candidates;
  }
  if (auto* f = std::get_if<vf::UnitFilter::MetadataFilter>(&filter.value)) {
    const Filter metadata = f->filter;
    return find_candidates(get_starting_points(metadata), metadata);
  }
  if (std::holds_alternative<vf::UnitFilter::ReviewListFilter>(filter.value)) {
    return review_list_candidates();
  }
  if (auto* f = std::get_if<vf::UnitFilter::Dependents>(&filter.value)) {
    StartList start;
    for (InternedString unit : f->unit_ids) start.emplace_back(unit, 0);
    return find_candidates(start, no_filter);
  }
  const auto& f = std::get<vf::UnitFilter::Dependencies>(filter.value);
  StartList start;
  for (InternedString unit : f.unit_ids) {
    for (InternedString below : data_.get_dependencies_at_depth(unit, f.depth)) {
      start.emplace_back(below, 0);
    }
  }
  return find_candidates(start, no_filter);
}

Result<std::vector<BatchCandidate>, ChainedError> DepthFirstScheduler::gather_candidates(
    const std::optional<BatchFilter>& filter) const {
  if (!filter) return find_candidates(get_starting_points(std::nullopt), std::nullopt);
  if (auto* session = std::get_if<vf::StudySessionData>(&*filter)) {
    auto unit_filter = data_.get_session_filter(*session, clock_());
    if (!unit_filter) return unexpected(std::move(unit_filter.error()));
    if (!*unit_filter) return gather_candidates(std::nullopt);
    return gather_unit_filter_candidates(**unit_filter);
  }
  return gather_unit_filter_candidates(std::get<vf::UnitFilter>(*filter));
}

// ---- The interface ----

namespace {

// Ends the scorer's read-ahead with the call that began it, however it returns.
class ReadAheadScope {
 public:
  explicit ReadAheadScope(const unit_scorer::UnitScorer& scorer) : scorer_(scorer) {}
  ~ReadAheadScope() { scorer_.drop_trials_read_ahead(); }
  ReadAheadScope(const ReadAheadScope&) = delete;
  ReadAheadScope& operator=(const ReadAheadScope&) = delete;

 private:
  const unit_scorer::UnitScorer& scorer_;
};

}  // namespace

Result<std::vector<vantu::data::ExerciseManifest>, ExerciseSchedulerError>
DepthFirstScheduler::get_exercise_batch(const std::optional<BatchFilter>& filter) const {
  const data::SchedulerData::ViewPin pin(data_);
  const ReadAheadScope read_ahead(unit_scorer_);
  auto candidates = gather_candidates(filter);
  if (!candidates) {
    return unexpected(ExerciseSchedulerError::GetExerciseBatch(std::move(candidates.error())));
  }
  auto manifests = batch_selector_.select_batch(*candidates);
  if (!manifests) {
    return unexpected(ExerciseSchedulerError::GetExerciseBatch(std::move(manifests.error())));
  }
  // Counted only once the whole batch is built.
  for (const auto& manifest : *manifests) {
    auto counts = data_.handout_counts.write();
    ++(*counts)[manifest.id];
  }
  return std::move(*manifests);
}

Result<void, ExerciseSchedulerError> DepthFirstScheduler::score_exercise(
    InternedString exercise, vantu::data::MasteryScore score, std::int64_t timestamp) const {
  const data::SchedulerData::ViewPin pin(data_);
  const ReadAheadScope read_ahead(unit_scorer_);
  {
    auto stats = data_.practice_stats.write();
    auto recorded = stats->record_exercise_score(exercise, score, timestamp);
    if (!recorded) {
      return unexpected(
          ExerciseSchedulerError::ScoreExercise(into_chained(std::move(recorded.error()))));
    }
  }
  unit_scorer_.invalidate_cached_scores(exercise);

  for (const auto& [unit, entry] :
       reward_propagator_.propagate_rewards(exercise, score, timestamp)) {
    // Units without a score, or never practised, get no reward.
    auto unit_score = unit_scorer_.unit_score(unit);
    if (!unit_score || !*unit_score || **unit_score == 0.0F) continue;
    bool written = false;
    {
      auto rewards = data_.practice_rewards.write();
      auto recorded = rewards->record_unit_reward(unit, entry);
      if (!recorded) {
        return unexpected(
            ExerciseSchedulerError::ScoreExercise(into_chained(std::move(recorded.error()))));
      }
      written = *recorded;
    }
    if (written) unit_scorer_.invalidate_cached_scores(unit);
  }
  return {};
}

Result<std::optional<float>, ExerciseSchedulerError> DepthFirstScheduler::get_unit_score(
    InternedString unit) const {
  const data::SchedulerData::ViewPin pin(data_);
  const ReadAheadScope read_ahead(unit_scorer_);
  auto score = unit_scorer_.unit_score(unit);
  if (!score) {
    return unexpected(ExerciseSchedulerError::GetUnitScore(unit, std::move(score.error())));
  }
  return *score;
}

}  // namespace vantu::scheduler
