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
//   BM_DecodeBesideWalk     the decode beside a plain walk of the same bytes that builds the
//                           same containers (see PlainWalk), each in its own fresh process,
//                           in turns inside one run; "ratio" is the decode's time over the
//                           walk's (median of the turns), "cpu_ratio" the same in CPU time.
//   BM_OpenFreshProcess     decoding, then Vantu::new_local_from_serialized over a library
//                           folder opened before (the iteration time is the opening alone;
//                           "decode_open_ms" adds the decode). "peak_ratio" is the peak
//                           resident memory above the child's own at start (a bare process
//                           with the libraries loaded), divided by the encoded size; the
//                           encoded bytes themselves are part of it, as in the program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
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
#include <type_traits>
#include <variant>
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

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

namespace data = vantu::data;
namespace cg = vantu::data::course_generator;

// The floor for a decode: one pass over the same bytes that builds the same containers with
// the same entries and texts (every identifier interned through one batch, every other text
// copied once, every container reserved for its full count), without any of the format's
// checks: no bounds, UTF-8, tag or variant-range tests. It knows only the kinds the generated
// libraries hold and gives up on any other.
class PlainWalk {
 public:
  PlainWalk(const std::uint8_t* bytes, std::size_t expected) : p_(bytes), batch_(expected) {}

  bool walk(vantu::SerializedCourseLibrary& l) {
    auto& g = l.graph;
    get(g.type_map), get(g.course_lesson_map), get(g.starting_lessons_map);
    get(g.lesson_course_map), get(g.lesson_exercise_map), get(g.exercise_lesson_map);
    get(g.dependency_graph), get(g.dependent_graph), get(g.dependency_sinks);
    get(g.superseded_graph), get(g.superseding_graph);
    get(l.courses), get(l.lessons), get(l.exercises);
    return known_;
  }

 private:
  std::uint64_t number() {
    const std::uint8_t b = *p_++;
    if (b <= 250) return b;
    const std::size_t n = b == 251 ? 2 : b == 252 ? 4 : 8;
    std::uint64_t v = 0;
    std::memcpy(&v, p_, n);  // little-endian machine
    p_ += n;
    return v;
  }
  std::string_view text() {
    const std::size_t n = number();
    const std::string_view t(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return t;
  }

  void get(vantu::InternedString& s) {
    const std::string_view t = text();
    s = batch_.intern(t, vantu::hash_text(t));
  }
  void get(std::string& s) { s.assign(text()); }
  void get(bool& b) { b = *p_++ != 0; }
  template <class E>
  requires std::is_enum_v<E>
  void get(E& e) { e = static_cast<E>(number()); }
  template <class T>
  void get(std::optional<T>& o) {
    if (*p_++ != 0) get(o.emplace());
  }
  template <class T>
  void get(std::vector<T>& v) {
    const std::size_t n = number();
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) get(v.emplace_back());
  }
  void get(vantu::UstrSet& set) {
    const std::size_t n = number();
    set.reserve(n);
    vantu::InternedString e;
    for (std::size_t i = 0; i < n; ++i) get(e), set.insert(e);
  }
  template <class V>
  void get(vantu::UstrMap<V>& m) {
    const std::size_t n = number();
    m.reserve(n);
    vantu::InternedString key;
    for (std::size_t i = 0; i < n; ++i) get(key), get(m[key]);
  }
  template <class K, class V>
  void get(std::map<K, V>& m) {
    const std::size_t n = number();
    for (std::size_t i = 0; i < n; ++i) {
      K key;
      get(key), get(m[key]);
    }
  }
  template <class... Ts>
  void get(std::variant<Ts...>& v) {
    const std::size_t index = number();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((index == I ? (get(v.template emplace<I>()), 0) : 0), ...);
    }
    (std::index_sequence_for<Ts...>{});
    if (index >= sizeof...(Ts)) known_ = false;
  }

  void get(data::CourseManifest& m) {
    get(m.id), get(m.name), get(m.dependencies), get(m.superseded), get(m.description);
    get(m.aux_strings), get(m.metadata), get(m.extra_asset), get(m.instructions);
    get(m.generator);
  }
  void get(data::LessonManifest& m) {
    get(m.id), get(m.dependencies), get(m.superseded), get(m.course_id), get(m.name);
    get(m.description), get(m.metadata), get(m.extra_asset), get(m.instructions);
  }
  void get(data::ExerciseManifest& m) {
    get(m.id), get(m.lesson_id), get(m.course_id), get(m.name), get(m.description);
    get(m.exercise_type), get(m.exercise_asset);
  }
  void get(data::MarkdownAsset& a) { get(a.path); }
  void get(data::InlinedAsset& a) { get(a.content); }
  void get(data::InlinedUniqueAsset& a) { get(a.content); }
  void get(data::FlashcardAsset& a) { get(a.front), get(a.back); }
  void get(data::LiteracyAsset& a) { get(a.lesson_type), get(a.examples), get(a.second_examples); }
  void get(data::SoundSliceAsset& a) { get(a.link), get(a.description), get(a.backup); }
  void get(data::TranscriptionLinkAsset& a) { get(a.text), get(a.link); }
  void get(cg::transcription::TranscriptionLink& l) { number(), get(l.url); }
  void get(cg::SimpleGenerator&) {}
  void get(cg::literacy::LiteracyConfig& c) { get(c.generate_dictation); }
  // Not in the generated libraries.
  void get(cg::music_piece::MusicPieceConfig&) { known_ = false; }
  void get(cg::transcription::TranscriptionConfig&) { known_ = false; }

  const std::uint8_t* p_;
  vantu::InternBatch batch_;
  bool known_ = true;
};

