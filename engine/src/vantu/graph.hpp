// The unit graph: every course, lesson and exercise, which contains which, which depends on
// which and which supersedes which.
//
// The running engine receives the graph whole from the course library and only queries it.
// The graph lives behind one Shared lock (vantu/shared.hpp), shared by the course library,
// the facade and the scheduler data: queries, view() among them, take it shared; the building
// operations need it exclusive. Queries hand out copies. The graph has no lock of its own
// besides the one of its cached view, which several readers may ask for at once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/graph_view.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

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
  // A clash of types rejects `added`, the unit being added, of type `added_type`.
  Result<void, GraphError> record_unit_type(InternedString unit, UnitType type,
                                            InternedString added, UnitType added_type);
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
