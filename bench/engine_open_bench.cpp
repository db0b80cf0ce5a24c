// Opening an engine over a library folder: configuration directory, preferences, the course
// library with its index, the four stores, the managers and the recitation thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "support/library_generator.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/temp_dir.hpp"
#include "vantu/vantu.hpp"

namespace {

namespace fs = std::filesystem;

void BM_OpenEngine(benchmark::State& state) {
  vantu::bench::LibraryShape shape;
  shape.courses = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> bytes = vantu::encode_library(vantu::bench::make_library(shape));
  const vantu::TempDir dir = vantu::TempDir::must_create();
  const fs::path& root = dir.path();
  for (auto _ : state) {
    // Decoding is part of every opening: the application decodes the embedded bytes each time.
    auto decoded = vantu::decode_library_from_slice(bytes);
    if (!decoded) {
      state.SkipWithError("decode failed");
      break;
    }
    auto engine = vantu::Vantu::new_local_from_serialized(root, std::move(decoded->first));
    if (!engine) {
      state.SkipWithError("open failed");
      break;
    }
    state.PauseTiming();
    engine->reset();  // closing is not part of opening
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_OpenEngine)->Arg(46)->Arg(460)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
