// The unit graph: every course, lesson and exercise, which contains which, which depends on
// which and which supersedes which.
//
// The running engine receives the graph whole from the course library and only queries it.
// The graph itself has no locking: it lives behind one Shared handle (shared by the course
// library, the facade and the scheduler data); queries take that lock shared, the building
// operations need it exclusive. Queries hand out copies.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/huge_pages.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/ustr_flat_map.hpp"

namespace vantu::graph {

using data::UnitType;

enum class GraphErrorKind { DependenciesRejected, UnitRejected, CycleCheckFailed };

// A failure of a building operation or of the consistency check.
class GraphError final : public ErrorObject {
 public:
  using Kind = GraphErrorKind;

  static GraphError DependenciesRejected(InternedString unit, UnitType type, ChainedError cause) {
    return GraphError(Kind::DependenciesRejected, unit, type, std::move(cause));
  }
  static GraphError UnitRejected(InternedString unit, UnitType type, ChainedError cause) {
    return GraphError(Kind::UnitRejected, unit, type, std::move(cause));
  }
  static GraphError CycleCheckFailed(ChainedError cause) {
    return GraphError(Kind::CycleCheckFailed, std::nullopt, std::nullopt, std::move(cause));
  }

  Kind kind() const noexcept { return kind_; }
  const std::optional<InternedString>& unit() const noexcept { return unit_; }
  const std::optional<UnitType>& unit_type() const noexcept { return type_; }
  const ChainedError& cause() const noexcept { return cause_; }

  std::string display() const override;
  std::string debug() const override;
  const ErrorObject* source() const override { return &cause_.head(); }

 private:
  GraphError(Kind kind, std::optional<InternedString> unit, std::optional<UnitType> type,
             ChainedError cause)
      : kind_(kind), unit_(unit), type_(type), cause_(std::move(cause)) {}

  Kind kind_;
  std::optional<InternedString> unit_;
  std::optional<UnitType> type_;
  ChainedError cause_;
};

class InMemoryUnitGraph;

// A compact, immutable copy of the relations that the scheduler's walks ask about, answering
// without a lock and without a copy: every unit has a dense index, found with one probe of a
// flat table keyed by the identifier's stored hash, and every set is one slice of a flat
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

  // A slot of the table holds the unit itself, so a hit costs one memory access.
  struct Slot {
    InternedString unit;
    std::uint32_t index = kNone;  // kNone: a free slot
    std::int8_t type = -1;        // -1: no type recorded
  };

  const Slot& slot_of(InternedString unit) const noexcept {
    for (std::size_t i = handle_hash(unit) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = table_[i];
      if (slot.index == kNone || slot.unit == unit) return slot;
    }
  }
  std::uint32_t find(InternedString unit) const noexcept { return slot_of(unit).index; }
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
  Array<Slot> table_;  // open addressing
  std::size_t mask_ = 0;
  Array<std::optional<InternedString>> lesson_course_;
  Array<std::optional<InternedString>> exercise_lesson_;
  Sets sets_[kRelations];

 public:
  // The graph's dependency sinks, in the order of its set.
  Members dependency_sinks() const noexcept { return {sinks_.data(), sinks_.size()}; }

 private:
  Array<InternedString> sinks_;
};

// The operations, in slot order.
class UnitGraph {
 public:
  virtual ~UnitGraph() = default;

  virtual Result<void, GraphError> add_course(InternedString course) = 0;
  virtual Result<void, GraphError> add_lesson(InternedString lesson, InternedString course) = 0;
  virtual Result<void, GraphError> add_exercise(InternedString exercise, InternedString lesson) = 0;
  virtual Result<void, GraphError> add_dependencies(InternedString unit, UnitType unit_type,
                                                    std::vector<InternedString> dependencies) = 0;
  virtual void add_superseded(InternedString unit, std::vector<InternedString> superseded) = 0;
  virtual std::optional<UnitType> get_unit_type(InternedString unit) const = 0;
  virtual std::optional<UstrSet> get_course_lessons(InternedString course) const = 0;
  virtual void update_starting_lessons() = 0;
  virtual std::optional<UstrSet> get_starting_lessons(InternedString course) const = 0;
  virtual std::optional<InternedString> get_lesson_course(InternedString lesson) const = 0;
  virtual std::optional<UstrSet> get_lesson_exercises(InternedString lesson) const = 0;
  virtual std::optional<InternedString> get_exercise_lesson(InternedString exercise) const = 0;
  virtual std::optional<UstrSet> get_dependencies(InternedString unit) const = 0;
  virtual std::optional<UstrSet> get_dependents(InternedString unit) const = 0;
  virtual UstrSet get_dependency_sinks() const = 0;
  virtual std::optional<UstrSet> get_superseded(InternedString unit) const = 0;
  virtual std::optional<UstrSet> get_superseding(InternedString unit) const = 0;
  virtual Result<void, GraphError> check_cycles() const = 0;
  virtual std::string generate_dot_graph(bool courses_only) const = 0;

