// The schema migrations that bring a store's file up to date when the store opens.
//
// Threading: runs on the calling thread, on a connection that thread holds. Other programs
// (or connections) migrating the same file at once are serialised by SQLite's write lock.
#pragma once

#include <span>
#include <string_view>

#include "vantu/db_connection.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::db_utils {

// One step of a store's schema. The down text documents how to undo it and is never run.
struct SchemaMigration {
  std::string_view up;
  std::string_view down;
};

// Brings the file's schema version (user_version) up to the number of migrations, running
// every pending step in one transaction. A file with a newer schema is refused untouched.
Result<void, ChainedError> migrate_to_latest(std::span<const SchemaMigration> migrations,
                                             Connection& connection);

}  // namespace vantu::db_utils
