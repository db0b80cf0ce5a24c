// What a user pays when the program starts: decoding the course library and opening an
// engine, each in a fresh process, so that the identifier table starts empty and no page of
// the heap is warm. The libraries are the generated ones at 1x (about 2.2 MB encoded), 10x
// and 100x.
//
// Every iteration starts this executable again in child mode; the child reads the encoded
// bytes from a file, times its own work and reports it on its standard output, and the
// benchmark takes the child's time as the iteration time.
//
//   BM_DecodeFreshProcess   decode_library_from_slice alone (MB/s is the rate).
//   BM_OpenFreshProcess     decoding, then Vantu::new_local_from_serialized over a library
//                           folder opened before (the iteration time is the opening alone;
//                           "decode_open_ms" adds the decode). "peak_ratio" is the peak
//                           resident memory above the child's own at start (a bare process
//                           with the libraries loaded), divided by the encoded size; the
//                           encoded bytes themselves are part of it, as in the program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_generator.hpp"
#include "vantu/serialized_library.hpp"
#include "vantu/temp_dir.hpp"
#include "vantu/vantu.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The peak resident size of this process image, in kB. (getrusage would carry the
// parent's peak over the exec.)
long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Child mode: `--child decode|open <bytes file> [<library folder>]`. Prints
// "<decode s> <open s> <peak kB above start>" and exits without tearing anything down.
int run_child(int argc, char** argv) {
  if (argc < 4) return 2;
  const long bare_kb = peak_rss_kb();
  const std::string mode = argv[2];
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(argv[3], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto decode_start = Clock::now();
  auto decoded = vantu::decode_library_from_slice(bytes);
  const double decode_s = seconds_since(decode_start);
  if (!decoded) {
    std::fprintf(stderr, "decode failed: %s\n", decoded.error().display().c_str());
    return 1;
  }
  double open_s = 0;
  if (mode == "open") {
    if (argc < 5) return 2;
    // The program drops its copy of the bytes once they are decoded.
    std::vector<std::uint8_t>().swap(bytes);
    const auto open_start = Clock::now();
    auto engine = vantu::Vantu::new_local_from_serialized(argv[4], std::move(decoded->first));
    open_s = seconds_since(open_start);
    if (!engine) {
      std::fprintf(stderr, "open failed: %s\n", engine.error().display().c_str());
      return 1;
    }
    std::printf("%.9f %.9f %ld\n", decode_s, open_s, peak_rss_kb() - bare_kb);
    std::fflush(stdout);
    std::_Exit(0);
  }
  std::printf("%.9f %.9f %ld\n", decode_s, open_s, peak_rss_kb() - bare_kb);
  std::fflush(stdout);
  std::_Exit(0);
}

struct ChildReport {
  bool ok = false;
  double decode_s = 0;
  double open_s = 0;
  long peak_kb = 0;
};

ChildReport spawn_child(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> all{"/proc/self/exe", "--child"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (rc != 0) return {};
  int status = 0;
  waitpid(pid, &status, 0);
  ChildReport report;
  std::istringstream in(text);
  report.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              static_cast<bool>(in >> report.decode_s >> report.open_s >> report.peak_kb);
  return report;
}

// The encoded library at a scale, written once to a file, and a library folder for it.
struct Prepared {
  std::optional<vantu::TempDir> temp;
  fs::path dir;
  fs::path bytes_file;
  std::size_t bytes = 0;
  bool folder_ready = false;
};

std::map<std::size_t, Prepared>& all_prepared() {
  static std::map<std::size_t, Prepared> all;
  return all;
}

Prepared& prepared(std::size_t scale) {
  Prepared& p = all_prepared()[scale];
  if (p.bytes == 0) {
    p.temp.emplace(vantu::TempDir::must_create());
    p.dir = p.temp->path();
    vantu::bench::LibraryShape shape;
    shape.courses *= scale;
    const std::vector<std::uint8_t> bytes =
        vantu::encode_library(vantu::bench::make_library(shape));
    p.bytes = bytes.size();
    p.bytes_file = p.dir / "library.bin";
    std::ofstream(p.bytes_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    fs::create_directory(p.dir / "folder");
  }
  return p;
}

void remove_prepared() { all_prepared().clear(); }

double min_of(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double max_of(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// One child per iteration, at 1x, 10x and 100x; repetitions give the spread.
void fresh_process_runs(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Iterations(1)->UseManualTime();
  b->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
  b->Unit(benchmark::kMillisecond);
}

void BM_DecodeFreshProcess(benchmark::State& state) {
  Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const ChildReport r = spawn_child({"decode", p.bytes_file.string()});
    if (!r.ok) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(r.decode_s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
  state.counters["library_bytes"] = static_cast<double>(p.bytes);
}
BENCHMARK(BM_DecodeFreshProcess)->Apply(fresh_process_runs);

void BM_OpenFreshProcess(benchmark::State& state) {
  Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
  const std::string folder = (p.dir / "folder").string();
  if (!p.folder_ready) {
    // The first opening creates the configuration folder and the databases; what is
    // measured is opening a folder that already has them.
    if (!spawn_child({"open", p.bytes_file.string(), folder}).ok) {
      state.SkipWithError("the first opening failed");
      return;
    }
    p.folder_ready = true;
  }
  double decode_s = 0;
  double peak_kb = 0;
  for (auto _ : state) {
    const ChildReport r = spawn_child({"open", p.bytes_file.string(), folder});
    if (!r.ok) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(r.open_s);
    decode_s += r.decode_s + r.open_s;
    peak_kb += static_cast<double>(r.peak_kb);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["decode_open_ms"] = n > 0 ? 1e3 * decode_s / n : 0;
  state.counters["peak_ratio"] = n > 0 ? peak_kb * 1024 / n / static_cast<double>(p.bytes) : 0;
  state.counters["library_bytes"] = static_cast<double>(p.bytes);
}
BENCHMARK(BM_OpenFreshProcess)->Apply(fresh_process_runs);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_child(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_prepared();
  return 0;
}