// As the decoder does, the type map's count (the number of units) sizes the identifier table.
std::size_t units_counted(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return 0;
  if (bytes[0] <= 250) return bytes[0];
  std::uint64_t v = 0;
  std::memcpy(&v, bytes.data() + 1, bytes[0] == 251 ? 2 : bytes[0] == 252 ? 4 : 8);
  return static_cast<std::size_t>(std::min<std::uint64_t>(v, bytes.size() / 128));
}

// Child mode: `--child decode|walk|open <bytes file> [<library folder>]`. Prints
// "<decode s> <open s> <peak kB above start> <decode CPU s>" and exits without tearing
// anything down ("decode" is the walk in walk mode).
int run_child(int argc, char** argv) {
  if (argc < 4) return 2;
  const long bare_kb = peak_rss_kb();
  const std::string mode = argv[2];
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(argv[3], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (mode == "walk") {
    const double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    vantu::SerializedCourseLibrary library;
    const bool known = PlainWalk(bytes.data(), units_counted(bytes)).walk(library);
    const double walk_s = seconds_since(start);
    const double walk_cpu_s = cpu_seconds() - cpu_start;
    if (!known) {
      std::fprintf(stderr, "the walk met a kind it does not know\n");
      return 1;
    }
    std::printf("%.9f 0 %ld %.9f\n", walk_s, peak_rss_kb() - bare_kb, walk_cpu_s);
    std::fflush(stdout);
    std::_Exit(0);
  }
  const double cpu_start = cpu_seconds();
  const auto decode_start = Clock::now();
  auto decoded = vantu::decode_library_from_slice(bytes);
  const double decode_s = seconds_since(decode_start);
  const double decode_cpu_s = cpu_seconds() - cpu_start;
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
    std::printf("%.9f %.9f %ld %.9f\n", decode_s, open_s, peak_rss_kb() - bare_kb, decode_cpu_s);
    std::fflush(stdout);
    std::_Exit(0);
  }
  std::printf("%.9f %.9f %ld %.9f\n", decode_s, open_s, peak_rss_kb() - bare_kb, decode_cpu_s);
  std::fflush(stdout);
  std::_Exit(0);
}

struct ChildReport {
  bool ok = false;
  double decode_s = 0;
  double open_s = 0;
  long peak_kb = 0;
  double cpu_s = 0;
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
  report.ok =
      WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      static_cast<bool>(in >> report.decode_s >> report.open_s >> report.peak_kb >> report.cpu_s);
  return report;
}

// The encoded library at a scale, written once to a file, and a library folder for it.
struct Prepared {
  std::optional<vantu::TempDir> temp;
  fs::path dir;
  fs::path bytes_file;
  std::size_t bytes = 0;
  bool folder_ready = false;
  bool walk_checked = false;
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

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The decode and the plain walk in turns, each in a fresh process. The walk's result is
// checked once, outside the timing, to equal the decoder's.
void BM_DecodeBesideWalk(benchmark::State& state) {
  Prepared& p = prepared(static_cast<std::size_t>(state.range(0)));
  if (!p.walk_checked) {
    std::vector<std::uint8_t> bytes(p.bytes);
    std::ifstream(p.bytes_file, std::ios::binary)
        .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    vantu::SerializedCourseLibrary walked;
    auto decoded = vantu::decode_library_from_slice(bytes);
    if (!PlainWalk(bytes.data(), units_counted(bytes)).walk(walked) || !decoded ||
        !(decoded->first == walked)) {
      state.SkipWithError("the walk does not build what the decoder does");
      return;
    }
    p.walk_checked = true;
  }
  std::vector<double> ratios, cpu_ratios, walk_ms, walk_cpu_ms, decode_cpu_ms;
  for (auto _ : state) {
    const ChildReport d = spawn_child({"decode", p.bytes_file.string()});
    const ChildReport w = spawn_child({"walk", p.bytes_file.string()});
    if (!d.ok || !w.ok) {
      state.SkipWithError("a child failed");
      break;
    }
    state.SetIterationTime(d.decode_s);
    ratios.push_back(d.decode_s / w.decode_s);
    cpu_ratios.push_back(d.cpu_s / w.cpu_s);
    walk_ms.push_back(1e3 * w.decode_s);
    walk_cpu_ms.push_back(1e3 * w.cpu_s);
    decode_cpu_ms.push_back(1e3 * d.cpu_s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
  state.counters["ratio"] = median_of(ratios);
  state.counters["cpu_ratio"] = median_of(cpu_ratios);
  state.counters["walk_ms"] = median_of(walk_ms);
  state.counters["walk_cpu_ms"] = median_of(walk_cpu_ms);
  state.counters["decode_cpu_ms"] = median_of(decode_cpu_ms);
}
BENCHMARK(BM_DecodeBesideWalk)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
  // `--write <scale> <file>`: the encoded library at that scale, for running (and profiling)
  // a child by hand.
  if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
    vantu::bench::LibraryShape shape;
    shape.courses *= std::strtoul(argv[2], nullptr, 10);
    const std::vector<std::uint8_t> bytes =
        vantu::encode_library(vantu::bench::make_library(shape));
    std::ofstream(argv[3], std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_prepared();
  return 0;
}
