// Unit graph look-ups on a synthetic library of a few thousand units, as the scheduler and
// the course library make them, plus building, checking and exporting the whole graph.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vantu/graph.hpp"
#include "vantu/shared.hpp"

namespace {

using vantu::InternedString;
using vantu::graph::InMemoryUnitGraph;
using vantu::graph::UnitType;

// 24 courses of 14 lessons of 10 exercises: 336 lessons, 3360 exercises, 3720 units in all.
constexpr int kCourses = 24;
constexpr int kLessonsPerCourse = 14;
constexpr int kExercisesPerLesson = 10;

struct Library {
  std::vector<InternedString> courses, lessons, exercises, all;
};

// Built once, on the first call. build and the queries index these vectors by position: lesson s
// of course c sits at c * 14 + s, its exercise e at that index * 10 + e, and all holds the
// courses, then the lessons, then the exercises.
const Library& library() {
  static const Library lib = [] {
    Library l;
    for (int c = 0; c < kCourses; ++c) {
      const std::string course = fmt::format("ludora::en::words::{}", c);
      l.courses.emplace_back(course);
      for (int s = 0; s < kLessonsPerCourse; ++s) {
        const std::string lesson = fmt::format("{}::lesson_{}", course, s);
        l.lessons.emplace_back(lesson);
        for (int e = 0; e < kExercisesPerLesson; ++e) {
          l.exercises.emplace_back(fmt::format("{}::exercise_{}", lesson, e));
        }
      }
    }
    l.all = l.courses;
    l.all.insert(l.all.end(), l.lessons.begin(), l.lessons.end());
    l.all.insert(l.all.end(), l.exercises.begin(), l.exercises.end());
    return l;
  }();
  return lib;
}

// Any failed step aborts the run, since every benchmark reads the one graph built here.
void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "building the benchmark graph failed: %s\n", what);
    std::abort();
  }
}

// Each course depends on the two before it; each lesson on the one before it in its course,
// and every fourth lesson also on a lesson of the previous course.
InMemoryUnitGraph build() {
  const Library& l = library();
  InMemoryUnitGraph g;
  for (int c = 0; c < kCourses; ++c) {
    must(g.add_course(l.courses[c]).has_value(), "course");
    std::vector<InternedString> deps;
    // Course 0 gets no dependencies and course 1 only course 0.
    for (int d = c - 2; d < c; ++d) {
      if (d >= 0) deps.push_back(l.courses[d]);
    }
    must(g.add_dependencies(l.courses[c], UnitType::Course, deps).has_value(), "course deps");
    for (int s = 0; s < kLessonsPerCourse; ++s) {
      const int li = c * kLessonsPerCourse + s;
      must(g.add_lesson(l.lessons[li], l.courses[c]).has_value(), "lesson");
      for (int e = 0; e < kExercisesPerLesson; ++e) {
        must(g.add_exercise(l.exercises[li * kExercisesPerLesson + e], l.lessons[li]).has_value(),
             "exercise");
      }
      std::vector<InternedString> lesson_deps;
      if (s > 0) lesson_deps.push_back(l.lessons[li - 1]);
      // The lesson at the same position in the previous course: for c = 1, s = 4, li is 18, and
      // its dependencies are lessons 17 and 4.
      if (c > 0 && s % 4 == 0) lesson_deps.push_back(l.lessons[li - kLessonsPerCourse]);
      must(g.add_dependencies(l.lessons[li], UnitType::Lesson, lesson_deps).has_value(),
           "lesson deps");
    }
    // Courses 3, 6, ..., 21 each supersede the course before them.
    if (c % 3 == 0 && c > 0) g.add_superseded(l.courses[c], {l.courses[c - 1]});
  }
  // Starting lessons are computed once every dependency is in; the cycle check must then pass for
  // the graph to be used.
  g.update_starting_lessons();
  must(g.check_cycles().has_value(), "cycle check");
  return g;
}

const InMemoryUnitGraph& graph() {
  // Static, so the graph is built once and shared by every query benchmark.
  static const InMemoryUnitGraph g = build();
  return g;
}

