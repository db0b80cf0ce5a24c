/*
 * Answers the walk's graph and blacklist questions: which units lie a given number of dependency
 * steps below a unit, which exercises of a unit are not blacklisted, and a lesson's course or a
 * unit's type, failing when the graph lacks them. Every answer reads the view pinned at
 * construction, so one call sees one graph throughout.
 */
#include "vantu/scheduler/walk.hpp"

#include <utility>

namespace vantu::scheduler {

Walk::Walk(const data::SchedulerData& data) : data_(data), view_(data.unit_graph.read()->view()) {}

std::vector<InternedString> Walk::get_dependencies_at_depth(InternedString unit,
                                                            std::uint64_t depth) const {
  // Depth-first over (unit, steps taken). With A depending on B and B on C, depth 2 from A gives
  // C, and so does depth 5, since the chain ends at C; a diamond yields its bottom unit twice.
  std::vector<std::pair<InternedString, std::uint64_t>> stack{{unit, 0}};
  std::vector<InternedString> reached;
  while (!stack.empty()) {
    auto [u, d] = stack.back();
    stack.pop_back();
    if (d == depth) {
      reached.push_back(u);
      continue;
    }
    auto dependencies = view_->dependencies(u);
    // A unit with no dependencies ends its chain early and stands in for the deeper units.
    if (!dependencies || dependencies->empty()) {
      reached.push_back(u);
      continue;
    }
    for (InternedString dependency : *dependencies) stack.emplace_back(dependency, d + 1);
  }
  // Units the graph has no type for are dropped here, the start unit included at depth 0.
  std::vector<InternedString> known;
  for (InternedString u : reached) {
    if (view_->unit_type(u)) known.push_back(u);
  }
  return known;
}

std::vector<InternedString> Walk::all_valid_exercises_in_lesson(InternedString lesson) const {
  // One hold of the blacklist's lock for the lesson: a lesson has many exercises.
  const auto listed = data_.blacklist.read();
  if (listed->blacklisted(lesson)) return {};
  // The course is checked as well, so blacklisting a course hides every exercise of its lessons.
  InternedString course = view_->lesson_course(lesson).value_or(InternedString());
  if (listed->blacklisted(course)) return {};
  auto exercises = view_->lesson_exercises(lesson);
  std::vector<InternedString> valid;
  if (!exercises) return valid;
  valid.reserve(exercises->size());
  for (InternedString exercise : *exercises) {
    if (!listed->blacklisted(exercise)) valid.push_back(exercise);
  }
  return valid;
}

std::vector<InternedString> Walk::all_valid_exercises(InternedString unit) const {
  auto type = view_->unit_type(unit);
  if (!type) return {};
  switch (*type) {
    case UnitType::Exercise:
      if (data_.unit_is_blacklisted(unit)) return {};
      return {unit};
    case UnitType::Lesson:
      return all_valid_exercises_in_lesson(unit);
    case UnitType::Course: {
      // Each lesson below checks itself and the course again, under its own hold of the lock.
      if (data_.unit_is_blacklisted(unit)) return {};
      auto lessons = view_->course_lessons(unit);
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

Result<InternedString, ChainedError> Walk::require_lesson_course(InternedString lesson) const {
  auto course = view_->lesson_course(lesson);
  if (!course) return fail("missing course ID for lesson with ID " + lesson.to_string());
  return *course;
}

Result<UnitType, ChainedError> Walk::require_unit_type(InternedString unit) const {
  auto type = view_->unit_type(unit);
  if (!type) return fail("missing unit type for unit with ID " + unit.to_string());
  return *type;
}

}  // namespace vantu::scheduler
