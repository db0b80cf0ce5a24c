/*
 * Tests the unit graph's error type and its in-memory graph, mostly through tables of cases run
 * one by one under SCOPED_TRACE. Small helpers turn C strings into interned identifiers, ordered
 * lists and sets. ExpectRejected builds a fresh graph per case, copies it after setup and can
 * require that the failing call left it equal to that copy. Units are added with add_course,
 * add_lesson and add_exercise before dependencies, because add_dependencies refuses a course or
 * lesson it has not recorded. Starting lessons appear only after update_starting_lessons, and the
 * cycle-check and query tests also write the public map fields directly.
 */
#include "vantu/graph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using vantu::ChainedError;
using vantu::InternedString;
using vantu::UstrMap;
using vantu::UstrSet;
using vantu::graph::GraphError;
using vantu::graph::GraphErrorKind;
using vantu::graph::InMemoryUnitGraph;
using vantu::graph::UnitType;

// Keeps the case tables short; every identifier in these tests passes through it, so expected
// values and stored keys are built the same way.
InternedString U(const char* text) { return InternedString(text); }

// Keeps order and duplicates, which is the shape add_dependencies and add_superseded take:
// Us({"a", "a", "z"}) holds three entries, and the graph later folds them into the set {a, z}.
std::vector<InternedString> Us(std::initializer_list<const char*> texts) {
  std::vector<InternedString> out;
  for (const char* t : texts) out.push_back(U(t));
  return out;
}

// Builds expected sets for comparison with query answers; a name given twice collapses to one
// element.
UstrSet Set(std::initializer_list<const char*> texts) {
  UstrSet out;
  for (const char* t : texts) out.insert(U(t));
  return out;
}

// Fails the test when a building step that should succeed does not.
void Ok(const vantu::Result<void, GraphError>& r) {
  // An ASSERT inside a helper returns only from the helper, so a failing step marks the test
  // failed and prints the error's display text, but the calling test goes on.
  ASSERT_TRUE(r.has_value()) << r.error().display();
}

// --- GraphError --------------------------------------------------------------------------

TEST(GraphError, DisplayNamesUnitTypeAndOutermostCause) {
  // make builds a fresh error for each case; display and debug are the exact texts expected from
  // the two renderings.
  struct Case {
    std::function<GraphError()> make;
    std::string display;
    std::string debug;
  };
  const std::vector<Case> cases = {
      {[] {
         // Display reads "unit <id> of type <Type> rejected: <cause>", while debug names the kind
         // and quotes the identifier.
         return GraphError::UnitRejected(U("en::l1"), UnitType::Lesson, ChainedError::msg("boom"));
       },
       "unit en::l1 of type Lesson rejected: boom", "UnitRejected(\"en::l1\", Lesson, boom)"},
      {[] {
         return GraphError::DependenciesRejected(U("en"), UnitType::Course,
                                                 ChainedError::msg("bad"));
       },
       "dependencies of unit en of type Course rejected: bad",
       "DependenciesRejected(\"en\", Course, bad)"},
      {[] { return GraphError::CycleCheckFailed(ChainedError::msg("loop")); },
       "cycle check failed: loop", "CycleCheckFailed(loop)"},
      // Only the outermost message of the cause shows; the rest is reached through source().
      {[] {
         // The cause is "inner" wrapped with the context "outer": display keeps only "outer",
         // while debug shows the whole chain with a "Caused by:" block and the inner message
         // indented by four spaces.
         return GraphError::UnitRejected(U("x"), UnitType::Exercise,
                                         ChainedError::msg("inner").context("outer"));
       },
       "unit x of type Exercise rejected: outer",
       "UnitRejected(\"x\", Exercise, outer\n\nCaused by:\n    inner)"},
  };
  for (const Case& c : cases) {
    const GraphError e = c.make();
    EXPECT_EQ(e.display(), c.display);
    EXPECT_EQ(e.debug(), c.debug);
    // All four kinds carry a cause, so source() is never null here; it must point at the head of
    // that cause chain, not at a copy.
    ASSERT_NE(e.source(), nullptr);
    EXPECT_EQ(e.source(), &e.cause().head());
  }
}

TEST(GraphError, ChainsThroughChainedError) {
  // The graph error is wrapped and then given a context, so the chain holds three messages.
  ChainedError chained =
      ChainedError::from(
          GraphError::CycleCheckFailed(ChainedError::msg("cycle in dependency graph detected")))
          .context("cannot build the library");
  // Messages run from the outermost outward-in: the added context, then the graph error's own
  // display, then the cause it was built with.
  EXPECT_THAT(chained.messages(),
              testing::ElementsAre("cannot build the library",
                                   "cycle check failed: cycle in dependency graph detected",
                                   "cycle in dependency graph detected"));
}

