#include "vantu/review_list.hpp"

#include <utility>

namespace vantu::review_list {

namespace {

using error::ReviewListError;

constexpr db_utils::SchemaMigration kMigrations[] = {
    {"CREATE TABLE review_list(unit_id TEXT NOT NULL UNIQUE);", "DROP TABLE review_list"},
    {"CREATE INDEX unit_id_index ON review_list (unit_id);", "DROP INDEX unit_id_index"},
};

constexpr const char* kInsert = "INSERT OR IGNORE INTO review_list (unit_id) VALUES (?1)";
constexpr const char* kDelete = "DELETE FROM review_list WHERE unit_id = $1";
constexpr const char* kSelectAll = "SELECT unit_id from review_list;";

}  // namespace

std::span<const db_utils::SchemaMigration> migrations() { return kMigrations; }

Result<std::unique_ptr<LocalReviewList>, ChainedError> LocalReviewList::new_from_disk(
    const std::string& path) {
  return new_from_disk(path, db_utils::PoolSettings{});
}

Result<std::unique_ptr<LocalReviewList>, ChainedError> LocalReviewList::new_from_disk(
    const std::string& path, const db_utils::PoolSettings& settings) {
  auto pool =
      db_utils::open_store(path, kMigrations, "failed to initialize review list DB", settings);
  if (!pool) return unexpected(std::move(pool.error()));
  return std::unique_ptr<LocalReviewList>(new LocalReviewList(std::move(*pool)));
}

Result<void, ReviewListError> LocalReviewList::add_to_review_list(InternedString unit) {
  if (auto done = db_utils::execute_with_text(*pool_, kInsert, unit.str()); !done) {
    return unexpected(ReviewListError::AddUnit(unit, std::move(done.error())));
  }
  return {};
}

Result<void, ReviewListError> LocalReviewList::remove_from_review_list(InternedString unit) {
  if (auto done = db_utils::execute_with_text(*pool_, kDelete, unit.str()); !done) {
    return unexpected(ReviewListError::RemoveUnit(unit, std::move(done.error())));
  }
  return {};
}

Result<std::vector<InternedString>, ReviewListError> LocalReviewList::get_review_list_entries()
    const {
  auto entries = db_utils::read_identifiers(*pool_, kSelectAll);
  if (!entries) return unexpected(ReviewListError::GetEntries(std::move(entries.error())));
  return std::move(*entries);
}

}  // namespace vantu::review_list
