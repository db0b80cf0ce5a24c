/*
 * Answers the scheduler's small questions about units by reading the shared components, each under
 * its own lock, and reading the graph through a view. A ViewPin made at the start of an operation
 * stores one graph view in the PinnedView that all copies of this SchedulerData share. Until that
 * pin is destroyed, graph_view hands every later question the same view and takes no lock; a pin
 * made while another is live changes nothing. The require_ helpers turn a missing answer into a
 * ChainedError, and the exercise helpers filter the graph's members through the blacklist.
 */
#include "vantu/scheduler/data.hpp"

#include <utility>

namespace vantu::scheduler::data {

namespace vf = vantu::data::filter;

GraphViewRef SchedulerData::graph_view() const {
  // A pinned view is borrowed without a count; the ViewPin that set it keeps it alive.
  if (pinned_view->view) return GraphViewRef(pinned_view->view.get());
  // A fresh view is owned by the returned value, so it stays valid after the read of unit_graph
  // ends.
  return GraphViewRef(unit_graph.read()->view());
}

// owner_ is declared after pinned_, so it can read pinned_ here; it is true only for the first
// pin, while no view is pinned.
SchedulerData::ViewPin::ViewPin(const SchedulerData& data)
    : pinned_(data.pinned_view.get()), owner_(pinned_->view == nullptr) {
  if (owner_) pinned_->view = data.unit_graph.read()->view();
}

SchedulerData::ViewPin::~ViewPin() {
  // Only the pin that set the view clears it, so an inner pin's end leaves the outer operation's
  // view in place.
  if (owner_) pinned_->view.reset();
}

// Walks depth first with an explicit stack, and each path stops after `depth` steps. Example,
// depth 2 with A→B, B→C and B→D: A (0) queues B (1), and B queues C and D (2), which are kept.
// With depth 0 the result is the unit itself. A unit met by two paths is kept twice.
std::vector<InternedString> SchedulerData::get_dependencies_at_depth(InternedString unit,
                                                                     std::uint64_t depth) const {
  const GraphViewRef graph = graph_view();
  std::vector<std::pair<InternedString, std::uint64_t>> stack{{unit, 0}};
  std::vector<InternedString> reached;
  while (!stack.empty()) {
    auto [u, d] = stack.back();
    stack.pop_back();
    if (d == depth) {
      reached.push_back(u);
      continue;
    }
    auto dependencies = graph->dependencies(u);
    // The chain ends before `depth`, so its last unit stands in for the missing deeper ones.
    if (!dependencies || dependencies->empty()) {
      reached.push_back(u);
      continue;
    }
    for (InternedString dependency : *dependencies) stack.emplace_back(dependency, d + 1);
  }
  std::vector<InternedString> known;
  // Drops IDs the graph cannot type, such as dependencies that name no known unit.
  for (InternedString u : reached) {
    if (graph->unit_type(u)) known.push_back(u);
  }
  return known;
}

Result<vf::SavedFilter, ChainedError> SchedulerData::get_saved_filter(
    const std::string& filter_id) const {
  auto saved = filter_manager.read()->get_filter(filter_id);
  // A missing filter is an error that names the ID, not an empty result.
  if (!saved) return fail("no saved filter with ID " + filter_id + " exists");
  return std::move(*saved);
}

Result<std::optional<vf::UnitFilter>, ChainedError> SchedulerData::get_session_filter(
    const vf::StudySessionData& session, std::chrono::system_clock::time_point time) const {
  vf::SessionPart part = session.get_part(time);
  if (auto* p = std::get_if<vf::SessionPart::UnitFilter>(&part.value)) {
    // The filter is moved out of the local copy `part`, so the session is not changed.
    return std::optional<vf::UnitFilter>(std::move(p->filter));
  }
  if (auto* p = std::get_if<vf::SessionPart::SavedFilter>(&part.value)) {
    auto saved = get_saved_filter(p->filter_id);
    if (!saved) return unexpected(std::move(saved.error()));
    return std::optional<vf::UnitFilter>(std::move(saved->filter));
  }
  // A part of any other kind means no filter, which is not an error.
  return std::optional<vf::UnitFilter>();
}

std::vector<InternedString> SchedulerData::all_valid_exercises_in_lesson(
    InternedString lesson) const {
  // One hold of the blacklist's lock for the lesson: a lesson has many exercises.
  const auto listed = blacklist.read();
  // A single held read of the blacklist serves the lesson test, the course test and every exercise
  // test below.
  if (listed->blacklisted(lesson)) return {};
  const GraphViewRef graph = graph_view();
  InternedString course = graph->lesson_course(lesson).value_or(InternedString());
  // A blacklisted course hides every one of its lessons.
  if (listed->blacklisted(course)) return {};
  auto exercises = graph->lesson_exercises(lesson);
  std::vector<InternedString> valid;
  if (!exercises) return valid;
  // The exercise count is an upper bound on the kept list.
  valid.reserve(exercises->size());
  for (InternedString exercise : *exercises) {
    if (!listed->blacklisted(exercise)) valid.push_back(exercise);
  }
  return valid;
}

std::vector<InternedString> SchedulerData::all_valid_exercises(InternedString unit) const {
  const GraphViewRef graph = graph_view();
  auto type = graph->unit_type(unit);
  // A unit the graph cannot type gives nothing, not an error.
  if (!type) return {};
  switch (*type) {
    case vantu::data::UnitType::Exercise:
      if (unit_is_blacklisted(unit)) return {};
      return {unit};
    case vantu::data::UnitType::Lesson:
      // The lesson helper itself tests both the lesson and its course.
      return all_valid_exercises_in_lesson(unit);
    case vantu::data::UnitType::Course: {
      // The course is tested here, and the lesson helper tests it once more for each lesson.
      if (unit_is_blacklisted(unit)) return {};
      auto lessons = graph->course_lessons(unit);
      std::vector<InternedString> valid;
      if (!lessons) return valid;
      for (InternedString lesson : *lessons) {
        auto in_lesson = all_valid_exercises_in_lesson(lesson);
        valid.insert(valid.end(), in_lesson.begin(), in_lesson.end());
      }
      return valid;
    }
  }
  return {};
}

bool SchedulerData::unit_is_blacklisted(InternedString unit) const {
  return blacklist.read()->blacklisted(unit);
}

Result<InternedString, ChainedError> SchedulerData::require_lesson_course(
    InternedString lesson) const {
  auto course = graph_view()->lesson_course(lesson);
  // The require_ helpers differ from the graph lookups only in that absence becomes an error
  // naming the ID.
  if (!course) return fail("missing course ID for lesson with ID " + lesson.to_string());
  return *course;
}

Result<vantu::data::UnitType, ChainedError> SchedulerData::require_unit_type(
    InternedString unit) const {
  auto type = graph_view()->unit_type(unit);
  if (!type) return fail("missing unit type for unit with ID " + unit.to_string());
  return *type;
}

Result<vantu::data::CourseManifest, ChainedError> SchedulerData::require_course_manifest(
    InternedString course) const {
  auto manifest = course_library.read()->get_course_manifest(course);
  if (!manifest) return fail("missing manifest for course with ID " + course.to_string());
  return std::move(*manifest);
}

}  // namespace vantu::scheduler::data