// --- Adding units ------------------------------------------------------------------------

struct RejectCase {
  // Labels the case in the SCOPED_TRACE output.
  const char* name;
  // Builds the graph the failing call runs against; it runs on a fresh graph for every case.
  std::function<void(InMemoryUnitGraph&)> setup;
  // The one call expected to fail; its result must hold an error.
  std::function<vantu::Result<void, GraphError>(InMemoryUnitGraph&)> act;
  GraphErrorKind kind;
  const char* unit;
  UnitType type;
  // Compared with the display of the cause, which is only its outermost message.
  const char* cause;
};

// With expect_unchanged set, a case also fails if the rejected call altered any part of the graph,
// which relies on InMemoryUnitGraph being copyable and comparable with ==.
void ExpectRejected(const std::vector<RejectCase>& cases, bool expect_unchanged) {
  for (const RejectCase& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryUnitGraph g;
    c.setup(g);
    // Taken after setup, so only changes made by the failing call itself are caught.
    const InMemoryUnitGraph before = g;
    const auto r = c.act(g);
    ASSERT_FALSE(r.has_value());
    const GraphError& e = r.error();
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.unit(), U(c.unit));
    EXPECT_EQ(e.unit_type(), c.type);
    EXPECT_EQ(e.cause().display(), c.cause);
    if (expect_unchanged) {
      EXPECT_TRUE(g == before);
    }
  }
}

// Any identifier already recorded blocks a new unit whatever its recorded type, and the message
// names the type being added: adding course c::l over the lesson c::l reports "course with ID c::l
// already exists".
TEST(UnitGraphAdd, DuplicateUnitsAreRejectedAndChangeNothing) {
  const auto with_units = [](InMemoryUnitGraph& g) {
    Ok(g.add_course(U("c")));
    Ok(g.add_lesson(U("c::l"), U("c")));
    Ok(g.add_exercise(U("c::l::e"), U("c::l")));
  };
  using K = GraphErrorKind;
  // All seven rejections leave the graph exactly as setup built it.
  ExpectRejected(
      {
          {"course twice", with_units, [](auto& g) { return g.add_course(U("c")); },
           K::UnitRejected, "c", UnitType::Course, "course with ID c already exists"},
          {"course over lesson", with_units, [](auto& g) { return g.add_course(U("c::l")); },
           K::UnitRejected, "c::l", UnitType::Course, "course with ID c::l already exists"},
          {"course over exercise", with_units, [](auto& g) { return g.add_course(U("c::l::e")); },
           K::UnitRejected, "c::l::e", UnitType::Course, "course with ID c::l::e already exists"},
          {"lesson twice", with_units, [](auto& g) { return g.add_lesson(U("c::l"), U("c")); },
           K::UnitRejected, "c::l", UnitType::Lesson, "lesson with ID c::l already exists"},
          {"lesson over course", with_units, [](auto& g) { return g.add_lesson(U("c"), U("d")); },
           K::UnitRejected, "c", UnitType::Lesson, "lesson with ID c already exists"},
          {"exercise twice", with_units,
           [](auto& g) { return g.add_exercise(U("c::l::e"), U("c::l")); }, K::UnitRejected,
           "c::l::e", UnitType::Exercise, "exercise with ID c::l::e already exists"},
          {"exercise over lesson", with_units,
           [](auto& g) { return g.add_exercise(U("c::l"), U("c::m")); }, K::UnitRejected, "c::l",
           UnitType::Exercise, "exercise with ID c::l already exists"},
      },
      /*expect_unchanged=*/true);
}

// The container must have the type one level up; when it does not, the error is about the new unit
// and its own type, while the cause names the container, its recorded type and the type it would
// need.
TEST(UnitGraphAdd, TypeClashOfTheContainerNamesTheNewUnitAndKeepsItsType) {
  using K = GraphErrorKind;
  const std::vector<RejectCase> cases = {
      {"lesson in a lesson", [](auto& g) { Ok(g.add_lesson(U("c::l"), U("c"))); },
       [](auto& g) { return g.add_lesson(U("c::m"), U("c::l")); }, K::UnitRejected, "c::m",
       UnitType::Lesson, "cannot update unit type of unit c::l from type Lesson) to Course."},
      {"lesson in an exercise", [](auto& g) { Ok(g.add_exercise(U("e"), U("l"))); },
       [](auto& g) { return g.add_lesson(U("m"), U("e")); }, K::UnitRejected, "m", UnitType::Lesson,
       "cannot update unit type of unit e from type Exercise) to Course."},
      {"exercise in a course", [](auto& g) { Ok(g.add_course(U("c"))); },
       [](auto& g) { return g.add_exercise(U("e"), U("c")); }, K::UnitRejected, "e",
       UnitType::Exercise, "cannot update unit type of unit c from type Course) to Lesson."},
  };
  // Not unchanged: the new unit's type is recorded before the clash with its container is found.
  ExpectRejected(cases, /*expect_unchanged=*/false);

  // Nothing is undone: the new unit's type stays, its containment is not recorded.
  InMemoryUnitGraph g;
  // c::l is a Lesson, yet add_lesson would need it to be a Course to hold c::m.
  Ok(g.add_lesson(U("c::l"), U("c")));
  ASSERT_FALSE(g.add_lesson(U("c::m"), U("c::l")).has_value());
  EXPECT_EQ(g.get_unit_type(U("c::m")), UnitType::Lesson);
  EXPECT_EQ(g.get_unit_type(U("c::l")), UnitType::Lesson);
  // Neither side of the containment exists after the failed call, while c::m keeps its type.
  EXPECT_EQ(g.get_lesson_course(U("c::m")), std::nullopt);
  EXPECT_EQ(g.get_course_lessons(U("c::l")), std::nullopt);
  // The lesson cannot be added again once its type is recorded.
  EXPECT_EQ(g.add_lesson(U("c::m"), U("c")).error().cause().display(),
            "lesson with ID c::m already exists");
}

