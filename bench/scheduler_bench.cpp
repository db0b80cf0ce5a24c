// The depth-first scheduler on generated libraries shaped like the embedded one, at 1x, 10x
// and 100x its size (about 2.2 MB encoded at 1x), encoded and decoded as the engine opens
// them, with a practice history: the first fifth of the courses practised well, the next
// course begun. Real stores in a temporary folder.
//
// BM_GetExerciseBatchCold builds a new scheduler per batch (empty score caches, as after
// opening); BM_GetExerciseBatchWarm reuses one. The counter "candidates" is the number the walk
// found.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/library_generator.hpp"
#include "vantu/blacklist.hpp"
#include "vantu/course_library.hpp"
#include "vantu/filter_manager.hpp"
#include "vantu/practice_rewards.hpp"
#include "vantu/practice_stats.hpp"
#include "vantu/review_list.hpp"
#include "vantu/scheduler.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/temp_dir.hpp"

namespace {

using namespace vantu;
using data::MasteryScore;

template <class T>
Shared<T> open_store(Result<std::unique_ptr<T>, ChainedError> r) {
  if (!r) {
    std::fprintf(stderr, "cannot open a store: %s\n", r.error().display().c_str());
    std::abort();
  }
  return Shared<T>(std::move(*r));
}

struct Library {
  TempDir dir = TempDir::must_create();  // first in, last out: the stores close before it
  scheduler::data::SchedulerData data;
  InternedString practised_exercise;
  InternedString first_course;
  std::size_t exercises = 0;
};

// The engine only ever holds a decoded library, so the benchmarks walk one: a decoded graph's
// maps lie in memory in the order they were read, a generated one's in the order it grew.
SerializedCourseLibrary decoded(const SerializedCourseLibrary& generated) {
  const std::vector<std::uint8_t> bytes = encode_library(generated);
  auto lib = decode_library_from_slice(bytes);
  if (!lib) {
    std::fprintf(stderr, "cannot decode the generated library: %s\n",
                 lib.error().display().c_str());
    std::abort();
  }
  return std::move(lib->first);
}

Library build(std::size_t scale) {
  bench::LibraryShape shape;
  shape.courses *= scale;
  SerializedCourseLibrary lib = decoded(bench::make_library(shape));

  Library out;
  auto& d = out.data;
  d.practice_stats = open_store<practice_stats::PracticeStats>(
      practice_stats::LocalPracticeStats::new_from_disk((out.dir.path() / "stats.db").string()));
  d.practice_rewards = open_store<practice_rewards::PracticeRewards>(
      practice_rewards::LocalPracticeRewards::new_from_disk(
          (out.dir.path() / "rewards.db").string()));
  d.blacklist = open_store<blacklist::Blacklist>(
      blacklist::LocalBlacklist::new_from_disk((out.dir.path() / "blacklist.db").string()));
  d.review_list = open_store<review_list::ReviewList>(
      review_list::LocalReviewList::new_from_disk((out.dir.path() / "review.db").string()));
  std::filesystem::create_directory(out.dir.path() / "filters");
  auto filters = filter_manager::LocalFilterManager::new_(out.dir.path() / "filters");
  if (!filters) std::abort();
  d.filter_manager = Shared<filter_manager::FilterManager>(
      std::make_unique<filter_manager::LocalFilterManager>(std::move(*filters)));

  // History: the first fifth of the courses practised well (two trials each), then one
  // course begun with a mix of weak, fair and unpractised exercises.
  const std::int64_t now = std::time(nullptr);
  const std::size_t practised = shape.courses / 5;
  auto stats = d.practice_stats.write();
  for (const auto& [id, manifest] : lib.courses) {
    (void)manifest;
    const std::string text = id.to_string();
    const std::size_t index = std::stoul(text.substr(text.rfind('_') + 1));
    if (index == 0) out.first_course = id;
    if (index > practised) continue;
    const UstrSet lessons = lib.graph.get_course_lessons(id).value_or(UstrSet{});
    for (InternedString lesson : lessons) {
      std::size_t e = 0;
      const UstrSet exercises = lib.graph.get_lesson_exercises(lesson).value_or(UstrSet{});
      for (InternedString exercise : exercises) {
        ++e;
        if (index < practised) {
          (void)stats->record_exercise_score(exercise, MasteryScore::Four, now - 3 * 86400);
          (void)stats->record_exercise_score(exercise, MasteryScore::Five, now - 86400);
          out.practised_exercise = exercise;
        } else if (e % 3 != 0) {
          (void)stats->record_exercise_score(
              exercise, e % 3 == 1 ? MasteryScore::Two : MasteryScore::Three, now - 86400);
        }
      }
    }
  }
  out.exercises = lib.exercises.size();
  // The real course library, sharing its graph handle with the scheduler as in the engine.
  auto local = course_library::LocalCourseLibrary::new_from_serialized(std::move(lib), {});
  if (!local) std::abort();
  Shared<course_library::LocalCourseLibrary> library(
      std::make_unique<course_library::LocalCourseLibrary>(std::move(*local)));
  d.unit_graph = library.read()->unit_graph();
  d.course_library = library;
  return out;
}

Library& library(std::size_t scale) {
  static std::map<std::size_t, std::unique_ptr<Library>> built;
  auto& slot = built[scale];
  if (!slot) slot = std::make_unique<Library>(build(scale));
  return *slot;
}

void report(benchmark::State& state, const Library& lib, const scheduler::DepthFirstScheduler& s) {
  scheduler::Walk walk(lib.data);
  auto candidates = s.candidate_search(walk).gather_candidates(std::nullopt);
  state.counters["candidates"] = candidates ? static_cast<double>(candidates->size()) : -1;
  state.counters["exercises"] = static_cast<double>(lib.exercises);
}

void BM_GetExerciseBatchCold(benchmark::State& state) {
  Library& lib = library(static_cast<std::size_t>(state.range(0)));
  // The graph's compact view is built by the first batch after opening (BM_BuildGraphView).
  (void)scheduler::DepthFirstScheduler(lib.data).get_exercise_batch(std::nullopt);
  std::size_t batch = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = std::make_unique<scheduler::DepthFirstScheduler>(lib.data);
    state.ResumeTiming();
    auto r = s->get_exercise_batch(std::nullopt);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    batch = r->size();
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["batch"] = static_cast<double>(batch);
  report(state, lib, scheduler::DepthFirstScheduler(lib.data));
}
BENCHMARK(BM_GetExerciseBatchCold)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_GetExerciseBatchWarm(benchmark::State& state) {
  Library& lib = library(static_cast<std::size_t>(state.range(0)));
  scheduler::DepthFirstScheduler s(lib.data);
  (void)s.get_exercise_batch(std::nullopt);
  std::size_t batch = 0;
  for (auto _ : state) {
    auto r = s.get_exercise_batch(std::nullopt);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    batch = r->size();
  }
  state.counters["batch"] = static_cast<double>(batch);
  report(state, lib, s);
}
BENCHMARK(BM_GetExerciseBatchWarm)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// One trial and its rewards written to the stores, with a warm scorer.
void BM_ScoreExercise(benchmark::State& state) {
  Library& lib = library(static_cast<std::size_t>(state.range(0)));
  scheduler::DepthFirstScheduler s(lib.data);
  (void)s.get_exercise_batch(std::nullopt);
  std::int64_t t = std::time(nullptr);
  for (auto _ : state) {
    auto r = s.score_exercise(lib.practised_exercise, MasteryScore::Five, ++t);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
  }
}
BENCHMARK(BM_ScoreExercise)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// A course's score from nothing cached: its lessons and their exercises are scored again.
void BM_GetUnitScoreOfCourse(benchmark::State& state) {
  Library& lib = library(static_cast<std::size_t>(state.range(0)));
  scheduler::DepthFirstScheduler s(lib.data);
  const InternedString course = lib.first_course;
  for (auto _ : state) {
    {
      scheduler::Walk walk(lib.data);
      s.unit_scorer().invalidate_cached_scores(walk, course);
    }
    auto r = s.get_unit_score(course);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(*r);
  }
}
BENCHMARK(BM_GetUnitScoreOfCourse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// The compact view of the graph that the walks ask, built once per graph state: the first
// batch after opening pays this.
void BM_BuildGraphView(benchmark::State& state) {
  Library& lib = library(static_cast<std::size_t>(state.range(0)));
  auto graph = lib.data.unit_graph.read();
  const auto* concrete = dynamic_cast<const graph::InMemoryUnitGraph*>(&*graph);
  if (concrete == nullptr) {
    state.SkipWithError("not the in-memory graph");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(graph::GraphView(*concrete));
}
BENCHMARK(BM_BuildGraphView)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