// Runs one query over a list of units in turn, through the interface as the engine does.
template <class Query>
void run_query(benchmark::State& state, const std::vector<InternedString>& units, Query query) {
  const vantu::graph::UnitGraph& g = graph();
  // Walks the list round robin, wrapping to 0, so successive iterations ask about different units.
  std::size_t i = 0;
  for (auto _ : state) {
    auto r = query(g, units[i]);
    benchmark::DoNotOptimize(r);
    if (++i == units.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  // Reports the size of the whole library, whatever list was queried.
  state.counters["units"] = static_cast<double>(library().all.size());
}

void BM_GetUnitType(benchmark::State& state) {
  run_query(state, library().all,
            [](const auto& g, InternedString u) { return g.get_unit_type(u); });
}
void BM_GetLessonExercises(benchmark::State& state) {
  run_query(state, library().lessons,
            [](const auto& g, InternedString u) { return g.get_lesson_exercises(u); });
}
void BM_GetExerciseLesson(benchmark::State& state) {
  run_query(state, library().exercises,
            [](const auto& g, InternedString u) { return g.get_exercise_lesson(u); });
}
void BM_GetCourseLessons(benchmark::State& state) {
  run_query(state, library().courses,
            [](const auto& g, InternedString u) { return g.get_course_lessons(u); });
}
void BM_GetStartingLessons(benchmark::State& state) {
  run_query(state, library().courses,
            [](const auto& g, InternedString u) { return g.get_starting_lessons(u); });
}
void BM_GetDependencies(benchmark::State& state) {
  run_query(state, library().lessons,
            [](const auto& g, InternedString u) { return g.get_dependencies(u); });
}
void BM_GetDependents(benchmark::State& state) {
  run_query(state, library().lessons,
            [](const auto& g, InternedString u) { return g.get_dependents(u); });
}
void BM_GetLessonCourse(benchmark::State& state) {
  run_query(state, library().lessons,
            [](const auto& g, InternedString u) { return g.get_lesson_course(u); });
}
// Unknown identifiers answer none without allocating.
void BM_GetDependenciesOfExercise(benchmark::State& state) {
  run_query(state, library().exercises,
            [](const auto& g, InternedString u) { return g.get_dependencies(u); });
}
void BM_GetDependencySinks(benchmark::State& state) {
  const vantu::graph::UnitGraph& g = graph();
  // Takes no unit, so the same call repeats each iteration.
  for (auto _ : state) benchmark::DoNotOptimize(g.get_dependency_sinks());
}

// The engine's real path: take the shared lock, look up, copy, release.
void BM_GetLessonExercisesUnderSharedLock(benchmark::State& state) {
  // A copy of the graph held behind the shared wrapper, made once and read by all threads of the
  // run.
  static const auto shared =
      vantu::Shared<vantu::graph::UnitGraph>(std::make_unique<InMemoryUnitGraph>(graph()));
  const auto& lessons = library().lessons;
  // Threads start at spread offsets: thread 3 starts at 3 * 31 % 336 = 93.
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 31 % lessons.size();
  for (auto _ : state) {
    auto r = shared.read()->get_lesson_exercises(lessons[i]);
    benchmark::DoNotOptimize(r);
    if (++i == lessons.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BuildGraph(benchmark::State& state) {
  // Calls library() before the loop so building the identifier lists is not timed.
  library();
  // Each iteration builds and discards a full graph, including the starting-lesson update and the
  // cycle check.
  for (auto _ : state) benchmark::DoNotOptimize(build());
}
void BM_CheckCycles(benchmark::State& state) {
  const InMemoryUnitGraph& g = graph();
  for (auto _ : state) benchmark::DoNotOptimize(g.check_cycles());
}
void BM_GenerateDotGraph(benchmark::State& state) {
  const InMemoryUnitGraph& g = graph();
  // Argument 1 sets courses_only, 0 clears it.
  const bool courses_only = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(g.generate_dot_graph(courses_only));
}

// Five repetitions of each give a spread for every look-up.
BENCHMARK(BM_GetUnitType)->Repetitions(5);
BENCHMARK(BM_GetLessonExercises)->Repetitions(5);
BENCHMARK(BM_GetExerciseLesson)->Repetitions(5);
BENCHMARK(BM_GetCourseLessons)->Repetitions(5);
BENCHMARK(BM_GetStartingLessons)->Repetitions(5);
BENCHMARK(BM_GetDependencies)->Repetitions(5);
BENCHMARK(BM_GetDependents)->Repetitions(5);
BENCHMARK(BM_GetLessonCourse)->Repetitions(5);
BENCHMARK(BM_GetDependenciesOfExercise)->Repetitions(5);
BENCHMARK(BM_GetDependencySinks)->Repetitions(5);
// Runs with 1 and with 4 threads on wall time, so contention on the shared lock shows in the
// reported time.
BENCHMARK(BM_GetLessonExercisesUnderSharedLock)
    ->Repetitions(5)
    ->Threads(1)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_BuildGraph)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckCycles)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateDotGraph)->Arg(0)->Arg(1)->Repetitions(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
