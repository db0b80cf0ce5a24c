// The practice-statistics store on a real file: one scored trial followed by the scorer's read,
// and the scorer's read of one exercise once the file holds 100,000 trials.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "vantu/practice_stats.hpp"
#include "vantu/temp_dir.hpp"

namespace {

using vantu::InternedString;
using vantu::practice_stats::LocalPracticeStats;

using vantu::TempDir;

std::unique_ptr<LocalPracticeStats> open_store(const TempDir& dir) {
  auto store = LocalPracticeStats::new_from_disk(dir.file("practice_stats.db"));
  if (!store) throw std::runtime_error(store.error().display());
  return std::move(*store);
}

// `trials` trials spread evenly over `exercises` exercises, written in one transaction.
void fill(LocalPracticeStats& store, int trials, int exercises) {
  auto connection = store.pool().get();
  if (!connection) throw std::runtime_error(connection.error().display());
  auto& c = **connection;
  auto check = [](const auto& result) {
    if (!result) throw std::runtime_error(result.error().display());
  };
  check(c.execute_batch("BEGIN"));
  for (int e = 0; e < exercises; ++e) {
    auto uid = c.prepare_cached("INSERT INTO uids(unit_id) VALUES (?1)");
    check(uid);
    check(uid->bind_text(1, "course::lesson::" + std::to_string(e)));
    check(uid->execute());
  }
  for (int t = 0; t < trials; ++t) {
    auto ins = c.prepare_cached(
        "INSERT INTO practice_stats (unit_uid, score, timestamp) VALUES (?1, ?2, ?3)");
    check(ins);
    check(ins->bind_int64(1, t % exercises + 1));
    check(ins->bind_double(2, 1.0 + t % 5));
    check(ins->bind_int64(3, 1'700'000'000 + t));
    check(ins->execute());
  }
  check(c.execute_batch("COMMIT"));
}

void BM_RecordThenGetScores(benchmark::State& state) {
  const TempDir dir = TempDir::must_create();
  auto store = open_store(dir);
  const InternedString exercise("course::lesson::exercise");
  std::int64_t time = 1'700'000'000;
  for (auto _ : state) {
    auto recorded = store->record_exercise_score(exercise, vantu::data::MasteryScore::Four, ++time);
    auto scores = store->get_scores(exercise, 10);
    if (!recorded || !scores) state.SkipWithError("store operation failed");
    benchmark::DoNotOptimize(scores);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordThenGetScores)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arg: the number of exercises that share the 100,000 trials (1: all of them are one's).
void BM_GetScoresWith100kTrials(benchmark::State& state) {
  const TempDir dir = TempDir::must_create();
  auto store = open_store(dir);
  const int exercises = static_cast<int>(state.range(0));
  fill(*store, 100'000, exercises);
  const InternedString exercise("course::lesson::" + std::to_string(exercises / 2));
  for (auto _ : state) {
    auto scores = store->get_scores(exercise, 10);
    if (!scores || scores->size() != 10) state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(scores);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetScoresWith100kTrials)
    ->Arg(1)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