  // The compact view of the graph as it stands, for walks that ask many questions. It is
  // built on the first request after a change and shared until the next one; a holder keeps
  // its own copy alive, unaffected by later changes.
  virtual std::shared_ptr<const GraphView> view() const = 0;
};

// The one implementation. Its eleven fields are public because the binary decoder fills
// them as they were stored; everything else goes through the operations.
class InMemoryUnitGraph final : public UnitGraph {
 public:
  UstrMap<UnitType> type_map;
  UstrMap<UstrSet> course_lesson_map;
  UstrMap<UstrSet> starting_lessons_map;
  UstrMap<InternedString> lesson_course_map;
  UstrMap<UstrSet> lesson_exercise_map;
  UstrMap<InternedString> exercise_lesson_map;
  UstrMap<UstrSet> dependency_graph;
  UstrMap<UstrSet> dependent_graph;
  UstrSet dependency_sinks;
  UstrMap<UstrSet> superseded_graph;
  UstrMap<UstrSet> superseding_graph;

  // Field by field (a defaulted comparison would be deleted: the interface has none).
  bool operator==(const InMemoryUnitGraph& other) const;

  Result<void, GraphError> add_course(InternedString course) override;
  Result<void, GraphError> add_lesson(InternedString lesson, InternedString course) override;
  Result<void, GraphError> add_exercise(InternedString exercise, InternedString lesson) override;
  Result<void, GraphError> add_dependencies(InternedString unit, UnitType unit_type,
                                            std::vector<InternedString> dependencies) override;
  void add_superseded(InternedString unit, std::vector<InternedString> superseded) override;
  std::optional<UnitType> get_unit_type(InternedString unit) const override;
  std::optional<UstrSet> get_course_lessons(InternedString course) const override;
  void update_starting_lessons() override;
  std::optional<UstrSet> get_starting_lessons(InternedString course) const override;
  std::optional<InternedString> get_lesson_course(InternedString lesson) const override;
  std::optional<UstrSet> get_lesson_exercises(InternedString lesson) const override;
  std::optional<InternedString> get_exercise_lesson(InternedString exercise) const override;
  std::optional<UstrSet> get_dependencies(InternedString unit) const override;
  std::optional<UstrSet> get_dependents(InternedString unit) const override;
  UstrSet get_dependency_sinks() const override;
  std::optional<UstrSet> get_superseded(InternedString unit) const override;
  std::optional<UstrSet> get_superseding(InternedString unit) const override;
  Result<void, GraphError> check_cycles() const override;
  std::string generate_dot_graph(bool courses_only) const override;
  // Built from the fields; every building operation drops it. The decoder fills the fields
  // before any view is taken.
  std::shared_ptr<const GraphView> view() const override;

 private:
  Result<void, ChainedError> record_unit_type(InternedString unit, UnitType type);
  void refresh_sink_status(InternedString unit, const std::vector<InternedString>& dependencies);
  void drop_view() noexcept;

  // The view last built; copies and moves of the graph start without one.
  struct ViewCache {
    ViewCache() = default;
    ViewCache(const ViewCache&) {}
    ViewCache& operator=(const ViewCache&) {
      std::lock_guard lock(mutex);
      view.reset();
      return *this;
    }
    std::mutex mutex;
    std::shared_ptr<const GraphView> view;
  };
  mutable ViewCache view_cache_;
};

}  // namespace vantu::graph
