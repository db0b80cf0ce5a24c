// Interning identifiers: texts new to the table, texts already in it (one thread and
// several), and what a lookup by handle saves over hashing the text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantu/interned_string.hpp"

namespace {

constexpr const char* kLessons[] = {"cvc_words",   "digraphs",     "blends",   "long_vowels",
                                    "sight_words", "r_controlled", "silent_e", "diphthongs"};
constexpr const char* kActivities[] = {"reading", "spelling", "dictation", "matching"};

// Identifiers shaped like the library's: course, lesson number and name, activity.
std::vector<std::string> identifiers(std::size_t count, std::string_view course) {
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(fmt::format("ludora::{}::words::{}::{}::{}", course, i / 32,
                              kLessons[(i / 4) % 8], kActivities[i % 4]));
  }
  return out;
}

constexpr std::size_t kNewTexts = 200'000;

void BM_InternNewText(benchmark::State& state) {
  // Every run interns texts no earlier run has seen (entries are never freed).
  static std::atomic<int> generation{0};
  const auto texts = identifiers(kNewTexts, fmt::format("gen{}", generation++));
  std::size_t i = 0;
  for (auto _ : state) {
    vantu::InternedString s(texts[i++]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternNewText)->Iterations(kNewTexts)->Repetitions(5);

const std::vector<std::string>& known_texts() {
  static const std::vector<std::string> texts = [] {
    auto t = identifiers(4096, "en");
    for (const auto& s : t) vantu::InternedString{s};
    return t;
  }();
  return texts;
}

void BM_InternRepeatedText(benchmark::State& state) {
  const auto& texts = known_texts();
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    vantu::InternedString s(texts[i++ & 4095]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InternRepeatedText)->Repetitions(5)->Threads(1)->Threads(4)->UseRealTime();

// Baselines for what the handle saves: a map lookup keyed by identifier against the same
// lookup keyed by text, which hashes and compares the text every time.
void BM_MapLookupByIdentifier(benchmark::State& state) {
  const auto& texts = known_texts();
  std::vector<vantu::InternedString> keys(texts.begin(), texts.end());
  vantu::UstrMap<int> map;
  for (std::size_t k = 0; k < keys.size(); ++k) map.emplace(keys[k], static_cast<int>(k));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(keys[i++ & 4095]));
}
BENCHMARK(BM_MapLookupByIdentifier)->Repetitions(5);

void BM_MapLookupByText(benchmark::State& state) {
  const auto& texts = known_texts();
  std::unordered_map<std::string, int> map;
  for (std::size_t k = 0; k < texts.size(); ++k) map.emplace(texts[k], static_cast<int>(k));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.find(texts[i++ & 4095]));
}
BENCHMARK(BM_MapLookupByText)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