// Each add records the unit's type and both directions of its containment, so the
// lesson-to-course, course-to-lessons, exercise-to-lesson and lesson-to-exercises queries all
// agree.
TEST(UnitGraphAdd, ContainmentIsRecordedFromBothSides) {
  InMemoryUnitGraph g;
  Ok(g.add_course(U("en")));
  Ok(g.add_lesson(U("en::l1"), U("en")));
  Ok(g.add_lesson(U("en::l2"), U("en")));
  Ok(g.add_exercise(U("en::l1::e1"), U("en::l1")));
  Ok(g.add_exercise(U("en::l1::e2"), U("en::l1")));

  EXPECT_EQ(g.get_unit_type(U("en")), UnitType::Course);
  EXPECT_EQ(g.get_unit_type(U("en::l2")), UnitType::Lesson);
  EXPECT_EQ(g.get_unit_type(U("en::l1::e2")), UnitType::Exercise);
  EXPECT_EQ(g.get_course_lessons(U("en")), Set({"en::l1", "en::l2"}));
  EXPECT_EQ(g.get_lesson_course(U("en::l2")), U("en"));
  EXPECT_EQ(g.get_lesson_exercises(U("en::l1")), Set({"en::l1::e1", "en::l1::e2"}));
  EXPECT_EQ(g.get_exercise_lesson(U("en::l1::e2")), U("en::l1"));
  // A lesson without exercises has no entry, not an empty one.
  EXPECT_EQ(g.get_lesson_exercises(U("en::l2")), std::nullopt);
  // Adding units never touches dependencies, sinks or starting lessons.
  EXPECT_TRUE(g.dependency_graph.empty());
  EXPECT_TRUE(g.dependency_sinks.empty());
  EXPECT_TRUE(g.starting_lessons_map.empty());
}

// A container named before it is added is created with the type one level up: the course of a
// lesson becomes a Course, the lesson of an exercise a Lesson.
TEST(UnitGraphAdd, ContainersNeverAddedAreRecordedWithTheirType) {
  InMemoryUnitGraph g;
  Ok(g.add_lesson(U("fr::l1"), U("fr")));
  EXPECT_EQ(g.get_unit_type(U("fr")), UnitType::Course);
  EXPECT_EQ(g.get_course_lessons(U("fr")), Set({"fr::l1"}));
  // The course now exists, so adding it explicitly is a duplicate.
  EXPECT_EQ(g.add_course(U("fr")).error().cause().display(), "course with ID fr already exists");

  Ok(g.add_exercise(U("de::l1::e1"), U("de::l1")));
  EXPECT_EQ(g.get_unit_type(U("de::l1")), UnitType::Lesson);
  EXPECT_EQ(g.get_lesson_exercises(U("de::l1")), Set({"de::l1::e1"}));
  // The lesson made implicitly by add_exercise has no course, because nothing named one.
  EXPECT_EQ(g.get_lesson_course(U("de::l1")), std::nullopt);
}

// --- Dependencies and sinks --------------------------------------------------------------

