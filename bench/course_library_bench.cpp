// Building the course library with its full-text index, on the road of opening a library.
#include <benchmark/benchmark.h>

#include "support/library_generator.hpp"
#include "vantu/course_library.hpp"

namespace {

using vantu::course_library::LocalCourseLibrary;

// The range sets the course count; the copy is made while timing is paused, so each iteration
// times construction alone from an untouched source.
void BM_BuildLibraryWithIndex(benchmark::State& state) {
  vantu::bench::LibraryShape shape;
  shape.courses = static_cast<std::size_t>(state.range(0));
  const vantu::SerializedCourseLibrary source = vantu::bench::make_library(shape);
  const std::size_t documents =
      source.courses.size() + source.lessons.size() + source.exercises.size();
  for (auto _ : state) {
    state.PauseTiming();
    vantu::SerializedCourseLibrary copy = source;
    state.ResumeTiming();
    auto library = LocalCourseLibrary::new_from_serialized(std::move(copy), {});
    if (!library) state.SkipWithError("construction failed");
    benchmark::DoNotOptimize(library);
  }
  state.counters["documents"] = static_cast<double>(documents);
  // With the rate flag the value is multiplied by the iterations and divided by the elapsed time,
  // and kInvert turns that into time per document: 1000 documents at 10 ms an iteration give 10 µs
  // each.
  state.counters["per_document"] = benchmark::Counter(
      static_cast<double>(documents),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 46 courses encode to about 2.2 MB; 460 to about ten times that.
BENCHMARK(BM_BuildLibraryWithIndex)->Arg(46)->Arg(460)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state) {
  // Built once, outside the loop, from the default shape, so only the search for "reading" is
  // timed.
  auto library = LocalCourseLibrary::new_from_serialized(vantu::bench::make_library(), {});
  if (!library) {
    state.SkipWithError("construction failed");
    return;
  }
  for (auto _ : state) {
    auto hits = library->search("reading");
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
