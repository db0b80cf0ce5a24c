// One "Next lesson" on the embedded course library: the score from the items marked right,
// the trial and its reward propagation, and the next exercise prepared on screen.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "ludora/context.hpp"
#include "support/practice.hpp"
#include "vantu/temp_dir.hpp"

namespace {

using ludora::context::AppContext;

// Range 0: the next exercise is pending in the batch; 1: the batch is used up, so the call
// also asks the engine for a new one.
void BM_NextExerciseScored(benchmark::State& state) {
  const bool refill = state.range(0) == 1;
  auto dir = vantu::TempDir::create();
  if (!dir) std::abort();
  // Some practice first, so that batches hold several exercises and rewards spread.
  ludora::bench::practise(dir->path(), 200);
  const AppContext context = AppContext::create();
  if (!context.open_library(dir->path())) std::abort();
  const std::vector<vantu::data::ExerciseManifest> pending = context.batch.peek();
  if (pending.empty()) std::abort();
  std::size_t turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    context.batch.set(refill ? std::vector<vantu::data::ExerciseManifest>{} : pending);
    {
      // Marks a varying share right, as a tutor does.
      auto shown = context.current.write();
      for (std::size_t i = 0; i < shown->items.size(); ++i) {
        shown->items[i].correct = (i + turn) % 3 != 0;
      }
    }
    ++turn;
    state.ResumeTiming();
    auto next = context.next_exercise(true);
    state.counters["batch"] = static_cast<double>(context.batch.peek().size());
    if (!next) {
      state.SkipWithError(next.error().display().c_str());
      break;
    }
  }
}
BENCHMARK(BM_NextExerciseScored)
    ->ArgName("new_batch")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