TEST(UnitGraphDependencies, RejectionsInCheckOrder) {
  using K = GraphErrorKind;
  // Leaves the graph empty, so the unit in the call is unknown to it.
  const auto none = [](InMemoryUnitGraph&) {};
  const auto with_units = [](InMemoryUnitGraph& g) {
    Ok(g.add_lesson(U("c::l"), U("c")));
    Ok(g.add_exercise(U("c::l::e"), U("c::l")));
  };
  // The order of checks is exercise type first, then depending on itself, then whether the unit
  // was explicitly added; each later case passes the earlier checks.
  ExpectRejected(
      {
          {"exercise", with_units,
           [](auto& g) { return g.add_dependencies(U("c::l::e"), UnitType::Exercise, Us({"c"})); },
           K::DependenciesRejected, "c::l::e", UnitType::Exercise,
           "exercise c::l::e cannot have dependencies"},
          // The exercise check comes first, even for an empty list or an unknown unit.
          {"exercise with itself, unknown", none,
           [](auto& g) { return g.add_dependencies(U("x"), UnitType::Exercise, Us({"x"})); },
           K::DependenciesRejected, "x", UnitType::Exercise, "exercise x cannot have dependencies"},
          {"exercise, empty list", with_units,
           [](auto& g) { return g.add_dependencies(U("c::l::e"), UnitType::Exercise, {}); },
           K::DependenciesRejected, "c::l::e", UnitType::Exercise,
           "exercise c::l::e cannot have dependencies"},
          // Depending on itself is found before the unit's existence is checked.
          {"itself, never added", none,
           [](auto& g) {
             // "a" comes before "u", so the whole list is searched for the unit itself, not just
             // its first entry.
             return g.add_dependencies(U("u"), UnitType::Course, Us({"a", "u"}));
           },
           K::DependenciesRejected, "u", UnitType::Course, "unit u cannot depend on itself"},
          {"itself, known lesson", with_units,
           [](auto& g) { return g.add_dependencies(U("c::l"), UnitType::Lesson, Us({"c::l"})); },
           K::DependenciesRejected, "c::l", UnitType::Lesson, "unit c::l cannot depend on itself"},
          {"lesson never added", with_units,
           [](auto& g) { return g.add_dependencies(U("c::m"), UnitType::Lesson, Us({"c::l"})); },
           K::DependenciesRejected, "c::m", UnitType::Lesson,
           "unit c::m of type Lesson must be explicitly added before adding dependencies"},
          {"course never added, empty list", none,
           [](auto& g) { return g.add_dependencies(U("d"), UnitType::Course, {}); },
           K::DependenciesRejected, "d", UnitType::Course,
           "unit d of type Course must be explicitly added before adding dependencies"},
      },
      /*expect_unchanged=*/true);
}

// Duplicates in the list collapse, dependencies need not exist, and a lesson given the Course type
// is accepted.
TEST(UnitGraphDependencies, RelationsBothWaysAndNoTypeMatchCheck) {
  InMemoryUnitGraph g;
  Ok(g.add_course(U("a")));
  Ok(g.add_course(U("b")));
  Ok(g.add_lesson(U("b::l"), U("b")));
  // "z" is never added: it gets a dependents entry but no type.
  Ok(g.add_dependencies(U("b"), UnitType::Course, Us({"a", "a", "z"})));
  // The given type is not compared with the recorded one, nor are the dependencies checked.
  Ok(g.add_dependencies(U("b::l"), UnitType::Course, Us({"a"})));

  EXPECT_EQ(g.get_dependencies(U("b")), Set({"a", "z"}));
  EXPECT_EQ(g.get_dependencies(U("b::l")), Set({"a"}));
  EXPECT_EQ(g.get_dependents(U("a")), Set({"b", "b::l"}));
  EXPECT_EQ(g.get_dependents(U("z")), Set({"b"}));
  // Dependencies are recorded only as relations, never as units.
  EXPECT_EQ(g.get_unit_type(U("z")), std::nullopt);
  // a has dependents but never received a list, so it has no dependencies entry at all; likewise b
  // has no dependents entry.
  EXPECT_EQ(g.get_dependencies(U("a")), std::nullopt);
  EXPECT_EQ(g.get_dependents(U("b")), std::nullopt);
}

// Each step adds one list and then compares the whole sink set, so a step both adds and drops
// sinks depending on what came before.
TEST(UnitGraphDependencies, SinksFollowEachAddition) {
  // sinks_after is the full expected set after the step, not just the change.
  struct Step {
    const char* unit;
    UnitType type;
    std::vector<InternedString> dependencies;
    UstrSet sinks_after;
  };
  const std::vector<Step> steps = {
      // An empty list makes a course a sink and gives it an empty entry.
      {"c", UnitType::Course, {}, Set({"c"})},
      // Gaining a dependency ends that; the dependency, never added itself, becomes one.
      {"c", UnitType::Course, Us({"d"}), Set({"d"})},
      // A course that has dependencies stays off the sinks when given an empty list again.
      {"c", UnitType::Course, {}, Set({"d"})},
      // A lesson is never a sink, neither as a dependent nor as a dependency.
      {"c::l", UnitType::Lesson, {}, Set({"d"})},
      {"c::m", UnitType::Lesson, Us({"c::l", "e"}), Set({"d", "e"})},
      // Dependencies with dependencies of their own are not sinks.
      {"f", UnitType::Course, Us({"c"}), Set({"d", "e"})},
  };
  // Adding units alone creates no sinks, so the set starts empty although two courses exist.
  InMemoryUnitGraph g;
  Ok(g.add_course(U("c")));
  Ok(g.add_course(U("f")));
  Ok(g.add_lesson(U("c::l"), U("c")));
  Ok(g.add_lesson(U("c::m"), U("c")));
  EXPECT_EQ(g.get_dependency_sinks(), UstrSet{});
  // Steps run in order on one graph; each builds on the state the previous one left.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& s = steps[i];
    Ok(g.add_dependencies(U(s.unit), s.type, s.dependencies));
    EXPECT_EQ(g.get_dependency_sinks(), s.sinks_after);
  }
  // The empty list of step three gave the lesson c::l an empty entry, and the second empty list
  // for c did not erase its recorded dependency d.
  EXPECT_EQ(g.get_dependencies(U("c::l")), UstrSet{});
  EXPECT_EQ(g.get_dependencies(U("c")), Set({"d"}));
}

