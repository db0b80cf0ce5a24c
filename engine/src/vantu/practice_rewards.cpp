/*
 * Keeps per-unit practice rewards in a SQLite file reached through a db_utils connection pool,
 * with unit identifiers mapped to integer uids in the uids table and every reward row referring to
 * its uid. A write inserts the uid if it is new and then the reward, which finds its uid by
 * subquery. record_unit_reward first checks an in-memory list of the unit's recently written
 * rewards for a near-duplicate, and after writing cuts the unit down to its 20 newest rows.
 * Reading, trimming and prefix removal run statements declared here through db_utils helpers, and
 * each failure is wrapped in the PracticeRewardsError variant of its operation.
 */
#include "vantu/practice_rewards.hpp"

#include <cmath>
#include <functional>
#include <utility>

namespace vantu::practice_rewards {

namespace {

using data::RewardEntry;
using db_utils::Statement;
using error::PracticeRewardsError;

// Each entry pairs a schema step with the statement that reverses it; since user_version counts
// applied steps, editing or reordering an entry would change what an existing file's count refers
// to.
constexpr db_utils::SchemaMigration kMigrations[] = {
    {"CREATE TABLE uids(unit_uid INTEGER PRIMARY KEY, unit_id TEXT NOT NULL UNIQUE);",
     "DROP TABLE uids;"},
    {"CREATE TABLE practice_rewards( id INTEGER PRIMARY KEY, unit_uid INTEGER NOT NULL "
     "REFERENCES uids(unit_uid), reward REAL, weight REAL, timestamp INTEGER);",
     "DROP TABLE practice_rewards"},
    {"CREATE INDEX unit_ids ON uids (unit_id);", "DROP INDEX unit_ids"},
    {"CREATE INDEX rewards ON practice_rewards (unit_uid, timestamp);", "DROP INDEX rewards"},
};

// An unknown unit makes the uid subquery NULL, and unit_uid = NULL matches no row, so the result
// is empty rather than an error.
constexpr const char* kGetRewards =
    "SELECT reward, weight, timestamp from practice_rewards WHERE unit_uid = ( SELECT unit_uid "
    "FROM uids WHERE unit_id = $1) ORDER BY timestamp DESC LIMIT ?2;";
// unit_id is UNIQUE, so recording the same unit again keeps its first uid.
constexpr const char* kInsertUid = "INSERT OR IGNORE INTO uids(unit_id) VALUES ($1);";
// The uid subquery needs kInsertUid to have run first; without it the subquery yields NULL and the
// NOT NULL constraint on unit_uid rejects the row.
constexpr const char* kInsertReward =
    "INSERT INTO practice_rewards (unit_uid, reward, weight, timestamp) VALUES ( (SELECT "
    "unit_uid FROM uids WHERE unit_id = $1), $2, $3, $4);";
// LIMIT -1 means no limit in SQLite, so OFFSET 20 selects everything after the 20 newest: a unit
// holding 23 rows loses its 3 oldest.
constexpr const char* kCapUnit =
    "DELETE FROM practice_rewards WHERE id IN ( SELECT id FROM practice_rewards WHERE unit_uid "
    "= ( SELECT unit_uid FROM uids WHERE unit_id = $1) ORDER BY timestamp DESC LIMIT -1 OFFSET "
    "20 );";
// The two maintenance passes prepare their statements for the pass alone and change each unit
// as its row is read; the trim is followed by no VACUUM.
constexpr db_utils::UnitSweep kTrimSweep = {
    .select = "SELECT unit_uid FROM uids",
    .per_unit =
        "DELETE FROM practice_rewards WHERE id IN ( SELECT id FROM practice_rewards "
        "WHERE unit_uid = ?1 ORDER BY timestamp DESC LIMIT -1 OFFSET ?2 )",
    .cached = false,
    .collect_context = nullptr,
};
// The per-unit statement deletes only rewards; the matching uids rows stay.
constexpr db_utils::UnitSweep kPrefixSweep = {
    .select = "SELECT unit_uid FROM uids WHERE unit_id LIKE ?1",
    .per_unit = "DELETE FROM practice_rewards WHERE unit_uid = ?1;",
    .cached = false,
    .collect_context = nullptr,
};

constexpr const char* kRewardsContext = "failed to retrieve rewards from practice rewards DB";

// Two rewards are near-duplicates within a day less one second.
constexpr std::uint64_t kDuplicateWindow = 86'399;
// Weights closer than this count as the same weight.
constexpr float kDuplicateWeight = 0.1F;

// Example: a = INT64_MAX, b = INT64_MIN gives ua = 2^63 - 1 and ub = 2^63; ua - ub wraps modulo
// 2^64 to 2^64 - 1, the true distance.
std::uint64_t distance(std::int64_t a, std::int64_t b) {
  // In unsigned arithmetic, so that times far apart cannot overflow.
  auto ua = static_cast<std::uint64_t>(a);
  auto ub = static_cast<std::uint64_t>(b);
  return a >= b ? ua - ub : ub - ua;
}

// Column indices follow kGetRewards' select list: reward, weight, timestamp.
Result<RewardEntry, ChainedError> read_reward(const Statement& stmt) {
  VANTU_LET(reward, stmt.column_f32(0));
  VANTU_LET(weight, stmt.column_f32(1));
  VANTU_LET(timestamp, stmt.column_i64(2));
  return RewardEntry{.timestamp = timestamp, .reward = reward, .weight = weight};
}

// The uid insert must come before the reward insert, whose subquery looks the uid up.
Result<void, ChainedError> insert_reward(db_utils::Connection& connection, InternedString unit,
                                         const RewardEntry& reward) {
  VANTU_TRY(db_utils::execute_with_text(connection, kInsertUid, unit.str()));
  VANTU_LET(stmt, connection.prepare_cached(kInsertReward));
  VANTU_TRY(stmt.bind_text(1, unit.str()));
  VANTU_TRY(stmt.bind_double(2, reward.reward));
  VANTU_TRY(stmt.bind_double(3, reward.weight));
  VANTU_TRY(stmt.bind_int64(4, reward.timestamp));
  return stmt.execute();
}

}  // namespace

std::span<const db_utils::SchemaMigration> migrations() { return kMigrations; }

Result<std::unique_ptr<LocalPracticeRewards>, ChainedError> LocalPracticeRewards::new_from_disk(
    const std::string& path) {
  return new_from_disk(path, db_utils::PoolSettings{});
}

// The constructor is private, so this is the only way to build a store; open_store applies
// kMigrations to the file before the pool is handed over.
Result<std::unique_ptr<LocalPracticeRewards>, ChainedError> LocalPracticeRewards::new_from_disk(
    const std::string& path, const db_utils::PoolSettings& settings) {
  VANTU_LET(pool, db_utils::open_store(path, kMigrations,
                                       "failed to initialize practice rewards DB", settings));
  return std::unique_ptr<LocalPracticeRewards>(new LocalPracticeRewards(std::move(pool)));
}

// Only rewards written through this object are compared, at most kRecentPerUnit per unit; rows
// already in the file are not consulted. Example: remembered reward 0.5, weight 1.0, time 1000; a
// new 0.5 with weight 1.05 at time 87000 is 86000 seconds away and 0.05 in weight, so it is
// refused; at time 87400 it is 86400 away and is written.
bool LocalPracticeRewards::is_duplicate_reward(InternedString unit,
                                               const RewardEntry& reward) const {
  auto it = recent_rewards_.find(unit);
  if (it == recent_rewards_.end()) return false;
  for (const RewardEntry& recent : it->second) {
    // Exact equality of the values; a NaN never equals anything.
    if (recent.reward == reward.reward &&
        distance(recent.timestamp, reward.timestamp) <= kDuplicateWindow &&
        std::fabs(recent.weight - reward.weight) < kDuplicateWeight) {
      return true;
    }
  }
  return false;
}

Result<std::vector<RewardEntry>, PracticeRewardsError> LocalPracticeRewards::get_rewards(
    InternedString unit, std::uint64_t n) const {
  return db_utils::read_unit_rows(*pool_, kGetRewards, unit, n, kRewardsContext, read_reward)
      .map_error(std::bind_front(&PracticeRewardsError::GetRewards, unit));
}

// The reward joins recent_rewards_ only after its insert succeeds; if the cap then fails, the
// reward stays stored and remembered although the call returns an error.
Result<bool, PracticeRewardsError> LocalPracticeRewards::record_unit_reward(
    InternedString unit, const RewardEntry& reward) {
  if (is_duplicate_reward(unit, reward)) return false;
  auto record = [&]() -> Result<void, ChainedError> {
    VANTU_LET(connection, pool_->get());
    VANTU_TRY(insert_reward(*connection, unit, reward));
    auto& recent = recent_rewards_[unit];
    // Keeps the deque at kRecentPerUnit entries by dropping the oldest.
    if (recent.size() >= kRecentPerUnit) recent.pop_front();
    recent.push_back(reward);
    return db_utils::execute_with_text(*connection, kCapUnit, unit.str());
  };
  VANTU_TRY(record().map_error(std::bind_front(&PracticeRewardsError::RecordReward, unit)));
  return true;
}

// n is bound as the per-unit statement's OFFSET, so each unit keeps its n newest rows.
Result<void, PracticeRewardsError> LocalPracticeRewards::trim_rewards(std::uint64_t n) {
  return db_utils::trim_units(*pool_, kTrimSweep, n, /*vacuum_after=*/false)
      .map_error(&PracticeRewardsError::TrimReward);
}

// recent_rewards_ is left as it is, so rewards remembered for a removed unit still refuse
// near-duplicates until the store is reopened.
Result<void, PracticeRewardsError> LocalPracticeRewards::remove_rewards_with_prefix(
    std::string_view prefix) {
  return db_utils::remove_prefix_and_vacuum<std::int64_t>(*pool_, kPrefixSweep, prefix)
      .map_error(std::bind_front(&PracticeRewardsError::RemovePrefix, std::string(prefix)));
}

}  // namespace vantu::practice_rewards
