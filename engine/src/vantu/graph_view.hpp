// The graph's compact view: the relations the scheduler's walks ask about, in flat arrays.
//
// Threading: a view never changes once built, so any thread may query it without a lock.
// InMemoryUnitGraph::view() builds it under the graph's Shared lock and hands out shared
// copies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/huge_pages.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/ustr_flat_map.hpp"

namespace vantu::graph {

using data::UnitType;

class InMemoryUnitGraph;

// A compact, immutable copy of the relations that the scheduler's walks ask about, answering
// without a lock and without a copy: every unit has a dense index, found with one probe of a
// UstrFlatTable (which hashes the identifier's handle), and every set is one slice of a flat
// array, its members in the set's own iteration order (so a walk over the view meets units in
// the order it would over the graph's sets). Absent entries stay absent: a unit without an
// entry answers none, as the graph's queries do; only units with a type or an entry get an
// index. Thread-safe (never changes once built).
class GraphView {
 public:
  using Members = std::span<const InternedString>;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit GraphView(const InMemoryUnitGraph& graph);

  std::optional<UnitType> unit_type(InternedString unit) const;
  // Units with a type or an entry in any relation.
  std::size_t unit_count() const noexcept { return ids_.size(); }
  std::optional<Members> course_lessons(InternedString course) const {
    return members(Relation::CourseLessons, find(course));
  }
  std::optional<Members> starting_lessons(InternedString course) const {
    return members(Relation::StartingLessons, find(course));
  }
  std::optional<InternedString> lesson_course(InternedString lesson) const {
    return value(lesson_course_, find(lesson));
  }
  std::optional<Members> lesson_exercises(InternedString lesson) const {
    return members(Relation::LessonExercises, find(lesson));
  }
  std::optional<InternedString> exercise_lesson(InternedString exercise) const {
    return value(exercise_lesson_, find(exercise));
  }
  std::optional<Members> dependencies(InternedString unit) const {
    return members(Relation::Dependencies, find(unit));
  }
  std::optional<Members> dependents(InternedString unit) const {
    return members(Relation::Dependents, find(unit));
  }
  std::optional<Members> superseding(InternedString unit) const {
    return members(Relation::Superseding, find(unit));
  }
  // The graph's dependency sinks, in the order of its set.
  Members dependency_sinks() const noexcept { return {sinks_.data(), sinks_.size()}; }

 private:
  enum class Relation : std::uint8_t {
    CourseLessons,
    StartingLessons,
    LessonExercises,
    Dependencies,
    Dependents,
    Superseding,
  };
  static constexpr std::size_t kRelations = 6;

  // The slices of one relation: unit index -> slot (kNone when the unit has no entry), slot
  // -> [offsets[slot], offsets[slot + 1]) in `members`.
  template <class T>
  using Array = std::vector<T, HugePageAllocator<T>>;
  struct Sets {
    Array<std::uint32_t> slot;
    Array<std::uint32_t> offsets{0};
    Array<InternedString> members;
  };

  // A slot of the index holds the unit itself and its type, so a hit costs one memory access.
  struct Slot {
    InternedString key;
    std::uint32_t index = kNone;  // kNone: a free slot
    std::int8_t type = -1;        // -1: no type recorded
    bool taken() const noexcept { return index != kNone; }
  };

  // The index always has slots (the constructor reserves them), so a probe needs no test.
  std::uint32_t find(InternedString unit) const noexcept { return index_.probe(unit).index; }
  Slot& add(InternedString unit);
  template <class Map>
  using Entries = Array<const typename Map::value_type*>;

  // Adds the entries' keys in their order, handing each entry its slot. At a large library
  // nearly every probe misses the cache, so entries and slots are fetched ahead.
  // `ahead` is shown each entry a few steps before its turn, to fetch what on_slot will read.
  template <class Entry, class F, class Ahead>
  void add_keys(const Array<const Entry*>& entries, F&& on_slot, Ahead&& ahead);
  void fill(Relation relation, const Entries<UstrMap<UstrSet>>& entries);
  void fill(Array<std::optional<InternedString>>& values,
            const Entries<UstrMap<InternedString>>& entries);

  std::optional<Members> members(Relation relation, std::uint32_t unit) const noexcept {
    if (unit == kNone) return std::nullopt;
    const Sets& sets = sets_[static_cast<std::size_t>(relation)];
    const std::uint32_t slot = sets.slot[unit];
    if (slot == kNone) return std::nullopt;
    return Members(sets.members.data() + sets.offsets[slot],
                   sets.offsets[slot + 1] - sets.offsets[slot]);
  }
  static std::optional<InternedString> value(const Array<std::optional<InternedString>>& values,
                                             std::uint32_t unit) noexcept {
    if (unit == kNone) return std::nullopt;
    return values[unit];
  }

  Array<InternedString> ids_;
  UstrFlatTable<Slot, HugePageAllocator> index_;
  Array<std::optional<InternedString>> lesson_course_;
  Array<std::optional<InternedString>> exercise_lesson_;
  Sets sets_[kRelations];
  Array<InternedString> sinks_;
};

}  // namespace vantu::graph
