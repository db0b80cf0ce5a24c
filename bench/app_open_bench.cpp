// Opening a library in the application, from the call to the first prepared exercise on
// screen, on the embedded course library; and each of its steps alone: unscrambling, decoding,
// building the engine (with its index and stores), loading the settings, the first batch and
// preparing the exercise.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "ludora/context.hpp"
#include "ludora/embedded_library.hpp"
#include "ludora/settings.hpp"
#include "ludora/unit_id.hpp"
#include "support/practice.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/temp_dir.hpp"

namespace {

using ludora::context::AppContext;

vantu::TempDir temp_dir() {
  auto dir = vantu::TempDir::create();
  if (!dir) std::abort();
  return std::move(*dir);
}

vantu::SerializedCourseLibrary decoded_library() {
  auto decoded = vantu::decode_library_from_slice(ludora::context::embedded_library_bytes());
  if (!decoded) std::abort();
  return std::move(decoded->first);
}

constexpr int kTurns = 200;

// Range 0: a folder practised before (the usual case); 1: a new folder, whose stores are
// created.
void BM_OpenLibrary(benchmark::State& state) {
  const bool fresh = state.range(0) == 1;
  std::optional<vantu::TempDir> dir(temp_dir());
  if (!fresh) {
    // Practised, with a settings file, as a tutor's folder is.
    ludora::bench::practise(dir->path(), kTurns);
    if (!ludora::settings::save_settings({.show_score_labels = true}, dir->path())) std::abort();
  }
  for (auto _ : state) {
    std::optional<AppContext> context(AppContext::create());
    auto opened = context->open_library(dir->path());
    if (!opened) {
      state.SkipWithError(opened.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(context->current.peek());
    state.PauseTiming();
    context.reset();  // closing the engine is not part of opening
    if (fresh) dir.emplace(temp_dir());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenLibrary)->ArgName("new_folder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Descramble(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ludora::context::embedded_library_bytes());
  state.counters["bytes"] = static_cast<double>(ludora::context::embedded_library().size());
}
BENCHMARK(BM_Descramble)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = ludora::context::embedded_library_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(vantu::decode_library_from_slice(bytes));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// Range 0: a folder opened before; 1: a new folder, whose stores are created.
void BM_BuildEngine(benchmark::State& state) {
  const bool fresh = state.range(0) == 1;
  std::optional<vantu::TempDir> dir(temp_dir());
  if (!fresh) {
    if (!vantu::Vantu::new_local_from_serialized(dir->path(), decoded_library())) std::abort();
  }
  for (auto _ : state) {
    state.PauseTiming();
    vantu::SerializedCourseLibrary library = decoded_library();
    state.ResumeTiming();
    auto engine = vantu::Vantu::new_local_from_serialized(dir->path(), std::move(library));
    if (!engine) {
      state.SkipWithError(engine.error().display().c_str());
      break;
    }
    state.PauseTiming();
    engine->reset();
    if (fresh) dir.emplace(temp_dir());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildEngine)->ArgName("new_folder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadSettings(benchmark::State& state) {
  vantu::TempDir dir = temp_dir();
  std::filesystem::create_directory(dir.path() / ".vantu");
  if (!ludora::settings::save_settings({.use_larger_font = true}, dir.path())) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(ludora::settings::load_settings(dir.path()));
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond);

void BM_FirstBatch(benchmark::State& state) {
  vantu::TempDir dir = temp_dir();
  ludora::bench::practise(dir.path(), kTurns);
  auto engine = vantu::Vantu::new_local_from_serialized(dir.path(), decoded_library());
  if (!engine) std::abort();
  for (auto _ : state) {
    auto batch = (*engine)->get_exercise_batch(std::nullopt);
    if (!batch) {
      state.SkipWithError(batch.error().display().c_str());
      break;
    }
    state.counters["exercises"] = static_cast<double>(batch->size());
    benchmark::DoNotOptimize(batch);
  }
}
BENCHMARK(BM_FirstBatch)->Unit(benchmark::kMicrosecond);

// Range 0: the welcome letter (a fresh library's first exercise); 1: the exercise with the
// longest example lists.
void BM_PrepareExercise(benchmark::State& state) {
  const vantu::SerializedCourseLibrary library = decoded_library();
  const vantu::data::ExerciseManifest* chosen = nullptr;
  std::size_t longest = 0;
  for (const auto& [id, manifest] : library.exercises) {
    const auto* asset = std::get_if<vantu::data::LiteracyAsset>(&manifest.exercise_asset);
    if (asset == nullptr) continue;
    const std::size_t length = asset->examples.size() + asset->second_examples.size();
    const bool welcome = ludora::unit_id::is_welcome_letter(id.str());
    if ((state.range(0) == 0 && welcome) || (state.range(0) == 1 && length > longest)) {
      chosen = &manifest;
      longest = length;
    }
  }
  if (chosen == nullptr) std::abort();
  const AppContext context = AppContext::create();
  std::size_t items = 0;
  for (auto _ : state) {
    auto shown = context.prepare_exercise(*chosen);
    items = shown.items.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["list_entries"] = static_cast<double>(longest);
}
BENCHMARK(BM_PrepareExercise)->ArgName("longest")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
