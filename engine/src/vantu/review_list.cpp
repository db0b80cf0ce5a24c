/*
 * Builds the review list on a generic single-column unit store, which it gives two schema steps
 * and three SQL statements. Each method forwards to the store and wraps a failure in a
 * ReviewListError that names the unit where there is one.
 */
#include "vantu/review_list.hpp"

#include <functional>
#include <utility>

namespace vantu::review_list {

namespace {

using error::ReviewListError;

// Each pair is an apply step and its undo. Order matters, because user_version counts how many
// steps have been applied.
constexpr db_utils::SchemaMigration kMigrations[] = {
    {"CREATE TABLE review_list(unit_id TEXT NOT NULL UNIQUE);", "DROP TABLE review_list"},
    {"CREATE INDEX unit_id_index ON review_list (unit_id);", "DROP INDEX unit_id_index"},
};

// The UNIQUE column plus INSERT OR IGNORE turns a repeated add into a no-op. A DELETE that matches
// no row is no SQL error, and select_all has no ORDER BY.
constexpr db_utils::UnitColumnStore::Statements kStatements = {
    .insert = "INSERT OR IGNORE INTO review_list (unit_id) VALUES (?1)",
    .remove = "DELETE FROM review_list WHERE unit_id = $1",
    .select_all = "SELECT unit_id from review_list;",
};

}  // namespace

std::span<const db_utils::SchemaMigration> migrations() { return kMigrations; }

Result<std::unique_ptr<LocalReviewList>, ChainedError> LocalReviewList::new_from_disk(
    const std::string& path) {
  return new_from_disk(path, db_utils::PoolSettings{});
}

Result<std::unique_ptr<LocalReviewList>, ChainedError> LocalReviewList::new_from_disk(
    const std::string& path, const db_utils::PoolSettings& settings) {
  VANTU_LET(store,
            db_utils::UnitColumnStore::open(
                path, kMigrations, "failed to initialize review list DB", settings, kStatements));
  return std::unique_ptr<LocalReviewList>(new LocalReviewList(std::move(store)));
}

Result<void, ReviewListError> LocalReviewList::add_to_review_list(InternedString unit) {
  return store_.add(unit).map_error(std::bind_front(&ReviewListError::AddUnit, unit));
}

Result<void, ReviewListError> LocalReviewList::remove_from_review_list(InternedString unit) {
  return store_.remove(unit).map_error(std::bind_front(&ReviewListError::RemoveUnit, unit));
}

Result<std::vector<InternedString>, ReviewListError> LocalReviewList::get_review_list_entries()
    const {
  return store_.entries().map_error(&ReviewListError::GetEntries);
}

}  // namespace vantu::review_list