// An empty list still creates the unit's entry but no dependents, and a course with an empty entry
// counts as a sink.
TEST(UnitGraphDependencies, EmptyListCreatesAnEmptyEntry) {
  InMemoryUnitGraph g;
  Ok(g.add_course(U("c")));
  Ok(g.add_dependencies(U("c"), UnitType::Course, {}));
  EXPECT_EQ(g.get_dependencies(U("c")), UstrSet{});
  EXPECT_TRUE(g.dependent_graph.empty());
  EXPECT_EQ(g.get_dependency_sinks(), Set({"c"}));
}

// --- Supersession ------------------------------------------------------------------------

TEST(UnitGraphSuperseded, RecordedBothWaysWithoutChecks) {
  // Supersession is recorded in both directions with no existence or type checks and no type
  // entries for the units named.
  InMemoryUnitGraph g;
  g.add_superseded(U("new"), Us({"old1", "old2"}));
  g.add_superseded(U("newer"), Us({"old1"}));
  EXPECT_EQ(g.get_superseded(U("new")), Set({"old1", "old2"}));
  EXPECT_EQ(g.get_superseding(U("old1")), Set({"new", "newer"}));
  EXPECT_EQ(g.get_superseding(U("old2")), Set({"new"}));
  EXPECT_EQ(g.get_superseded(U("old1")), std::nullopt);
  EXPECT_TRUE(g.type_map.empty());

  // An empty list changes nothing: it neither clears the existing set of "new" nor creates an
  // entry for "other".
  const InMemoryUnitGraph before = g;
  g.add_superseded(U("new"), {});
  g.add_superseded(U("other"), {});
  EXPECT_TRUE(g == before);
  EXPECT_EQ(g.get_superseded(U("other")), std::nullopt);
}

// --- Queries -----------------------------------------------------------------------------

TEST(UnitGraphQueries, UnknownIdentifiersAnswerNone) {
  // Every per-unit query answers nullopt for an identifier it has no entry for; only the sink
  // query returns a set, empty for an empty graph.
  InMemoryUnitGraph g;
  Ok(g.add_lesson(U("c::l"), U("c")));
  const InternedString x = U("unknown");
  EXPECT_EQ(g.get_unit_type(x), std::nullopt);
  EXPECT_EQ(g.get_course_lessons(x), std::nullopt);
  EXPECT_EQ(g.get_starting_lessons(x), std::nullopt);
  EXPECT_EQ(g.get_lesson_course(x), std::nullopt);
  EXPECT_EQ(g.get_lesson_exercises(x), std::nullopt);
  EXPECT_EQ(g.get_exercise_lesson(x), std::nullopt);
  EXPECT_EQ(g.get_dependencies(x), std::nullopt);
  EXPECT_EQ(g.get_dependents(x), std::nullopt);
  EXPECT_EQ(g.get_superseded(x), std::nullopt);
  EXPECT_EQ(g.get_superseding(x), std::nullopt);
  EXPECT_EQ(InMemoryUnitGraph{}.get_dependency_sinks(), UstrSet{});
}

// The queries read through the UnitGraph base reference and answer with whatever the fields hold,
// even c::l9, which was never added as a unit.
TEST(UnitGraphQueries, AnswerFromStoredFieldsAsTheyStand) {
  // A decoded graph is used as stored: nothing recomputes sinks or starting lessons.
  InMemoryUnitGraph g;
  g.starting_lessons_map[U("c")] = Set({"c::l9"});
  g.dependency_sinks = Set({"s"});
  const vantu::graph::UnitGraph& iface = g;
  EXPECT_EQ(iface.get_starting_lessons(U("c")), Set({"c::l9"}));
  EXPECT_EQ(iface.get_dependency_sinks(), Set({"s"}));
}

