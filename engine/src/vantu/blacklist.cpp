/*
 * Keeps the mastered-unit list in a one-column SQLite table and mirrors its rows in an in-memory
 * set that answers blacklisted. new_from_disk opens the table through UnitColumnStore with the
 * migrations below, then loads every row into the set before returning. Add, remove and prefix
 * removal change the set only after the matching database work succeeds. set_flag holds the set's
 * lock only for the set change itself.
 */
#include "vantu/blacklist.hpp"

#include <functional>
#include <mutex>
#include <utility>

namespace vantu::blacklist {

namespace {

using error::BlacklistError;

// Applied in order; each pair is the step followed by its undo.
constexpr db_utils::SchemaMigration kMigrations[] = {
    {"CREATE TABLE blacklist(unit_id TEXT NOT NULL UNIQUE);", "DROP TABLE blacklist"},
    {"CREATE INDEX unit_id_index ON blacklist (unit_id);", "DROP INDEX unit_id_index"},
};

// Each statement binds one parameter, the unit id.
constexpr db_utils::UnitColumnStore::Statements kStatements = {
    .insert = "INSERT INTO blacklist (unit_id) VALUES (?1)",
    .remove = "DELETE FROM blacklist WHERE unit_id = $1",
    .select_all = "SELECT unit_id from blacklist;",
};
// Each match's row is deleted as it is read, and its flag cleared.
constexpr db_utils::UnitSweep kPrefixSweep = {
    .select = "SELECT unit_id from blacklist WHERE unit_id LIKE $1;",
    .per_unit = kStatements.remove,
    .cached = true,
    .collect_context = nullptr,
};

}  // namespace

std::span<const db_utils::SchemaMigration> migrations() { return kMigrations; }

Result<std::unique_ptr<LocalBlacklist>, ChainedError> LocalBlacklist::new_from_disk(
    const std::string& path) {
  return new_from_disk(path, db_utils::PoolSettings{});
}

Result<std::unique_ptr<LocalBlacklist>, ChainedError> LocalBlacklist::new_from_disk(
    const std::string& path, const db_utils::PoolSettings& settings) {
  // The migration error goes back as it is, with no context of this store's.
  VANTU_LET(table, db_utils::UnitColumnStore::open(path, kMigrations, std::nullopt, settings,
                                                   kStatements));
  std::unique_ptr<LocalBlacklist> store(new LocalBlacklist(std::move(table)));
  VANTU_LET(entries, store->get_blacklist_entries().map_error(into_chained<BlacklistError>));
  // Loads every stored row into the set, so blacklisted matches the file from the start.
  for (InternedString unit : entries) store->set_flag(unit, true);
  return store;
}

void LocalBlacklist::set_flag(InternedString unit, bool value) {
  std::unique_lock lock(cache_mutex_);
  if (value) {
    blacklist_cache_.insert(unit);
  } else {
    blacklist_cache_.erase(unit);
  }
}

bool LocalBlacklist::blacklisted(InternedString unit) const {
  std::shared_lock lock(cache_mutex_);
  return blacklist_cache_.contains(unit);
}

Result<void, BlacklistError> LocalBlacklist::add_to_blacklist(InternedString unit) {
  // A unit already in the set returns at once, without touching the database. The UNIQUE column
  // would make a second insert fail.
  if (blacklisted(unit)) return {};
  VANTU_TRY(store_.add(unit).map_error(std::bind_front(&BlacklistError::AddUnit, unit)));
  set_flag(unit, true);
  return {};
}

Result<void, BlacklistError> LocalBlacklist::remove_from_blacklist(InternedString unit) {
  // The flag is cleared only after the delete succeeds, so on failure the unit stays blacklisted.
  VANTU_TRY(store_.remove(unit).map_error(std::bind_front(&BlacklistError::RemoveUnit, unit)));
  set_flag(unit, false);
  return {};
}

Result<void, BlacklistError> LocalBlacklist::remove_prefix_from_blacklist(std::string_view prefix) {
  // The callback clears each deleted unit's flag as the sweep removes its row. Any error is
  // wrapped together with the prefix.
  return db_utils::remove_prefix_and_vacuum<std::string>(
             store_.pool(), kPrefixSweep, prefix,
             [this](const std::string& unit) { set_flag(InternedString(unit), false); })
      .map_error(std::bind_front(&BlacklistError::RemovePrefix, std::string(prefix)));
}

Result<std::vector<InternedString>, BlacklistError> LocalBlacklist::get_blacklist_entries() const {
  return store_.entries().map_error(&BlacklistError::GetEntries);
}

}  // namespace vantu::blacklist
