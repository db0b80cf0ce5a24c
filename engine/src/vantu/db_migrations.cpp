/*
 * Brings a file's schema up to the number of known migrations, using SQLite's user_version as the
 * count of steps already run. An up-to-date file is recognised from a first read without any lock.
 * Otherwise a write transaction is begun and the version read again. The steps from that version
 * on, then the new version, all run before one COMMIT, and any failure inside the transaction
 * rolls it back.
 */
#include "vantu/db_migrations.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace vantu::db_utils {

namespace {

Result<std::int64_t, ChainedError> read_user_version(Connection& connection) {
  VANTU_LET(stmt, connection.prepare("PRAGMA user_version"));
  VANTU_LET(row, stmt.step());
  if (!row) return unexpected(ChainedError::msg("PRAGMA user_version returned no row"));
  return stmt.column_i64(0);
}

Result<void, ChainedError> apply_pending(std::span<const SchemaMigration> migrations,
                                         std::size_t from, Connection& connection) {
  // Version v means the first v steps ran, so index v is the next one: with five migrations and
  // version 2, indexes 2 to 4 run (steps 3 to 5) and the version becomes 5.
  for (std::size_t i = from; i < migrations.size(); ++i) {
    VANTU_TRY_CONTEXT(connection.execute_batch(std::string(migrations[i].up)),
                      fmt::format("schema migration {} failed", i + 1));
  }
  return connection.execute_batch(fmt::format("PRAGMA user_version = {}", migrations.size()));
}

}  // namespace

Result<void, ChainedError> migrate_to_latest(std::span<const SchemaMigration> migrations,
                                             Connection& connection) {
  const auto latest = static_cast<std::int64_t>(migrations.size());
  auto check = [&](std::int64_t version) -> Result<void, ChainedError> {
    if (version > latest || version < 0) {
      return fail(
          fmt::format("the database has schema version {}, newer than the {} this program knows",
                      version, latest));
    }
    return {};
  };
  VANTU_LET_CONTEXT(seen, read_user_version(connection), "cannot read the schema version");
  if (seen == latest) return {};
  VANTU_TRY(check(seen));
  // Another program may be migrating the same file: the write lock is taken first, and the
  // version read again under it, so that no step runs twice.
  VANTU_TRY_CONTEXT(connection.execute_batch("BEGIN IMMEDIATE"),
                    "cannot begin the schema migration");
  auto applied = [&]() -> Result<void, ChainedError> {
    VANTU_LET_CONTEXT(version, read_user_version(connection), "cannot read the schema version");
    VANTU_TRY(check(version));
    if (version < latest) {
      VANTU_TRY(apply_pending(migrations, static_cast<std::size_t>(version), connection));
    }
    return connection.execute_batch("COMMIT");
  }();
  if (!applied) {
    (void)connection.execute_batch("ROLLBACK");
    return applied;
  }
  return {};
}

}  // namespace vantu::db_utils