// --- Starting lessons --------------------------------------------------------------------

TEST(UnitGraphStartingLessons, LessonsWithoutSiblingDependencies) {
  // A starting lesson of a course is one of its lessons with no dependency on another lesson of
  // the same course; dependencies on other courses or their lessons do not count.
  InMemoryUnitGraph g;
  Ok(g.add_lesson(U("a::l1"), U("a")));
  Ok(g.add_lesson(U("a::l2"), U("a")));
  Ok(g.add_lesson(U("a::l3"), U("a")));
  Ok(g.add_lesson(U("b::l1"), U("b")));
  Ok(g.add_lesson(U("b::l2"), U("b")));
  Ok(g.add_lesson(U("z::l1"), U("z")));
  Ok(g.add_lesson(U("z::l2"), U("z")));
  Ok(g.add_course(U("empty")));
  // a::l1: no entry; a::l2: empty entry; a::l3: a sibling.
  Ok(g.add_dependencies(U("a::l2"), UnitType::Lesson, {}));
  // a::l3 depends on its sibling a::l1, so a keeps only a::l1 and a::l2.
  Ok(g.add_dependencies(U("a::l3"), UnitType::Lesson, Us({"a::l1"})));
  // b::l1 depends only on another course's lessons and on a course.
  Ok(g.add_dependencies(U("b::l1"), UnitType::Lesson, Us({"a::l3", "a"})));
  // b::l2 depends on its sibling b::l1, while b::l1 depends only on a's units, so b keeps just
  // b::l1.
  Ok(g.add_dependencies(U("b::l2"), UnitType::Lesson, Us({"a::l1", "b::l1"})));
  // Every lesson of z depends on a sibling.
  Ok(g.add_dependencies(U("z::l1"), UnitType::Lesson, Us({"z::l2"})));
  Ok(g.add_dependencies(U("z::l2"), UnitType::Lesson, Us({"z::l1"})));
  // A stale entry is replaced, one for a course without lessons is left alone.
  g.starting_lessons_map[U("a")] = Set({"stale"});
  g.starting_lessons_map[U("empty")] = Set({"kept"});

  // Recomputes the entry of each course that has lessons: a's stale set is replaced and z gets an
  // empty set, while "empty" has no lessons and keeps its entry.
  g.update_starting_lessons();
  EXPECT_EQ(g.get_starting_lessons(U("a")), Set({"a::l1", "a::l2"}));
  EXPECT_EQ(g.get_starting_lessons(U("b")), Set({"b::l1"}));
  EXPECT_EQ(g.get_starting_lessons(U("z")), UstrSet{});
  EXPECT_EQ(g.get_starting_lessons(U("empty")), Set({"kept"}));
  // Four entries: a, b and z recomputed, plus "empty" left from before.
  EXPECT_EQ(g.starting_lessons_map.size(), 4u);
}

// --- Cycle check -------------------------------------------------------------------------

struct Edges {
  // The units from lists as its dependencies, or in the supersession relation, the units it
  // supersedes.
  const char* from;
  std::vector<const char*> to;
};

// Builds a relation and, unless left out, its inverse, straight into the fields.
void Fill(UstrMap<UstrSet>& forward, UstrMap<UstrSet>& backward, const std::vector<Edges>& edges,
          const std::vector<std::pair<const char*, const char*>>& missing_inverse = {}) {
  // Every listed unit gets a forward entry, even with no targets, so { "c", {} } makes an empty
  // entry.
  for (const Edges& e : edges) {
    UstrSet& out = forward[U(e.from)];
    for (const char* t : e.to) {
      out.insert(U(t));
      bool skip = false;
      // A pair in missing_inverse drops just that reverse link: with a→b and c→b and the pair (a,
      // b) missing, the reverse entry for b holds only c.
      for (const auto& [f, m] : missing_inverse) skip |= U(f) == U(e.from) && U(m) == U(t);
      if (!skip) backward[U(t)].insert(U(e.from));
    }
  }
}

