// CPU use of the engine's default recitation thread over 10 s of wall time, read from the
// scheduler's per-thread run time (/proc/self/task/<tid>/schedstat, nanoseconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "vantu/chantor.hpp"

namespace {

// Entries under /proc/self/task are named by thread ids, so a set taken before start, compared
// with later sets, shows which threads are new.
std::set<std::string> tasks() {
  std::set<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    out.insert(entry.path().filename().string());
  }
  return out;
}

// The first field of schedstat is the thread's CPU time; ns stays 0 if the file cannot be read.
std::uint64_t run_ns(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/schedstat");
  std::uint64_t ns = 0;
  in >> ns;
  return ns;
}

void BM_DefaultRecitationCpu(benchmark::State& state) {
  for (auto _ : state) {
    auto before = tasks();
    vantu::chantor::VantuChantor chantor;
    if (!chantor.start()) {
      state.SkipWithError("cannot start the recitation");
      return;
    }
    std::string tid;
    // Polls up to 1000 times with a 1 ms sleep after each empty round; if several new threads
    // appear, the one last in the set's string order is kept.
    for (int i = 0; i < 1000 && tid.empty(); ++i) {
      for (const auto& t : tasks()) {
        if (!before.contains(t)) tid = t;
      }
      if (tid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (tid.empty()) {
      state.SkipWithError("recitation thread not found");
      return;
    }
    auto wall0 = std::chrono::steady_clock::now();
    auto cpu0 = run_ns(tid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    auto cpu1 = run_ns(tid);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.SetIterationTime(wall);
    // For example, 0.5e9 ns of CPU over 10 s of wall time gives 100 × 0.5 / 10 = 5 percent of one
    // core.
    state.counters["core_percent"] = 100.0 * static_cast<double>(cpu1 - cpu0) * 1e-9 / wall;
    state.counters["cycles"] = static_cast<double>(chantor.chantor().cycle_count()->get());
  }
}
BENCHMARK(BM_DefaultRecitationCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
