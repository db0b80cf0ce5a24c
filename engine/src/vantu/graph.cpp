/*
 * Holds the unit graph as paired forward and inverse maps: dependencies and dependents, superseded
 * and superseding, and lessons with their course and exercises. The add methods fill these maps,
 * and the getters copy entries out. Each add method and update_starting_lessons first drops the
 * cached GraphView, so view() rebuilds it lazily under the cache mutex. Starting lessons are
 * computed only by update_starting_lessons, and check_cycles validates both relations afterwards.
 * The DOT export sorts units so its text is reproducible.
 */
#include "vantu/graph.hpp"

#include <algorithm>
#include <string_view>

namespace vantu::graph {
namespace {

using data::unit_type_name;

// Returns a copy of the mapped value, or nullopt when the key is absent; every optional getter
// goes through it, so callers never hold references into the maps.
template <class V>
std::optional<V> copy_entry(const UstrMap<V>& map, InternedString key) {
  if (auto it = map.find(key); it != map.end()) return it->second;
  return std::nullopt;
}

std::vector<InternedString> sorted_by_bytes(std::vector<InternedString> units) {
  // Sorted with InternedString's operator< so output does not depend on the containers' iteration
  // order.
  std::stable_sort(units.begin(), units.end(),
                   [](const InternedString& a, const InternedString& b) { return a < b; });
  return units;
}

std::vector<InternedString> sorted_by_bytes(const UstrSet& units) {
  return sorted_by_bytes(std::vector<InternedString>(units.begin(), units.end()));
}

void append_node(std::string& out, InternedString unit, std::string_view style) {
  out += "    \"";
  out += unit.str();
  out += "\" [";
  out += style;
  out += "]\n";
}

void append_edge(std::string& out, InternedString from, InternedString to) {
  out += "    \"";
  out += from.str();
  out += "\" -> \"";
  out += to.str();
  out += "\"\n";
}

// One depth-first walk over `forward`, checking every edge against its inverse `backward`.
// A unit is expanded once, when a path ending in it is taken from the stack; a cycle is seen
// when the next unit is already on the path being expanded.
Result<void, ChainedError> walk_for_cycles(const UstrMap<UstrSet>& forward,
                                           const UstrMap<UstrSet>& backward,
                                           std::string_view relation,
                                           std::string_view inverse_relation,
                                           std::string_view graph_name) {
  // visited is shared across all start units, so each unit is expanded at most once over the whole
  // walk, whichever start reached it first.
  UstrSet visited;
  for (const auto& [start, unused] : forward) {
    (void)unused;
    if (visited.contains(start)) continue;
    std::vector<std::vector<InternedString>> stack{{start}};
    while (!stack.empty()) {
      // Each stack entry is the whole path from the start, so a cycle can be found by searching
      // it; extending a path copies it.
      std::vector<InternedString> path = std::move(stack.back());
      stack.pop_back();
      const InternedString current = path.back();
      if (visited.contains(current)) continue;
      visited.insert(current);
      const auto next = forward.find(current);
      if (next == forward.end()) continue;
      for (const InternedString target : next->second) {
        const auto inverse = backward.find(target);
        // Every forward edge needs its inverse: for a dependency a -> b, backward[b] must contain
        // a, or the walk fails here before the cycle test for that edge.
        if (inverse == backward.end() || !inverse->second.contains(current)) {
          return fail("unit " + current.to_string() + " lists unit " + target.to_string() +
                      " as a " + std::string(relation) + " but the " +
                      std::string(inverse_relation) + " relationship does not exist");
        }
        // A target already on the path closes a cycle: with path [a, b], an edge b -> a fails
        // here.
        if (std::find(path.begin(), path.end(), target) != path.end()) {
          return fail("cycle in " + std::string(graph_name) + " graph detected");
        }
        std::vector<InternedString> extended = path;
        extended.push_back(target);
        stack.push_back(std::move(extended));
      }
    }
  }
  return {};
}

}  // namespace

// unit_ and type_ are dereferenced only for the two unit kinds; CycleCheckFailed prints the cause
// alone.
std::string GraphError::display() const {
  switch (kind_) {
    case Kind::DependenciesRejected:
      return "dependencies of unit " + unit_->to_string() + " of type " +
             std::string(unit_type_name(*type_)) + " rejected: " + cause_.display();
    case Kind::UnitRejected:
      return "unit " + unit_->to_string() + " of type " + std::string(unit_type_name(*type_)) +
             " rejected: " + cause_.display();
    case Kind::CycleCheckFailed:
      return "cycle check failed: " + cause_.display();
  }
  // Reached only for a kind_ outside the enumerators; falls back to the bare cause.
  return cause_.display();
}

std::string GraphError::debug() const {
  switch (kind_) {
    case Kind::DependenciesRejected:
    case Kind::UnitRejected: {
      const char* name =
          kind_ == Kind::DependenciesRejected ? "DependenciesRejected" : "UnitRejected";
      return std::string(name) + "(" + unit_->debug() + ", " + std::string(unit_type_name(*type_)) +
             ", " + cause_.debug() + ")";
    }
    case Kind::CycleCheckFailed:
      return "CycleCheckFailed(" + cause_.debug() + ")";
  }
  return cause_.debug();
}

// Compares every map and set but not the view cache, so equal contents compare equal whether or
// not a view has been built.
bool InMemoryUnitGraph::operator==(const InMemoryUnitGraph& other) const {
  return type_map == other.type_map && course_lesson_map == other.course_lesson_map &&
         starting_lessons_map == other.starting_lessons_map &&
         lesson_course_map == other.lesson_course_map &&
         lesson_exercise_map == other.lesson_exercise_map &&
         exercise_lesson_map == other.exercise_lesson_map &&
         dependency_graph == other.dependency_graph && dependent_graph == other.dependent_graph &&
         dependency_sinks == other.dependency_sinks && superseded_graph == other.superseded_graph &&
         superseding_graph == other.superseding_graph;
}

// Accepts a unit seen for the first time or with the same type again; a different type is
// rejected, with the error charged to `added`, the unit whose addition caused the check, not to
// `unit`.
Result<void, GraphError> InMemoryUnitGraph::record_unit_type(InternedString unit, UnitType type,
                                                             InternedString added,
                                                             UnitType added_type) {
  const auto [it, inserted] = type_map.try_emplace(unit, type);
  if (inserted || it->second == type) return {};
  // The lone closing parenthesis is part of the established message.
  return unexpected(GraphError::UnitRejected(
      added, added_type,
      ChainedError::msg("cannot update unit type of unit " + unit.to_string() + " from type " +
                        std::string(unit_type_name(it->second)) + ") to " +
                        std::string(unit_type_name(type)) + ".")));
}

void InMemoryUnitGraph::refresh_sink_status(InternedString unit,
                                            const std::vector<InternedString>& dependencies) {
  // A unit is a sink when it has no recorded dependencies and none are being added: a course with
  // no entry called with [] is inserted, and called with [b] is erased. Each new dependency is
  // then rechecked with an empty list, so one without dependencies of its own becomes a sink.
  const auto entry = dependency_graph.find(unit);
  const bool has_none = entry == dependency_graph.end() || entry->second.empty();
  if (has_none && dependencies.empty()) {
    dependency_sinks.insert(unit);
  } else {
    dependency_sinks.erase(unit);
  }
  // A lesson is reached through its course, never from the sinks.
  if (lesson_course_map.contains(unit)) dependency_sinks.erase(unit);
  for (const InternedString dependency : dependencies) refresh_sink_status(dependency, {});
}

Result<void, GraphError> InMemoryUnitGraph::add_course(InternedString course) {
  drop_view();
  // A repeated ID fails even when the existing unit is a course, which record_unit_type alone
  // would accept.
  if (type_map.contains(course)) {
    return unexpected(GraphError::UnitRejected(
        course, UnitType::Course,
        ChainedError::msg("course with ID " + course.to_string() + " already exists")));
  }
  return record_unit_type(course, UnitType::Course, course, UnitType::Course);
}

Result<void, GraphError> InMemoryUnitGraph::add_lesson(InternedString lesson,
                                                       InternedString course) {
  drop_view();
  if (type_map.contains(lesson)) {
    return unexpected(GraphError::UnitRejected(
        lesson, UnitType::Lesson,
        ChainedError::msg("lesson with ID " + lesson.to_string() + " already exists")));
  }
  // The error names the lesson even when the course's type clashed; nothing is undone.
  VANTU_TRY(record_unit_type(lesson, UnitType::Lesson, lesson, UnitType::Lesson));
  // The course need not have been added; it gets the Course type here unless its ID already has
  // another type.
  VANTU_TRY(record_unit_type(course, UnitType::Course, lesson, UnitType::Lesson));
  // A previous course cannot be overwritten, because a lesson ID already typed was refused above.
  lesson_course_map.insert_or_assign(lesson, course);
  course_lesson_map[course].insert(lesson);
  return {};
}

Result<void, GraphError> InMemoryUnitGraph::add_exercise(InternedString exercise,
                                                         InternedString lesson) {
  drop_view();
  if (type_map.contains(exercise)) {
    return unexpected(GraphError::UnitRejected(
        exercise, UnitType::Exercise,
        ChainedError::msg("exercise with ID " + exercise.to_string() + " already exists")));
  }
  VANTU_TRY(record_unit_type(exercise, UnitType::Exercise, exercise, UnitType::Exercise));
  VANTU_TRY(record_unit_type(lesson, UnitType::Lesson, exercise, UnitType::Exercise));
  lesson_exercise_map[lesson].insert(exercise);
  exercise_lesson_map.insert_or_assign(exercise, lesson);
  return {};
}

Result<void, GraphError> InMemoryUnitGraph::add_dependencies(
    InternedString unit, UnitType unit_type, std::vector<InternedString> dependencies) {
  drop_view();
  // Exercises are refused before any other check, even one never added.
  if (unit_type == UnitType::Exercise) {
    return unexpected(GraphError::DependenciesRejected(
        unit, UnitType::Exercise,
        ChainedError::msg("exercise " + unit.to_string() + " cannot have dependencies")));
  }
  // Only self-dependency is caught here; longer cycles are left to check_cycles.
  if (std::find(dependencies.begin(), dependencies.end(), unit) != dependencies.end()) {
    return unexpected(GraphError::DependenciesRejected(
        unit, unit_type,
        ChainedError::msg("unit " + unit.to_string() + " cannot depend on itself")));
  }
  // Only the depending unit must already have a type; its dependencies need not. The given
  // unit_type is not compared with the recorded one; it is used only in the exercise check and in
  // messages.
  if (!type_map.contains(unit)) {
    return unexpected(GraphError::DependenciesRejected(
        unit, unit_type,
        ChainedError::msg("unit " + unit.to_string() + " of type " +
                          std::string(unit_type_name(unit_type)) +
                          " must be explicitly added before adding dependencies")));
  }
  // Sinks are judged on the dependencies recorded before this call.
  refresh_sink_status(unit, dependencies);
  // Duplicates and repeated calls merge into the same sets, and both directions are written so the
  // inverse check in walk_for_cycles holds.
  UstrSet& own = dependency_graph[unit];
  for (const InternedString dependency : dependencies) own.insert(dependency);
  for (const InternedString dependency : dependencies) dependent_graph[dependency].insert(unit);
  return {};
}

void InMemoryUnitGraph::add_superseded(InternedString unit,
                                       std::vector<InternedString> superseded) {
  drop_view();
  // No entry for an empty list: superseded_graph never holds an empty set.
  if (superseded.empty()) return;
  UstrSet& own = superseded_graph[unit];
  for (const InternedString s : superseded) own.insert(s);
  for (const InternedString s : superseded) superseding_graph[s].insert(unit);
}

std::optional<UnitType> InMemoryUnitGraph::get_unit_type(InternedString unit) const {
  return copy_entry(type_map, unit);
}

std::optional<UstrSet> InMemoryUnitGraph::get_course_lessons(InternedString course) const {
  return copy_entry(course_lesson_map, course);
}

// Recomputes every course from scratch: a lesson starts its course when none of its dependencies
// is a sibling. Lessons L1 and L2, with L2 depending on L1 and on another course's lesson, give
// {L1}. The add methods leave starting_lessons_map untouched, so this must run again after later
// additions.
void InMemoryUnitGraph::update_starting_lessons() {
  drop_view();
  for (const auto& [course, lessons] : course_lesson_map) {
    UstrSet starting;
    for (const InternedString lesson : lessons) {
      const auto deps = dependency_graph.find(lesson);
      const bool depends_on_sibling = deps != dependency_graph.end() &&
                                      std::any_of(deps->second.begin(), deps->second.end(),
                                                  [&siblings = lessons](const InternedString& d) {
                                                    return siblings.contains(d);
                                                  });
      if (!depends_on_sibling) starting.insert(lesson);
    }
    // Only courses with lessons are in course_lesson_map, so a course added without lessons gets
    // no entry, and get_starting_lessons returns nullopt for it.
    starting_lessons_map.insert_or_assign(course, std::move(starting));
  }
}

std::optional<UstrSet> InMemoryUnitGraph::get_starting_lessons(InternedString course) const {
  return copy_entry(starting_lessons_map, course);
}

std::optional<InternedString> InMemoryUnitGraph::get_lesson_course(InternedString lesson) const {
  return copy_entry(lesson_course_map, lesson);
}

std::optional<UstrSet> InMemoryUnitGraph::get_lesson_exercises(InternedString lesson) const {
  return copy_entry(lesson_exercise_map, lesson);
}

std::optional<InternedString> InMemoryUnitGraph::get_exercise_lesson(
    InternedString exercise) const {
  return copy_entry(exercise_lesson_map, exercise);
}

std::optional<UstrSet> InMemoryUnitGraph::get_dependencies(InternedString unit) const {
  return copy_entry(dependency_graph, unit);
}

std::optional<UstrSet> InMemoryUnitGraph::get_dependents(InternedString unit) const {
  return copy_entry(dependent_graph, unit);
}

// Returned by value, so the caller holds a snapshot that later additions do not change.
UstrSet InMemoryUnitGraph::get_dependency_sinks() const { return dependency_sinks; }

std::optional<UstrSet> InMemoryUnitGraph::get_superseded(InternedString unit) const {
  return copy_entry(superseded_graph, unit);
}

std::optional<UstrSet> InMemoryUnitGraph::get_superseding(InternedString unit) const {
  return copy_entry(superseding_graph, unit);
}

// Holders of the old shared_ptr keep that view alive; only the cache slot is cleared.
void InMemoryUnitGraph::drop_view() noexcept {
  std::lock_guard lock(view_cache_.mutex);
  view_cache_.view.reset();
}

std::shared_ptr<const GraphView> InMemoryUnitGraph::view() const {
  std::lock_guard lock(view_cache_.mutex);
  // The first call after a drop builds the view from *this; later calls share that same pointer
  // until the next mutation drops it.
  if (!view_cache_.view) view_cache_.view = std::make_shared<const GraphView>(*this);
  return view_cache_.view;
}

Result<void, GraphError> InMemoryUnitGraph::check_cycles() const {
  // The dependency relation is checked first; its first failure, wrapped as CycleCheckFailed, is
  // returned without examining the superseded relation.
  VANTU_TRY(
      walk_for_cycles(dependency_graph, dependent_graph, "dependency", "dependent", "dependency")
          .map_error(&GraphError::CycleCheckFailed));
  VANTU_TRY(walk_for_cycles(superseded_graph, superseding_graph, "superseded unit", "superseding",
                            "superseded")
                .map_error(&GraphError::CycleCheckFailed));
  return {};
}

std::string InMemoryUnitGraph::generate_dot_graph(bool courses_only) const {
  // Courses become red nodes with edges to their dependents (only course dependents when
  // courses_only) and, in the full graph, to their starting lessons; lessons become blue nodes
  // with edges to all their dependents. Only courses present in course_lesson_map appear.
  std::string out = "digraph dependent_graph {\n";
  std::vector<InternedString> courses;
  courses.reserve(course_lesson_map.size());
  for (const auto& [course, lessons] : course_lesson_map) {
    (void)lessons;
    courses.push_back(course);
  }
  for (const InternedString course : sorted_by_bytes(std::move(courses))) {
    append_node(out, course, "color=red, style=filled");

    std::vector<InternedString> targets;
    if (const auto dependents = dependent_graph.find(course); dependents != dependent_graph.end()) {
      for (const InternedString dependent : dependents->second) {
        if (courses_only) {
          const auto type = type_map.find(dependent);
          if (type == type_map.end() || type->second != UnitType::Course) continue;
        }
        targets.push_back(dependent);
      }
    }
    if (!courses_only) {
      if (const auto starting = starting_lessons_map.find(course);
          starting != starting_lessons_map.end()) {
        targets.insert(targets.end(), starting->second.begin(), starting->second.end());
      }
    }
    for (const InternedString target : sorted_by_bytes(std::move(targets))) {
      append_edge(out, course, target);
    }

    if (courses_only) continue;
    // at() cannot throw: course comes from course_lesson_map's own keys.
    for (const InternedString lesson : sorted_by_bytes(course_lesson_map.at(course))) {
      append_node(out, lesson, "color=blue, style=filled");
      if (const auto dependents = dependent_graph.find(lesson);
          dependents != dependent_graph.end()) {
        for (const InternedString dependent : sorted_by_bytes(dependents->second)) {
          append_edge(out, lesson, dependent);
        }
      }
    }
  }
  out += "}\n";
  return out;
}

}  // namespace vantu::graph
