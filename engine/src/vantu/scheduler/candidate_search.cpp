/*
 * Finds the candidate exercises of one batch. gather_candidates picks where to start from the
 * batch filter (none, a study session's active filter, or a unit filter), and find_candidates
 * walks the unit graph depth first over a stack of (unit, depth) pairs, passing each lesson to
 * visit_lesson, which collects its exercises through get_lesson_candidates and make_candidate and
 * decides whether its dependents are pushed. A course stays open while a per-course count of its
 * lessons still to reach is above zero, and is closed, with its dependents pushed, once that count
 * is spent. Every group of units pushed is shuffled with the call's random source.
 */
#include "vantu/scheduler/candidate_search.hpp"

#include <algorithm>

namespace vantu::scheduler {

// A unit of unknown type counts as having no manifest; otherwise the course library is asked under
// the unit's type.
bool CandidateSearch::unit_has_manifest(InternedString unit) const {
  auto type = walk_.graph().unit_type(unit);
  if (!type) return false;
  return walk_.data().course_library.read()->has_manifest(unit, *type);
}

Result<bool, ChainedError> CandidateSearch::passes_metadata_filter(InternedString unit,
                                                                   const Filter& filter) const {
  // Without a filter every unit passes.
  if (!filter) return true;
  VANTU_LET(type, walk_.require_unit_type(unit));
  switch (type) {
    case UnitType::Course: {
      VANTU_LET(manifest, walk_.data().require_course_manifest(unit));
      return filter->apply_to_course(manifest.metadata);
    }
    case UnitType::Lesson: {
      InternedString course = walk_.graph().lesson_course(unit).value_or(InternedString());
      VANTU_LET(course_manifest, walk_.data().require_course_manifest(course));
      auto lesson_manifest = walk_.data().course_library.read()->get_lesson_manifest(unit);
      if (!lesson_manifest) return fail("missing manifest for lesson with ID " + unit.to_string());
      return filter->apply_to_lesson(course_manifest.metadata, lesson_manifest->metadata);
    }
    // Exercises have no metadata the filter can test, so they fall through to the failure below.
    case UnitType::Exercise:
      break;
  }
  return fail("cannot apply metadata filter to exercise with ID " + unit.to_string());
}

bool CandidateSearch::is_superseded(InternedString unit) const {
  return scorer_.counts_as_superseded(walk_, unit);
}

bool CandidateSearch::dependencies_satisfied(InternedString unit, std::uint64_t depth,
                                             const Filter& filter) const {
  const graph::GraphView& graph = walk_.graph();
  auto dependencies = graph.dependencies(unit);
  // A unit with no dependency list is satisfied.
  if (!dependencies) return true;
  // The passing score depends on the depth being walked, so one dependency can pass at one depth
  // and fail at another.
  const float passing = walk_.data().options.passing_score.compute_score(depth);
  for (InternedString dependency : *dependencies) {
    auto passes = passes_metadata_filter(dependency, filter);
    // A dependency that fails the metadata filter, or whose test errs, is left out instead of
    // blocking the unit.
    if (!passes || !*passes) continue;
    {
      // A dependency is ignored when it or its course is blacklisted; the enclosing block releases
      // the blacklist's read lock before the scorer is asked.
      const auto listed = walk_.data().blacklist.read();
      if (listed->blacklisted(dependency)) continue;
      InternedString course = graph.lesson_course(dependency).value_or(InternedString());
      if (listed->blacklisted(course)) continue;
    }
    if (is_superseded(dependency)) continue;
    auto score = scorer_.unit_score(walk_, dependency);
    // Dependencies with no score yet, or whose scoring fails, are ignored as well.
    if (!score || !*score) continue;
    // The negated >= makes a NaN score block the unit too; one failing dependency is enough.
    if (!(**score >= passing)) return false;
  }
  return true;
}

std::vector<InternedString> CandidateSearch::with_dependencies_satisfied(
    std::optional<graph::GraphView::Members> units, std::uint64_t depth,
    const Filter& filter) const {
  std::vector<InternedString> valid;
  // No member list gives an empty result.
  if (!units) return valid;
  for (InternedString unit : *units) {
    if (dependencies_satisfied(unit, depth, filter)) valid.push_back(unit);
  }
  return valid;
}

std::vector<InternedString> CandidateSearch::get_course_valid_starting_lessons(
    InternedString course, std::uint64_t depth, const Filter& filter) const {
  return with_dependencies_satisfied(walk_.graph().starting_lessons(course), depth, filter);
}

std::vector<InternedString> CandidateSearch::get_valid_dependents(InternedString unit,
                                                                  std::uint64_t depth,
                                                                  const Filter& filter) const {
  return with_dependencies_satisfied(walk_.graph().dependents(unit), depth, filter);
}

bool CandidateSearch::skip_lesson(InternedString lesson, const Filter& filter) const {
  if (walk_.data().unit_is_blacklisted(lesson)) return true;
  // A failing metadata test counts as passing here.
  auto passes = passes_metadata_filter(lesson, filter);
  if (passes && !*passes) return true;
  if (is_superseded(lesson)) return true;
  // A lesson is also skipped when its course is superseded, even if the lesson itself is not.
  InternedString course = walk_.graph().lesson_course(lesson).value_or(InternedString());
  return is_superseded(course);
}

Result<BatchCandidate, ChainedError> CandidateSearch::make_candidate(
    InternedString exercise, InternedString lesson, InternedString course, float depth,
    std::optional<std::pair<float, float>>& lesson_course_scores,
    const data::HandoutCounts& handouts) const {
  BatchCandidate c{.exercise_id = exercise, .lesson_id = lesson, .course_id = course};
  c.depth = depth;
  // The unit is one of the graph's exercises, so its type needs no look-up.
  VANTU_LET(entry, scorer_.exercise_entry(walk_, exercise));
  // The entry's first member is the trial count and its second the exercise score.
  c.exercise_score = entry.second;
  c.trial_count = entry.first;
  // The same for every exercise of the lesson: scoring an exercise changes neither.
  if (!lesson_course_scores) {
    VANTU_LET(lesson_score, scorer_.unit_score(walk_, lesson));
    VANTU_LET(course_score, scorer_.unit_score(walk_, course));
    // A unit with no score yet enters as 0.0; only the first exercise of a lesson pays for these
    // two look-ups.
    lesson_course_scores.emplace(lesson_score.value_or(0.0F), course_score.value_or(0.0F));
  }
  c.lesson_score = lesson_course_scores->first;
  c.course_score = lesson_course_scores->second;
  auto it = handouts.find(exercise);
  // An exercise never handed out counts 0.
  c.handout_count = it == handouts.end() ? 0 : it->second;
  return c;
}

Result<std::pair<std::vector<BatchCandidate>, float>, ChainedError>
CandidateSearch::get_lesson_candidates(InternedString lesson, std::uint64_t depth) const {
  std::vector<BatchCandidate> candidates;
  auto exercises = walk_.all_valid_exercises_in_lesson(lesson);
  // A lesson with no valid exercises gives no candidates and a mean of 0, which visit_lesson
  // treats as nothing found.
  if (exercises.empty()) return std::pair{std::move(candidates), 0.0F};
  InternedString course = walk_.require_lesson_course(lesson).value_or(InternedString());
  // Candidates sit one level below the lesson's walk depth: a lesson at depth 0 gives candidates
  // of depth 1.0.
  const float candidate_depth = static_cast<float>(depth + 1);
  float sum = 0.0F;
  std::optional<std::pair<float, float>> lesson_course_scores;
  // The hand-out counts' read lock is held for the whole loop and released when the lesson is
  // done.
  const auto handouts = walk_.data().handout_counts.read();
  candidates.reserve(exercises.size());
  for (InternedString exercise : exercises) {
    VANTU_LET(candidate, make_candidate(exercise, lesson, course, candidate_depth,
                                        lesson_course_scores, *handouts));
    sum += candidate.exercise_score;
    candidates.push_back(candidate);
  }
  // The list is non-empty here, since each exercise either adds a candidate or ends the call with
  // an error. Example: scores 2, 3 and 4 give a mean of 3.
  const float mean = sum / static_cast<float>(candidates.size());
  return std::pair{std::move(candidates), mean};
}

void CandidateSearch::push_shuffled(std::vector<InternedString> units, std::uint64_t depth,
                                    StartList& stack) const {
  // The stack pops from the back, so the last unit after the shuffle is walked first; the shuffle
  // varies which branch the walk takes.
  std::shuffle(units.begin(), units.end(), rng_);
  for (InternedString unit : units) stack.emplace_back(unit, depth);
}

CandidateSearch::StartList CandidateSearch::get_starting_points(const Filter& filter) const {
  const graph::GraphView& graph = walk_.graph();
  // In the sinks' set order, then in each replacement set's.
  const auto sinks = graph.dependency_sinks();
  std::vector<InternedString> units(sinks.begin(), sinks.end());
  // Each round keeps units with a manifest and replaces the others by their dependents; a unit
  // with neither drops out. Example: sinks A (no manifest, dependents B and C) and D give {B, C,
  // D}; if B and C have manifests, the next round has the same size and the loop ends.
  for (;;) {
    UstrSet next;
    for (InternedString unit : units) {
      if (unit_has_manifest(unit)) {
        next.insert(unit);
      } else if (auto dependents = graph.dependents(unit)) {
        next.insert(dependents->begin(), dependents->end());
      }
    }
    // Counts, not members, decide when the replacement has settled.
    if (next.size() == units.size()) break;
    units.assign(next.begin(), next.end());
  }

  StartList start;
  // A unit with any dependency that has a manifest is not a starting point; the others give their
  // valid starting lessons at depth 0, or themselves when they give none.
  for (InternedString unit : units) {
    auto dependencies = graph.dependencies(unit);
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
  // The shuffle makes the order of the first units popped random.
  std::shuffle(start.begin(), start.end(), rng_);
  return start;
}

Result<std::vector<BatchCandidate>, ChainedError> CandidateSearch::find_candidates(
    const StartList& start, const Filter& filter) const {
  StartList stack = start;  // the back is the top
  // visited marks lessons and closed courses; pending holds, per course, how many of its lessons
  // remain before it closes.
  UstrFlatMap<bool> visited;
  UstrFlatMap<std::uint64_t> pending;
  std::vector<BatchCandidate> candidates;
  const graph::GraphView& graph = walk_.graph();
  auto lesson_count = [&](InternedString course) -> std::uint64_t {
    auto lessons = graph.course_lessons(course);
    return lessons ? lessons->size() : 0;
  };

  while (!stack.empty()) {
    auto [unit, depth] = stack.back();
    stack.pop_back();
    // Lessons and closed courses are passed over; a course still open is handled again each time
    // it is popped.
    if (visited.contains(unit)) continue;
    auto type = graph.unit_type(unit);
    // Units unknown to the graph are dropped, and exercises match neither branch below.
    if (!type) continue;

    if (*type == UnitType::Lesson) {
      visited.insert_or_assign(unit, true);
      VANTU_LET(course, walk_.require_lesson_course(unit));
      // The count is set from the course's lesson list on first use; a course with 3 lessons is
      // pushed again one level deeper when its third lesson is reached, so it can close.
      auto [left, fresh] = pending.try_emplace(course, 0);
      if (fresh) *left = lesson_count(course);
      // A course whose lesson count is already 0 is not counted below zero.
      if (*left > 0 && --*left == 0) {
        stack.emplace_back(course, depth + 1);
      }
      // A false result ends the whole walk, keeping the candidates found so far.
      VANTU_LET(walk_on, visit_lesson(unit, depth, filter, stack, candidates));
      if (!walk_on) break;
    } else if (*type == UnitType::Course) {
      // Each time an open course is popped its valid starting lessons are pushed again; those
      // already visited are passed over when popped.
      push_shuffled(get_course_valid_starting_lessons(unit, depth, filter), depth + 1, stack);
      const bool blacklisted = walk_.data().unit_is_blacklisted(unit);
      // A failing metadata test counts as passing here.
      auto passes = passes_metadata_filter(unit, filter);
      const bool passes_filter = !passes || *passes;
      auto [left, fresh] = pending.try_emplace(unit, 0);
      if (fresh) *left = lesson_count(unit);
      // A course closes here when it is blacklisted, fails the filter, is superseded, or has no
      // lessons left to reach, as on the pop after its last lesson: it is marked visited and its
      // dependents are pushed a level deeper.
      if (blacklisted || !passes_filter || is_superseded(unit) || *left == 0) {
        visited.insert_or_assign(unit, true);
        push_shuffled(get_valid_dependents(unit, depth, filter), depth + 1, stack);
      }
      // Otherwise the course stays open until its last lesson pushes it again.
    }
  }
  return candidates;
}

Result<bool, ChainedError> CandidateSearch::visit_lesson(
    InternedString lesson, std::uint64_t depth, const Filter& filter, StartList& stack,
    std::vector<BatchCandidate>& candidates) const {
  // Dependents are computed before the skip test, since both paths can push them.
  auto dependents = get_valid_dependents(lesson, depth, filter);
  if (skip_lesson(lesson, filter)) {
    push_shuffled(std::move(dependents), depth + 1, stack);
    return true;
  }
  VANTU_LET(taken, get_lesson_candidates(lesson, depth));
  auto& [found, mean] = taken;
  candidates.insert(candidates.end(), found.begin(), found.end());
  // A lesson below the passing score holds its dependents back; only then is the limit tested.
  if (!found.empty() && walk_.data().options.passing_score.compute_score(depth) > mean) {
    return candidates.size() < 10 * walk_.data().options.batch_size;
  }
  push_shuffled(std::move(dependents), depth + 1, stack);
  return true;
}

Result<std::vector<BatchCandidate>, ChainedError> CandidateSearch::find_course_filter_candidates(
    const std::vector<InternedString>& courses) const {
  StartList stack;
  // Seeding visited with the listed courses keeps course units from being walked; only lessons
  // reach visit_lesson.
  UstrSet visited(courses.begin(), courses.end());
  const UstrSet listed(courses.begin(), courses.end());
  const graph::GraphView& graph = walk_.graph();
  for (InternedString course : courses) {
    auto lessons = graph.starting_lessons(course);
    if (!lessons) continue;
    for (InternedString lesson : *lessons) stack.emplace_back(lesson, 0);
  }
  std::vector<BatchCandidate> candidates;
  // This walk applies no metadata filter.
  const Filter no_filter;

  while (!stack.empty()) {
    auto [unit, depth] = stack.back();
    stack.pop_back();
    // insert reports whether the unit is new, so each unit is handled at most once, including
    // lessons of other courses, which are then dropped.
    if (!visited.insert(unit).second) continue;
    // Only lessons of the listed courses go on.
    if (graph.unit_type(unit) != UnitType::Lesson) continue;
    InternedString course = graph.lesson_course(unit).value_or(InternedString());
    // A dependent in an unlisted course ends its branch: it is neither collected nor walked
    // further.
    if (!listed.contains(course)) continue;

    VANTU_LET(walk_on, visit_lesson(unit, depth, no_filter, stack, candidates));
    if (!walk_on) break;
  }
  return candidates;
}

Result<std::vector<BatchCandidate>, ChainedError> CandidateSearch::review_list_candidates() const {
  // A failure reading the review list becomes a chained error and ends the call.
  VANTU_LET(entries, walk_.data().review_list.read()->get_review_list_entries().map_error(
                         into_chained<error::ReviewListError>));
  std::vector<BatchCandidate> candidates;
  for (InternedString entry : entries) {
    VANTU_LET(type, walk_.require_unit_type(entry));
    switch (type) {
      case UnitType::Course: {
        // A listed course is walked as a course filter of its own.
        VANTU_LET(found, find_course_filter_candidates({entry}));
        candidates.insert(candidates.end(), found.begin(), found.end());
        break;
      }
      case UnitType::Lesson: {
        // A listed lesson gives all its candidates at depth 0, with no passing-score test and no
        // walk to its dependents.
        VANTU_LET(found, get_lesson_candidates(entry, 0));
        candidates.insert(candidates.end(), found.first.begin(), found.first.end());
        break;
      }
      case UnitType::Exercise: {
        InternedString lesson = walk_.graph().exercise_lesson(entry).value_or(InternedString());
        InternedString course = walk_.require_lesson_course(lesson).value_or(InternedString());
        std::optional<std::pair<float, float>> lesson_course_scores;
        // A listed exercise becomes one candidate with fresh lesson and course scores; the
        // hand-out counts' read lock lasts only for this candidate.
        VANTU_LET(candidate, make_candidate(entry, lesson, course, 0.0F, lesson_course_scores,
                                            *walk_.data().handout_counts.read()));
        candidates.push_back(candidate);
        break;
      }
    }
  }
  return candidates;
}

Result<std::vector<BatchCandidate>, ChainedError> CandidateSearch::gather_unit_filter_candidates(
    const UnitFilter& filter) const {
  const Filter no_filter;
  if (auto* f = std::get_if<UnitFilter::CourseFilter>(&filter.value)) {
    return find_course_filter_candidates(f->course_ids);
  }
  if (auto* f = std::get_if<UnitFilter::LessonFilter>(&filter.value)) {
    std::vector<BatchCandidate> candidates;
    // A lesson filter takes every listed lesson's candidates at depth 0, with no walk beyond them
    // and no candidate limit.
    for (InternedString lesson : f->lesson_ids) {
      VANTU_LET(found, get_lesson_candidates(lesson, 0));
      candidates.insert(candidates.end(), found.first.begin(), found.first.end());
    }
    return candidates;
  }
  if (auto* f = std::get_if<UnitFilter::MetadataFilter>(&filter.value)) {
    // The metadata filter both limits the starting points and is applied throughout the walk.
    const Filter metadata = f->filter;
    return find_candidates(get_starting_points(metadata), metadata);
  }
  if (std::holds_alternative<UnitFilter::ReviewListFilter>(filter.value)) {
    return review_list_candidates();
  }
  if (auto* f = std::get_if<UnitFilter::Dependents>(&filter.value)) {
    StartList start;
    // The listed units themselves start the walk, unfiltered, at depth 0.
    for (InternedString unit : f->unit_ids) start.emplace_back(unit, 0);
    return find_candidates(start, no_filter);
  }
  const auto& f = std::get<UnitFilter::Dependencies>(filter.value);
  StartList start;
  for (InternedString unit : f.unit_ids) {
    // The walk starts from the units found f.depth levels below each listed unit, all at depth 0
    // again.
    for (InternedString below : walk_.get_dependencies_at_depth(unit, f.depth)) {
      start.emplace_back(below, 0);
    }
  }
  return find_candidates(start, no_filter);
}

Result<std::vector<BatchCandidate>, ChainedError> CandidateSearch::gather_candidates(
    const std::optional<BatchFilter>& filter) const {
  // No filter walks the whole graph from its starting points.
  if (!filter) return find_candidates(get_starting_points(std::nullopt), std::nullopt);
  if (auto* session = std::get_if<StudySessionData>(&*filter)) {
    // The clock picks the session's active part; when that gives no unit filter, the batch falls
    // back to the unfiltered walk.
    VANTU_LET(unit_filter, walk_.data().get_session_filter(*session, clock_()));
    if (!unit_filter) return gather_candidates(std::nullopt);
    return gather_unit_filter_candidates(*unit_filter);
  }
  return gather_unit_filter_candidates(std::get<UnitFilter>(*filter));
}

}  // namespace vantu::scheduler