// check_cycles walks dependencies, then supersession, checking that each forward link has its
// reverse link and that no unit is reached again on its own path, and stops at the first problem
// found.
TEST(UnitGraphCheckCycles, ReportsTheFirstProblem) {
  struct Case {
    const char* name;
    std::vector<Edges> dependencies;
    std::vector<std::pair<const char*, const char*>> missing_dependent;
    std::vector<Edges> superseded;
    std::vector<std::pair<const char*, const char*>> missing_superseding;
    // nullopt means the check must pass.
    std::optional<std::string> message;  // none: the check passes
  };
  // The diamond reaches d twice by separate paths and is no cycle; the "shared unit" case hides
  // its loop y→z→y below a unit reached from two places.
  const std::vector<Case> cases = {
      {"empty graph", {}, {}, {}, {}, std::nullopt},
      {"chain and empty entry", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {}, {}, {}, std::nullopt},
      {"diamond is no cycle",
       {{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"d", {"e"}}},
       {},
       {{"n", {"o1", "o2"}}, {"o1", {"o2"}}},
       {},
       std::nullopt},
      {"two-unit dependency cycle",
       {{"a", {"b"}}, {"b", {"a"}}},
       {},
       {},
       {},
       "cycle in dependency graph detected"},
      {"three-unit dependency cycle",
       {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}},
       {},
       {},
       {},
       "cycle in dependency graph detected"},
      {"self dependency", {{"a", {"a"}}}, {}, {}, {}, "cycle in dependency graph detected"},
      {"cycle below a shared unit",
       {{"r", {"x", "y"}}, {"x", {"y"}}, {"y", {"z"}}, {"z", {"y"}}},
       {},
       {},
       {},
       "cycle in dependency graph detected"},
      {"dependent missing, no entry",
       {{"a", {"b"}}},
       {{"a", "b"}},
       {},
       {},
       "unit a lists unit b as a dependency but the dependent relationship does not exist"},
      {"dependent missing from an entry",
       {{"a", {"b"}}, {"c", {"b"}}},
       {{"a", "b"}},
       {},
       {},
       "unit a lists unit b as a dependency but the dependent relationship does not exist"},
      {"superseded cycle",
       {{"a", {"b"}}},
       {},
       {{"s", {"t"}}, {"t", {"s"}}},
       {},
       "cycle in superseded graph detected"},
      {"superseding missing",
       {},
       {},
       {{"s", {"t"}}},
       {{"s", "t"}},
       "unit s lists unit t as a superseded unit but the superseding relationship does not "
       "exist"},
      // The dependency walk runs first.
      {"both walks fail",
       {{"a", {"a"}}},
       {},
       {{"s", {"s"}}},
       {},
       "cycle in dependency graph detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InMemoryUnitGraph g;
    // Both relations are written straight into the fields, so states the adding operations would
    // not produce can be tested.
    Fill(g.dependency_graph, g.dependent_graph, c.dependencies, c.missing_dependent);
    Fill(g.superseded_graph, g.superseding_graph, c.superseded, c.missing_superseding);
    const auto r = g.check_cycles();
    if (!c.message) {
      EXPECT_TRUE(r.has_value()) << r.error().display();
      continue;
    }
    ASSERT_FALSE(r.has_value());
    // A cycle-check error names no unit and no type; the cause message alone tells which walk
    // failed.
    EXPECT_EQ(r.error().kind(), GraphErrorKind::CycleCheckFailed);
    EXPECT_EQ(r.error().unit(), std::nullopt);
    EXPECT_EQ(r.error().unit_type(), std::nullopt);
    EXPECT_EQ(r.error().cause().display(), *c.message);
  }
}

// add_dependencies does not look for cycles, so the edge a→b that closes b→a is accepted and only
// check_cycles reports it.
TEST(UnitGraphCheckCycles, GraphBuiltByTheOperations) {
  InMemoryUnitGraph g;
  Ok(g.add_course(U("a")));
  Ok(g.add_course(U("b")));
  Ok(g.add_lesson(U("a::l1"), U("a")));
  Ok(g.add_lesson(U("a::l2"), U("a")));
  Ok(g.add_dependencies(U("b"), UnitType::Course, Us({"a"})));
  Ok(g.add_dependencies(U("a::l2"), UnitType::Lesson, Us({"a::l1"})));
  // Supersession b over a runs the same way as the dependency b→a and is no cycle in its own
  // relation.
  g.add_superseded(U("b"), Us({"a"}));
  Ok(g.check_cycles());

  Ok(g.add_dependencies(U("a"), UnitType::Course, Us({"b"})));
  EXPECT_EQ(g.check_cycles().error().cause().display(), "cycle in dependency graph detected");
}

// --- DOT export --------------------------------------------------------------------------

TEST(UnitGraphDot, EmptyGraph) {
  // With nothing in it, both modes give just the header and the closing brace.
  const InMemoryUnitGraph g;
  EXPECT_EQ(g.generate_dot_graph(false), "digraph dependent_graph {\n}\n");
  EXPECT_EQ(g.generate_dot_graph(true), "digraph dependent_graph {\n}\n");
}

