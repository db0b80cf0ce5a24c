// The compact view of the unit graph answers as the graph's own queries do, member order
// included, and follows the graph's changes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vantu/graph.hpp"

namespace {

using vantu::InternedString;
using vantu::UstrSet;
using vantu::graph::GraphView;
using vantu::graph::InMemoryUnitGraph;
using vantu::graph::UnitType;

// Shorthand that interns a unit name so the tests read as plain text.
InternedString U(std::string_view text) { return InternedString(text); }

// Copies the set into a vector in the set's own iteration order, so EXPECT_EQ compares member
// order as well as content. A missing set stays nullopt, keeping "no entry" apart from "empty
// set".
std::optional<std::vector<InternedString>> listed(const std::optional<UstrSet>& set) {
  if (!set) return std::nullopt;
  return std::vector<InternedString>(set->begin(), set->end());
}

// Same conversion for the view's member lists, so answers from view and graph compare as the same
// type.
std::optional<std::vector<InternedString>> listed(
    const std::optional<GraphView::Members>& members) {
  if (!members) return std::nullopt;
  return std::vector<InternedString>(members->begin(), members->end());
}

// Every question the view answers, for every unit the graph names and one it does not.
void expect_same_answers(const InMemoryUnitGraph& g, const GraphView& v) {
  // Seeded with a name the graph never holds, so both sides are also asked about an unknown unit.
  UstrSet units{U("nowhere::at::all")};
  // Collects keys and every member, so units named only inside a relation, such as a dependency
  // never added, are queried too.
  auto add_set_map = [&](const vantu::UstrMap<UstrSet>& m) {
    for (const auto& [k, members] : m) {
      units.insert(k);
      units.insert(members.begin(), members.end());
    }
  };
  for (const auto& [k, t] : g.type_map) units.insert(k);
  // Both the lesson and its course are collected.
  for (const auto& [k, t] : g.lesson_course_map) units.insert({k, t});
  for (const auto& [k, t] : g.exercise_lesson_map) units.insert({k, t});
  add_set_map(g.course_lesson_map);
  add_set_map(g.starting_lessons_map);
  add_set_map(g.lesson_exercise_map);
  add_set_map(g.dependency_graph);
  add_set_map(g.dependent_graph);
  add_set_map(g.superseding_graph);
  // Each unit is asked every per-unit question, and SCOPED_TRACE names the unit in any failure.
  for (InternedString u : units) {
    SCOPED_TRACE(u.to_string());
    EXPECT_EQ(v.unit_type(u), g.get_unit_type(u));
    EXPECT_EQ(listed(v.course_lessons(u)), listed(g.get_course_lessons(u)));
    EXPECT_EQ(listed(v.starting_lessons(u)), listed(g.get_starting_lessons(u)));
    EXPECT_EQ(v.lesson_course(u), g.get_lesson_course(u));
    EXPECT_EQ(listed(v.lesson_exercises(u)), listed(g.get_lesson_exercises(u)));
    EXPECT_EQ(v.exercise_lesson(u), g.get_exercise_lesson(u));
    EXPECT_EQ(listed(v.dependencies(u)), listed(g.get_dependencies(u)));
    EXPECT_EQ(listed(v.dependents(u)), listed(g.get_dependents(u)));
    EXPECT_EQ(listed(v.superseding(u)), listed(g.get_superseding(u)));
  }
  // The sinks are not per unit. Wrapping them in optionals reuses the listed overloads, so their
  // order is compared too.
  EXPECT_EQ(listed(std::optional(v.dependency_sinks())), listed(std::optional(g.dependency_sinks)));
}

// Course c depends on c-1, and from c3 on each course supersedes the one three before it. Each
// course has four chained lessons with three exercises each. For c5: it depends on c4 and
// supersedes c2, c5::l2 depends on c5::l1, and c5::l2 holds e0 to e2.
InMemoryUnitGraph built_graph(int courses) {
  InMemoryUnitGraph g;
  for (int c = 0; c < courses; ++c) {
    const InternedString course = U(fmt::format("c{}", c));
    EXPECT_TRUE(g.add_course(course));
    if (c > 0) {
      EXPECT_TRUE(g.add_dependencies(course, UnitType::Course, {U(fmt::format("c{}", c - 1))}));
    }
    if (c >= 3) g.add_superseded(course, {U(fmt::format("c{}", c - 3))});
    for (int l = 0; l < 4; ++l) {
      const InternedString lesson = U(fmt::format("c{}::l{}", c, l));
      EXPECT_TRUE(g.add_lesson(lesson, course));
      if (l > 0) {
        EXPECT_TRUE(
            g.add_dependencies(lesson, UnitType::Lesson, {U(fmt::format("c{}::l{}", c, l - 1))}));
      }
      for (int e = 0; e < 3; ++e) {
        EXPECT_TRUE(g.add_exercise(U(fmt::format("c{}::l{}::e{}", c, l, e)), lesson));
      }
    }
  }
  // A dependency on a unit the graph never received.
  EXPECT_TRUE(g.add_course(U("extra")));
  EXPECT_TRUE(g.add_dependencies(U("extra"), UnitType::Course, {U("missing::course")}));
  // A course with an empty lesson set, as the decoder may give.
  g.course_lesson_map[U("c0::empty")];
  // Called here, after every lesson and dependency above is in place.
  g.update_starting_lessons();
  return g;
}

TEST(GraphView, AnswersAsTheGraphDoes) {
  // Zero courses leaves only "extra" and the empty course. One course has no links between
  // courses, and seven or more include superseding.
  for (int courses : {0, 1, 7, 60}) {
    SCOPED_TRACE(courses);
    const InMemoryUnitGraph g = built_graph(courses);
    expect_same_answers(g, *g.view());
  }
}

// Only one unit has a type, while the relations name 1500 others: 500 units, 500 dependencies and
// 500 lessons. A view built from the type map alone would miss them.
TEST(GraphView, UnitsNamedOnlyInRelationsAreFound) {
  // Far more units in the relations than in the type map, filled as the decoder fills them.
  InMemoryUnitGraph g;
  g.type_map.emplace(U("only::typed"), UnitType::Course);
  for (int i = 0; i < 500; ++i) {
    const InternedString unit = U(fmt::format("untyped::{}", i));
    g.dependency_graph[unit].insert(U(fmt::format("untyped::dep::{}", i)));
    g.dependent_graph[U(fmt::format("untyped::dep::{}", i))].insert(unit);
    g.lesson_course_map.emplace(U(fmt::format("untyped::lesson::{}", i)), unit);
  }
  expect_same_answers(g, *g.view());
}

TEST(GraphView, FollowsChangesAndKeepsOldViewsAsTheyWere) {
  InMemoryUnitGraph g = built_graph(2);
  const auto before = g.view();
  // Two views compare equal here as handles, not by content.
  EXPECT_EQ(g.view(), before);  // shared until the graph changes

  ASSERT_TRUE(g.add_course(U("late")));
  ASSERT_TRUE(g.add_lesson(U("late::l"), U("late")));
  ASSERT_TRUE(g.add_dependencies(U("late"), UnitType::Course, {U("c1")}));
  g.update_starting_lessons();
  const auto after = g.view();
  // In built_graph(2) nothing depends on c1. The old view therefore still has no dependents entry
  // for it, and it does not know "late".
  EXPECT_NE(after, before);
  expect_same_answers(g, *after);
  EXPECT_EQ(before->unit_type(U("late")), std::nullopt);
  EXPECT_EQ(listed(before->dependents(U("c1"))), std::nullopt);

  // A copy of the graph answers from its own content.
  InMemoryUnitGraph copy = g;
  ASSERT_TRUE(copy.add_exercise(U("late::l::e"), U("late::l")));
  expect_same_answers(copy, *copy.view());
  EXPECT_EQ(g.view()->exercise_lesson(U("late::l::e")), std::nullopt);
}

}  // namespace
