/*
 * Keeps every exercise trial, a score and a time, per unit in a SQLite file behind a db_utils
 * connection pool, using a uids table that maps unit identifiers to integer uids. write_score
 * inserts the unit's uid if new and then the trial, which finds the uid by subquery. get_scores
 * reads one unit newest first; get_all_scores reads every unit in a single ordered query when a
 * cheap bound on the trial count allows, building each unit's list up to n entries. Trimming and
 * prefix removal run through db_utils sweeps, and each failure becomes the PracticeStatsError
 * variant of its operation.
 */
#include "vantu/practice_stats.hpp"

#include <functional>
#include <utility>

namespace vantu::practice_stats {

namespace {

using data::ExerciseTrial;
using db_utils::Statement;
using error::PracticeStatsError;

// The fifth step drops the index the fourth created; both stay so that an existing file's
// user_version still counts the same steps.
constexpr db_utils::SchemaMigration kMigrations[] = {
    {"CREATE TABLE uids(unit_uid INTEGER PRIMARY KEY, unit_id TEXT NOT NULL UNIQUE);",
     "DROP TABLE uids;"},
    {"CREATE TABLE practice_stats( id INTEGER PRIMARY KEY, unit_uid INTEGER NOT NULL "
     "REFERENCES uids(unit_uid), score REAL, timestamp INTEGER);",
     "DROP TABLE practice_stats"},
    {"CREATE INDEX unit_ids ON uids (unit_id);", "DROP INDEX unit_ids"},
    {"CREATE INDEX unit_scores ON practice_stats (unit_uid);", "DROP INDEX unit_scores"},
    {"DROP INDEX unit_scores", "CREATE INDEX unit_scores ON practice_stats (unit_uid);"},
    {"CREATE INDEX trials ON practice_stats (unit_uid, timestamp);", "DROP INDEX trials"},
};

// An unknown unit makes the subquery NULL, matching no row, so the result is empty.
constexpr const char* kGetScores =
    "SELECT score, timestamp from practice_stats WHERE unit_uid = ( SELECT unit_uid FROM uids "
    "WHERE unit_id = $1) ORDER BY timestamp DESC LIMIT ?2;";
// Every trial, grouped by unit and each unit's newest first, ties newest row first: the order
// in which kGetScores reads one unit's rows from the same index, with no sort.
constexpr const char* kGetAllScores =
    "SELECT p.unit_uid, u.unit_id, p.score, p.timestamp FROM practice_stats AS p INDEXED BY "
    "trials CROSS JOIN uids AS u ON u.unit_uid = p.unit_uid ORDER BY p.unit_uid DESC, "
    "p.timestamp DESC, p.id DESC;";
// Trial ids are distinct and positive, so the largest bounds their number.
constexpr const char* kTrialsBound = "SELECT coalesce(max(id), 0) FROM practice_stats;";
// unit_id is UNIQUE, so a unit scored again keeps its first uid.
constexpr const char* kInsertUid = "INSERT OR IGNORE INTO uids(unit_id) VALUES ($1);";
// Needs kInsertUid to have run first, or the subquery yields NULL and the NOT NULL constraint
// rejects the row.
constexpr const char* kInsertTrial =
    "INSERT INTO practice_stats (unit_uid, score, timestamp) VALUES ( (SELECT unit_uid FROM "
    "uids WHERE unit_id = $1), $2, $3);";
constexpr const char* kScoresContext = "failed to retrieve scores from practice stats DB";
constexpr const char* kUidsContext = "failed to retrieve UIDs from practice stats DB";

// The two maintenance passes read every unit's number before they change anything, and both
// are followed by VACUUM.
constexpr db_utils::UnitSweep kTrimSweep = {
    .select = "SELECT unit_uid from uids",
    .per_unit =
        "DELETE FROM practice_stats WHERE unit_uid = $1 AND timestamp NOT IN ( SELECT "
        "timestamp FROM practice_stats WHERE unit_uid = $1 ORDER BY timestamp DESC "
        "LIMIT ?2);",
    .cached = true,
    .collect_context = kUidsContext,
};
// Only trials are deleted; the matching uids rows stay.
constexpr db_utils::UnitSweep kPrefixSweep = {
    .select = "SELECT unit_uid FROM uids WHERE unit_id LIKE $1;",
    .per_unit = "DELETE FROM practice_stats WHERE unit_uid = $1;",
    .cached = true,
    .collect_context = kUidsContext,
};

// The trial in the two columns from `first` on.
Result<ExerciseTrial, ChainedError> read_trial_at(const Statement& stmt, int first) {
  // first is 0 for kGetScores' score, timestamp and 2 for kGetAllScores, whose first two columns
  // are unit_uid and unit_id.
  VANTU_LET(score, stmt.column_f32(first));
  VANTU_LET(timestamp, stmt.column_i64(first + 1));
  return ExerciseTrial{.score = score, .timestamp = timestamp};
}

Result<ExerciseTrial, ChainedError> read_trial(const Statement& stmt) {
  return read_trial_at(stmt, 0);
}

// None when there may be more than `at_most` trials.
Result<std::optional<UstrFlatMap<std::vector<ExerciseTrial>>>, ChainedError> read_all_trials(
    const db_utils::ConnectionPool& pool, std::uint64_t n, std::uint64_t at_most) {
  // Checks the bound before running the full query so a large store costs one cheap read. The
  // bound is max(id), not a count: after deletions a store with ids 1, 2 and 500 and at_most 100
  // returns none although it holds 3 trials.
  UstrFlatMap<std::vector<ExerciseTrial>> all;
  VANTU_LET(connection, pool.get());
  {
    VANTU_LET(bound, connection->prepare_cached(kTrialsBound));
    VANTU_TRY(bound.step());
    VANTU_LET(largest, bound.column_i64(0));
    // coalesce turns an empty table into 0, so an empty store passes and yields an empty map.
    if (largest < 0 || static_cast<std::uint64_t>(largest) > at_most) {
      return std::optional<UstrFlatMap<std::vector<ExerciseTrial>>>();
    }
  }
  VANTU_LET(stmt, connection->prepare_cached(kGetAllScores));
  // current points at the list being filled; rows arrive grouped by unit_uid, so a new uid starts
  // a new list, and since unit_id is unique each key is inserted once.
  std::vector<ExerciseTrial>* current = nullptr;
  std::int64_t current_uid = 0;
  for (;;) {
    VANTU_LET(more, stmt.step());
    if (!more) return std::optional(std::move(all));
    VANTU_LET(uid, stmt.column_i64(0));
    // The null test handles the first row without relying on 0 never being a uid.
    if (current == nullptr || uid != current_uid) {
      VANTU_LET(id, stmt.column_text(1));
      current = &all.insert_or_assign(InternedString(id), {});
      current_uid = uid;
    }
    // Rows past n are still stepped over to reach the next unit, without reading their columns.
    // Example: n = 2 and times 30, 20, 10 keep 30 and 20; n = 0 leaves each scored unit in the map
    // with an empty list.
    if (current->size() >= n) continue;
    VANTU_LET(trial, read_trial_at(stmt, 2));
    current->push_back(trial);
  }
}

// The uid insert must precede the trial insert, which looks the uid up.
Result<void, ChainedError> write_score(const db_utils::ConnectionPool& pool,
                                       InternedString exercise, float value,
                                       std::int64_t timestamp) {
  VANTU_LET(connection, pool.get());
  VANTU_TRY(db_utils::execute_with_text(*connection, kInsertUid, exercise.str()));
  VANTU_LET(stmt, connection->prepare_cached(kInsertTrial));
  VANTU_TRY(stmt.bind_text(1, exercise.str()));
  VANTU_TRY(stmt.bind_double(2, value));
  VANTU_TRY(stmt.bind_int64(3, timestamp));
  return stmt.execute();
}

}  // namespace

std::span<const db_utils::SchemaMigration> migrations() { return kMigrations; }

Result<std::unique_ptr<LocalPracticeStats>, ChainedError> LocalPracticeStats::new_from_disk(
    const std::string& path) {
  return new_from_disk(path, db_utils::PoolSettings{});
}

Result<std::unique_ptr<LocalPracticeStats>, ChainedError> LocalPracticeStats::new_from_disk(
    const std::string& path, const db_utils::PoolSettings& settings) {
  VANTU_LET(pool, db_utils::open_store(path, kMigrations, "failed to initialize practice stats DB",
                                       settings));
  return std::unique_ptr<LocalPracticeStats>(new LocalPracticeStats(std::move(pool)));
}

Result<std::vector<ExerciseTrial>, PracticeStatsError> LocalPracticeStats::get_scores(
    InternedString unit, std::uint64_t n) const {
  return db_utils::read_unit_rows(*pool_, kGetScores, unit, n, kScoresContext, read_trial)
      .map_error(std::bind_front(&PracticeStatsError::GetScores, unit));
}

// The default answers none, so a store without a bulk read sends callers to get_scores.
std::optional<UstrFlatMap<std::vector<ExerciseTrial>>> PracticeStats::get_all_scores(
    std::uint64_t /*n*/, std::uint64_t /*at_most*/) const {
  return std::nullopt;
}

// Any error from the bulk read is dropped and reported only as none.
std::optional<UstrFlatMap<std::vector<ExerciseTrial>>> LocalPracticeStats::get_all_scores(
    std::uint64_t n, std::uint64_t at_most) const {
  auto all = read_all_trials(*pool_, n, at_most);
  if (!all) return std::nullopt;
  return std::move(*all);
}

Result<void, PracticeStatsError> LocalPracticeStats::record_exercise_score(InternedString exercise,
                                                                           data::MasteryScore score,
                                                                           std::int64_t timestamp) {
  return write_score(*pool_, exercise, data::mastery_value(score), timestamp)
      .map_error(std::bind_front(&PracticeStatsError::RecordScore, exercise));
}

// The per-unit statement keeps rows whose time is among the n newest times: with times 50, 40, 40,
// 30 and n = 2, only 30 is deleted and three rows stay.
Result<void, PracticeStatsError> LocalPracticeStats::trim_scores(std::uint64_t n) {
  return db_utils::trim_units(*pool_, kTrimSweep, n, /*vacuum_after=*/true)
      .map_error(&PracticeStatsError::TrimScores);
}

// The uids rows of removed units stay; only their trials go.
Result<void, PracticeStatsError> LocalPracticeStats::remove_scores_with_prefix(
    std::string_view prefix) {
  return db_utils::remove_prefix_and_vacuum<std::int64_t>(*pool_, kPrefixSweep, prefix)
      .map_error(std::bind_front(&PracticeStatsError::RemovePrefix, std::string(prefix)));
}

}  // namespace vantu::practice_stats