// Course b depends on a and on c::no_lessons; within a, l2 depends on l1; b::l1 depends on a::l2
// and on a itself.
InMemoryUnitGraph TwoCourses() {
  InMemoryUnitGraph g;
  // Added out of order, so that only sorting gives the expected text.
  Ok(g.add_course(U("b::course")));
  Ok(g.add_course(U("a::course")));
  Ok(g.add_course(U("c::no_lessons")));
  Ok(g.add_lesson(U("b::course::l1"), U("b::course")));
  Ok(g.add_lesson(U("a::course::l2"), U("a::course")));
  Ok(g.add_lesson(U("a::course::l1"), U("a::course")));
  Ok(g.add_exercise(U("a::course::l1::e1"), U("a::course::l1")));
  Ok(g.add_dependencies(U("b::course"), UnitType::Course, Us({"a::course", "c::no_lessons"})));
  Ok(g.add_dependencies(U("a::course::l2"), UnitType::Lesson, Us({"a::course::l1"})));
  Ok(g.add_dependencies(U("b::course::l1"), UnitType::Lesson, Us({"a::course::l2", "a::course"})));
  // Needed before export: the course-to-starting-lesson edges come from the starting lessons map.
  g.update_starting_lessons();
  return g;
}

// Courses are red and lessons blue, each node line followed by its edges, sorted: a::course points
// to its starting lesson a::course::l1 and to its dependents. Neither the exercise nor
// c::no_lessons, a course with no lessons, gets a node or an edge.
TEST(UnitGraphDot, FullGraphByteForByte) {
  EXPECT_EQ(TwoCourses().generate_dot_graph(false),
            "digraph dependent_graph {\n"
            "    \"a::course\" [color=red, style=filled]\n"
            "    \"a::course\" -> \"a::course::l1\"\n"
            "    \"a::course\" -> \"b::course\"\n"
            "    \"a::course\" -> \"b::course::l1\"\n"
            "    \"a::course::l1\" [color=blue, style=filled]\n"
            "    \"a::course::l1\" -> \"a::course::l2\"\n"
            "    \"a::course::l2\" [color=blue, style=filled]\n"
            "    \"a::course::l2\" -> \"b::course::l1\"\n"
            "    \"b::course\" [color=red, style=filled]\n"
            "    \"b::course\" -> \"b::course::l1\"\n"
            "    \"b::course::l1\" [color=blue, style=filled]\n"
            "}\n");
}

// Only course nodes and edges between courses remain: b::course depends on a::course.
TEST(UnitGraphDot, CoursesOnlyKeepsCourseNodesAndCourseEdges) {
  EXPECT_EQ(TwoCourses().generate_dot_graph(true),
            "digraph dependent_graph {\n"
            "    \"a::course\" [color=red, style=filled]\n"
            "    \"a::course\" -> \"b::course\"\n"
            "    \"b::course\" [color=red, style=filled]\n"
            "}\n");
}

TEST(UnitGraphDot, SortsByBytesAndKeepsDuplicates) {
  InMemoryUnitGraph g;
  // Byte order: upper case before lower case, a prefix before its extensions, ':' before 'l',
  // and multi-byte UTF-8 after ASCII.
  for (const char* c : {"\xc3\xa9t\xc3\xa9", "alpha", "a::b", "Zeta", "a"}) {
    // Each course X gets one lesson X::l, which also records X as a Course.
    Ok(g.add_lesson(U((std::string(c) + "::l").c_str()), U(c)));
  }
  // A lesson that depends on its own course is both a dependent and a starting lesson of it.
  Ok(g.add_dependencies(U("a::l"), UnitType::Lesson, Us({"a"})));
  g.update_starting_lessons();
  EXPECT_EQ(g.generate_dot_graph(true),
            "digraph dependent_graph {\n"
            "    \"Zeta\" [color=red, style=filled]\n"
            "    \"a\" [color=red, style=filled]\n"
            "    \"a::b\" [color=red, style=filled]\n"
            "    \"alpha\" [color=red, style=filled]\n"
            "    \"\xc3\xa9t\xc3\xa9\" [color=red, style=filled]\n"
            "}\n");
  // Lessons follow their course rather than taking their own byte position, so a::l comes before
  // the course a::b although 'b' sorts before 'l'.
  const std::string full = g.generate_dot_graph(false);
  // The edge to a::l appears twice: once as the starting lesson and once as the dependent.
  EXPECT_THAT(full, testing::HasSubstr("    \"a\" [color=red, style=filled]\n"
                                       "    \"a\" -> \"a::l\"\n"
                                       "    \"a\" -> \"a::l\"\n"
                                       "    \"a::l\" [color=blue, style=filled]\n"
                                       "    \"a::b\" [color=red, style=filled]\n"));
}

// The quote in the identifier is written as it stands inside the quoted node name.
TEST(UnitGraphDot, IdentifiersAreWrittenUnescaped) {
  InMemoryUnitGraph g;
  Ok(g.add_lesson(U("q\"uote::l"), U("q\"uote")));
  EXPECT_EQ(g.generate_dot_graph(true),
            "digraph dependent_graph {\n"
            "    \"q\"uote\" [color=red, style=filled]\n"
            "}\n");
}

}  // namespace
