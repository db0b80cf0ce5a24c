#include "vantu/graph_view.hpp"

#include "vantu/graph.hpp"

namespace vantu::graph {

namespace {

// A map's entries, collected by following the map's list.
template <class Map>
struct EntryCursor {
  explicit EntryCursor(const Map& map) : it(map.begin()), end(map.end()) {
    entries.reserve(map.size());
  }
  bool step() {
    if (it == end) return false;
    entries.push_back(&*it);
    ++it;
    return true;
  }

  typename Map::const_iterator it;
  typename Map::const_iterator end;
  std::vector<const typename Map::value_type*, HugePageAllocator<const typename Map::value_type*>>
      entries;
};

// Follows the lists of all the maps side by side. At a large library every step is a cache
// miss; one list alone waits for each in turn, while misses on different lists overlap.
template <class... Cursors>
void collect_side_by_side(Cursors&... cursors) {
  while ((static_cast<int>(cursors.step()) | ...) != 0) {
  }
}

}  // namespace

GraphView::GraphView(const InMemoryUnitGraph& g) {
  // Room for every unit with a type and the few with only an entry.
  const std::size_t expected = g.type_map.size() + 16;
  index_.reserve(expected);
  ids_.reserve(expected);

  EntryCursor types(g.type_map);
  EntryCursor course_lessons(g.course_lesson_map);
  EntryCursor starting_lessons(g.starting_lessons_map);
  EntryCursor lesson_course(g.lesson_course_map);
  EntryCursor lesson_exercises(g.lesson_exercise_map);
  EntryCursor exercise_lesson(g.exercise_lesson_map);
  EntryCursor dependencies(g.dependency_graph);
  EntryCursor dependents(g.dependent_graph);
  EntryCursor superseding(g.superseding_graph);
  collect_side_by_side(types, course_lessons, starting_lessons, lesson_course, lesson_exercises,
                       exercise_lesson, dependencies, dependents, superseding);

  add_keys(
      types.entries,
      [](const auto& entry, Slot& slot) { slot.type = static_cast<std::int8_t>(entry.second); },
      [](const auto&) {});
  fill(Relation::CourseLessons, course_lessons.entries);
  fill(Relation::StartingLessons, starting_lessons.entries);
  fill(lesson_course_, lesson_course.entries);
  fill(Relation::LessonExercises, lesson_exercises.entries);
  fill(exercise_lesson_, exercise_lesson.entries);
  fill(Relation::Dependencies, dependencies.entries);
  fill(Relation::Dependents, dependents.entries);
  fill(Relation::Superseding, superseding.entries);
  // Units first met late in the relations above get their (empty) entries here.
  const std::size_t n = ids_.size();
  lesson_course_.resize(n);
  exercise_lesson_.resize(n);
  for (Sets& sets : sets_) sets.slot.resize(n, kNone);
  sinks_.assign(g.dependency_sinks.begin(), g.dependency_sinks.end());
}

GraphView::Slot& GraphView::add(InternedString unit) {
  // Most calls find the unit already there: one probe, as find's.
  Slot& found = index_.probe(unit);
  if (found.taken()) return found;
  Slot& added = index_.add(found, unit);
  added.index = static_cast<std::uint32_t>(ids_.size());
  ids_.push_back(unit);
  return added;
}

template <class Entry, class F, class Ahead>
void GraphView::add_keys(const Array<const Entry*>& entries, F&& on_slot, Ahead&& ahead) {
  // The entry far ahead, the slot its key hashes to nearer.
  constexpr std::size_t kEntryAhead = 16;
  constexpr std::size_t kSlotAhead = 8;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + kEntryAhead < entries.size()) __builtin_prefetch(entries[i + kEntryAhead]);
    if (i + kSlotAhead < entries.size()) {
      __builtin_prefetch(index_.home(entries[i + kSlotAhead]->first));
      ahead(*entries[i + kSlotAhead]);
    }
    on_slot(*entries[i], add(entries[i]->first));
  }
}

void GraphView::fill(Relation relation, const Entries<UstrMap<UstrSet>>& entries) {
  Sets& sets = sets_[static_cast<std::size_t>(relation)];
  std::size_t total = 0;
  for (const auto* entry : entries) total += entry->second.size();
  sets.members.reserve(total);
  sets.offsets.reserve(entries.size() + 1);
  add_keys(
      entries,
      [&](const auto& entry, const Slot& slot) {
        if (sets.slot.size() <= slot.index) sets.slot.resize(ids_.size(), kNone);
        sets.slot[slot.index] = static_cast<std::uint32_t>(sets.offsets.size() - 1);
        sets.members.insert(sets.members.end(), entry.second.begin(), entry.second.end());
        sets.offsets.push_back(static_cast<std::uint32_t>(sets.members.size()));
      },
      [](const auto& entry) {
        // The set's first member: the rest follow it one by one.
        if (!entry.second.empty()) __builtin_prefetch(&*entry.second.begin());
      });
}

void GraphView::fill(Array<std::optional<InternedString>>& values,
                     const Entries<UstrMap<InternedString>>& entries) {
  add_keys(
      entries,
      [&](const auto& entry, const Slot& slot) {
        if (values.size() <= slot.index) values.resize(ids_.size());
        values[slot.index] = entry.second;
      },
      [](const auto&) {});
}

std::optional<UnitType> GraphView::unit_type(InternedString unit) const {
  const Slot& slot = index_.probe(unit);
  if (!slot.taken() || slot.type < 0) return std::nullopt;
  return static_cast<UnitType>(slot.type);
}

}  // namespace vantu::graph
