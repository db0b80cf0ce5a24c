// Decoding the embedded course library, on a generated library of about 2.2 MB.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "support/library_generator.hpp"
#include "vantu/serialized_library.hpp"

namespace {

using vantu::InternedString;

// The encoded library is generated once per process and then shared by both benchmarks, so
// generating and encoding it is never timed.
const std::vector<std::uint8_t>& library_bytes() {
  static const std::vector<std::uint8_t> bytes =
      vantu::encode_library(vantu::bench::make_library());
  return bytes;
}

void BM_DecodeLibrary(benchmark::State& state) {
  const auto& bytes = library_bytes();
  for (auto _ : state) {
    // Each iteration decodes the same bytes. On failure, the run is marked as an error and the
    // loop stops, so a partial decode is never timed.
    auto decoded = vantu::decode_library_from_slice(bytes);
    if (!decoded) {
      state.SkipWithError(decoded.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(decoded->second);
    // Freeing the library is not part of decoding it.
    state.PauseTiming();
    // Assigning an empty value releases the decoded library while the timer is paused. Otherwise
    // it would be destroyed by the next iteration's assignment, inside the timed region.
    decoded = {};
    state.ResumeTiming();
  }
  // Throughput counts the encoded input. For example, 100 iterations over a 2.2 MB library report
  // 220 MB processed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["library_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeLibrary)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// Every identifier text the decoder interns, in the order it meets them.
std::vector<std::string> identifier_texts(const vantu::SerializedCourseLibrary& lib) {
  std::vector<std::string> out;
  // Each identifier's text is copied out, so the list holds plain strings that do not depend on
  // the decoded library.
  auto add = [&](InternedString s) { out.push_back(s.to_string()); };
  auto add_all = [&](const auto& units) {
    for (InternedString u : units) add(u);
  };
  // Each key is listed before its set's members, keeping the texts in the order they are visited.
  auto add_set_map = [&](const vantu::UstrMap<vantu::UstrSet>& m) {
    for (const auto& [k, v] : m) {
      add(k);
      add_all(v);
    }
  };
  const auto& g = lib.graph;
  for (const auto& [k, v] : g.type_map) add(k);
  add_set_map(g.course_lesson_map);
  add_set_map(g.starting_lessons_map);
  for (const auto& [k, v] : g.lesson_course_map) {
    add(k);
    add(v);
  }
  add_set_map(g.lesson_exercise_map);
  for (const auto& [k, v] : g.exercise_lesson_map) {
    add(k);
    add(v);
  }
  add_set_map(g.dependency_graph);
  add_set_map(g.dependent_graph);
  add_all(g.dependency_sinks);
  add_set_map(g.superseded_graph);
  add_set_map(g.superseding_graph);
  // Only inlined unique assets contribute a text; absent assets and other asset kinds add nothing.
  auto add_asset = [&](const std::optional<vantu::data::BasicAsset>& a) {
    if (a) {
      if (auto* u = std::get_if<vantu::data::InlinedUniqueAsset>(&*a)) add(u->content);
    }
  };
  // The map key and the manifest's id are each added, so the list may hold the same text more than
  // once.
  for (const auto& [k, c] : lib.courses) {
    add(k);
    add(c.id);
    add_all(c.dependencies);
    add_all(c.superseded);
    add_asset(c.extra_asset);
    add_asset(c.instructions);
  }
  for (const auto& [k, l] : lib.lessons) {
    add(k);
    add(l.id);
    add_all(l.dependencies);
    add_all(l.superseded);
    add(l.course_id);
    add_asset(l.extra_asset);
    add_asset(l.instructions);
  }
  for (const auto& [k, e] : lib.exercises) {
    add(k);
    add(e.id);
    add(e.lesson_id);
    add(e.course_id);
    if (auto* b = std::get_if<vantu::data::BasicAsset>(&e.exercise_asset)) {
      if (auto* u = std::get_if<vantu::data::InlinedUniqueAsset>(b)) add(u->content);
    }
  }
  return out;
}

// Interning alone: the identifier table's share of a decode.
void BM_InternLibraryIdentifiers(benchmark::State& state) {
  // The decoded library is kept for the whole run, so the loop interns texts that the decode has
  // already interned.
  const auto decoded = vantu::decode_library_from_slice(library_bytes());
  const std::vector<std::string> texts = identifier_texts(decoded->first);
  std::size_t text_bytes = 0;
  // Bytes are summed over the identifier texts, so throughput here is in identifier bytes rather
  // than encoded library bytes.
  for (const auto& t : texts) text_bytes += t.size();
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(InternedString(t));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
  state.counters["identifiers"] = static_cast<double>(texts.size());
  state.counters["identifier_bytes"] = static_cast<double>(text_bytes);
}
BENCHMARK(BM_InternLibraryIdentifiers)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
