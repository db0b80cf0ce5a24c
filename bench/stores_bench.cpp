// The practice-statistics store on a real file: one scored trial followed by the scorer's read,
// the scorer's read of one exercise once the file holds 100,000 trials, a score write beside
// plain SQLite doing the same statements, the size of the write-ahead log as scores come, and
// how soon a full pool lends a connection given back.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantu/db_utils.hpp"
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

// The same two statements as the store's score write, on a connection of SQLite's own with
// only write-ahead logging and synchronous NORMAL set (what every store's file runs with);
// every other setting is SQLite's default. Statements are prepared once, as the store's cache
// does.
class RawScoreWriter {
 public:
  explicit RawScoreWriter(const std::string& path) {
    {
      // The store's schema, made by the store itself.
      auto store = LocalPracticeStats::new_from_disk(path);
      if (!store) throw std::runtime_error(store.error().display());
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      throw std::runtime_error("cannot open " + path);
    }
    check(sqlite3_exec(db_, "PRAGMA journal_mode = 'WAL'; PRAGMA synchronous = 'NORMAL';", nullptr,
                       nullptr, nullptr));
    check(sqlite3_prepare_v2(db_, "INSERT OR IGNORE INTO uids(unit_id) VALUES ($1);", -1, &uid_,
                             nullptr));
    check(sqlite3_prepare_v2(db_,
                             "INSERT INTO practice_stats (unit_uid, score, timestamp) VALUES ( "
                             "(SELECT unit_uid FROM uids WHERE unit_id = $1), $2, $3);",
                             -1, &trial_, nullptr));
  }
  RawScoreWriter(const RawScoreWriter&) = delete;
  RawScoreWriter& operator=(const RawScoreWriter&) = delete;
  ~RawScoreWriter() {
    sqlite3_finalize(uid_);
    sqlite3_finalize(trial_);
    sqlite3_close(db_);
  }

  void write(std::string_view exercise, double score, std::int64_t timestamp) {
    const int n = static_cast<int>(exercise.size());
    check(sqlite3_bind_text(uid_, 1, exercise.data(), n, SQLITE_STATIC));
    step(uid_);
    check(sqlite3_bind_text(trial_, 1, exercise.data(), n, SQLITE_STATIC));
    check(sqlite3_bind_double(trial_, 2, score));
    check(sqlite3_bind_int64(trial_, 3, timestamp));
    step(trial_);
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  void step(sqlite3_stmt* stmt) const {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* uid_ = nullptr;
  sqlite3_stmt* trial_ = nullptr;
};

// A hundred exercises scored in turn, as a tutor goes through batches.
std::vector<InternedString> exercise_ids() {
  std::vector<InternedString> ids;
  for (int i = 0; i < 100; ++i) ids.emplace_back("course::lesson::exercise_" + std::to_string(i));
  return ids;
}

// The store's score write and plain SQLite's, in turns of 50 writes each inside one run, so
// that both see the same load. The iteration time is the store's; "raw_us" is plain SQLite's
// time per write, "ratio" the store's over it (the median over the run's turns).
void BM_ScoreWriteBesideRawSqlite(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kTurn = 50;
  const TempDir dir = TempDir::must_create();
  auto store = open_store(dir);
  RawScoreWriter raw(dir.file("raw.db"));
  const std::vector<InternedString> ids = exercise_ids();
  std::int64_t time = 1'700'000'000;
  std::size_t next = 0;
  std::vector<double> ratios;
  double raw_s = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kTurn; ++i) {
      auto recorded =
          store->record_exercise_score(ids[(next + static_cast<std::size_t>(i)) % ids.size()],
                                       vantu::data::MasteryScore::Four, time + i);
      if (!recorded) state.SkipWithError("store operation failed");
    }
    const auto middle = Clock::now();
    for (int i = 0; i < kTurn; ++i) {
      raw.write(ids[(next + static_cast<std::size_t>(i)) % ids.size()].str(), 4.0, time + i);
    }
    const auto end = Clock::now();
    next += kTurn;
    time += kTurn;
    const double store_turn = std::chrono::duration<double>(middle - start).count();
    const double raw_turn = std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(store_turn / kTurn);
    raw_s += raw_turn;
    ratios.push_back(store_turn / raw_turn);
  }
  std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2),
                   ratios.end());
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["raw_us"] = 1e6 * raw_s / kTurn / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScoreWriteBesideRawSqlite)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(400);

std::uintmax_t file_size_or_zero(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Not a timing: the write-ahead log's size (MB) after 100 scores, the largest it reaches over
// 2,000 scores with the store open, and after the store closes (bytes; 0 when it is gone).
void BM_WriteAheadLogSize(benchmark::State& state) {
  const std::vector<InternedString> ids = exercise_ids();
  std::uintmax_t after_100 = 0;
  std::uintmax_t largest = 0;
  std::uintmax_t after_close = 0;
  for (auto _ : state) {
    const TempDir dir = TempDir::must_create();
    const std::string path = dir.file("practice_stats.db");
    auto store = open_store(dir);
    for (int i = 0; i < 2000; ++i) {
      auto recorded =
          store->record_exercise_score(ids[static_cast<std::size_t>(i) % ids.size()],
                                       vantu::data::MasteryScore::Four, 1'700'000'000 + i);
      if (!recorded) state.SkipWithError("store operation failed");
      const std::uintmax_t size = file_size_or_zero(path + "-wal");
      largest = std::max(largest, size);
      if (i == 99) after_100 = size;
    }
    store.reset();
    after_close = file_size_or_zero(path + "-wal");
  }
  state.counters["wal_after_100_MB"] = static_cast<double>(after_100) / 1e6;
  state.counters["wal_largest_2000_MB"] = static_cast<double>(largest) / 1e6;
  state.counters["wal_after_close_B"] = static_cast<double>(after_close);
}
BENCHMARK(BM_WriteAheadLogSize)->Unit(benchmark::kMillisecond)->Iterations(1);

// A pool with all five connections lent: one given back, then asked for again. The request
// should take the connection at once, not wait out any part of the pool's time-out.
void BM_PoolServesAConnectionGivenBack(benchmark::State& state) {
  const TempDir dir = TempDir::must_create();
  auto pool = vantu::db_utils::new_connection_pool(
      vantu::db_utils::new_connection_manager(dir.file("p.db")));
  if (!pool) throw std::runtime_error(pool.error().display());
  std::vector<vantu::db_utils::PooledConnection> held;
  while (held.size() < 5) {
    auto c = (*pool)->get();
    if (!c) throw std::runtime_error(c.error().display());
    held.push_back(std::move(*c));
  }
  for (auto _ : state) {
    held.pop_back();
    auto c = (*pool)->get();
    if (!c) {
      state.SkipWithError("no connection");
      break;
    }
    held.push_back(std::move(*c));
  }
}
BENCHMARK(BM_PoolServesAConnectionGivenBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
