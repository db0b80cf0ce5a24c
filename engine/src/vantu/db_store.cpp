/*
 * Holds the store operations built on a connection pool. open_store builds the pool, migrates the
 * schema on one borrowed connection and gives that connection back before handing the pool out.
 * The sweep helpers read unit keys from a select and run a per-unit statement for each key. They
 * either run it while the select is still stepping or after all keys are collected, and the
 * callers may then VACUUM on the same connection. UnitColumnStore borrows a connection for each
 * call and runs one cached statement with the unit's text.
 */
#include "vantu/db_store.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantu::db_utils {

Result<std::unique_ptr<ConnectionPool>, ChainedError> open_store(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings) {
  VANTU_LET(pool, new_connection_pool(new_connection_manager(std::move(path)), settings));
  {
    // The block drops the borrowed connection, which goes back to the pool as idle, before the
    // pool itself is returned.
    VANTU_LET(connection, pool->get());
    if (migration_context) {
      VANTU_TRY_CONTEXT(migrate_to_latest(migrations, *connection),
                        std::string(*migration_context));
    } else {
      VANTU_TRY(migrate_to_latest(migrations, *connection));
    }
  }
  return pool;
}

namespace {

constexpr const char* kVacuum = "VACUUM;";

Result<Statement, ChainedError> prepare(Connection& connection, const char* sql, bool cached) {
  return cached ? connection.prepare_cached(sql) : connection.prepare(sql);
}

// A unit's key from the select's first column: its number or its identifier.
template <class Key>
Result<Key, ChainedError> read_key(const Statement& select) {
  // A std::string key needs a TEXT column and any other key an INTEGER one; another column type
  // fails with a type error.
  if constexpr (std::is_same_v<Key, std::string>) {
    return select.column_text(0);
  } else {
    return select.column_i64(0);
  }
}
Result<void, ChainedError> bind_key(Statement& stmt, std::int64_t key) {
  return stmt.bind_int64(1, key);
}
Result<void, ChainedError> bind_key(Statement& stmt, const std::string& key) {
  return stmt.bind_text(1, key);
}

// Every key the select gives, read before anything is changed.
template <class Key>
Result<std::vector<Key>, ChainedError> collect_keys(Statement& select) {
  std::vector<Key> keys;
  for (;;) {
    VANTU_LET(more, select.step());
    if (!more) return keys;
    VANTU_LET(key, read_key<Key>(select));
    keys.push_back(std::move(key));
  }
}

// The sweep, with `pattern` as the select's parameter 1 and `count` as the per-unit
// statement's parameter 2 where given. Returns with both statements closed or back in the
// cache, reset: VACUUM refuses to run beside one in progress.
template <class Key>
Result<void, ChainedError> run_sweep(Connection& connection, const UnitSweep& sweep,
                                     std::optional<std::string_view> pattern,
                                     std::optional<std::uint64_t> count,
                                     const std::function<void(const Key&)>& swept) {
  // Held in an optional so that it can be prepared late and then reused for every key.
  std::optional<Statement> per_unit;
  auto prepare_per_unit = [&]() -> Result<void, ChainedError> {
    VANTU_LET(stmt, prepare(connection, sweep.per_unit, sweep.cached));
    per_unit.emplace(std::move(stmt));
    return {};
  };
  auto run = [&](const Key& key) -> Result<void, ChainedError> {
    // Ends the previous key's run so the same statement can be bound and run again.
    per_unit->reset();
    VANTU_TRY(bind_key(*per_unit, key));
    // Only trim_units passes a count, the number of rows to keep, into parameter 2.
    if (count) VANTU_TRY(per_unit->bind_count(2, *count));
    VANTU_TRY(per_unit->execute());
    if (swept) swept(key);
    return {};
  };
  std::vector<Key> keys;
  {
    VANTU_LET(select, prepare(connection, sweep.select, sweep.cached));
    if (pattern) VANTU_TRY(select.bind_text(1, *pattern));
    // Streaming path: each per-unit statement runs while the select is mid-step on the same
    // connection, and both are dropped, and so reset, when this function returns.
    if (sweep.collect_context == nullptr) {
      VANTU_TRY(prepare_per_unit());
      for (;;) {
        VANTU_LET(more, select.step());
        if (!more) return {};
        VANTU_LET(key, read_key<Key>(select));
        VANTU_TRY(run(key));
      }
    }
    // Leaving this block drops the select, so in the collecting path no select is in progress
    // while the per-unit statements run.
    VANTU_LET_CONTEXT(collected, collect_keys<Key>(select), sweep.collect_context);
    keys = std::move(collected);
  }
  // Prepared at the first key: with no key to visit, nothing but the select is prepared.
  for (const Key& key : keys) {
    if (!per_unit) VANTU_TRY(prepare_per_unit());
    VANTU_TRY(run(key));
  }
  return {};
}

Result<void, ChainedError> vacuum(Connection& connection, bool cached) {
  VANTU_LET(stmt, prepare(connection, kVacuum, cached));
  return stmt.execute();
}

}  // namespace

Result<void, ChainedError> execute_with_text(Connection& connection, const char* sql,
                                             std::string_view text) {
  VANTU_LET(stmt, connection.prepare_cached(sql));
  VANTU_TRY(stmt.bind_text(1, text));
  return stmt.execute();
}

template <class Key>
Result<void, ChainedError> remove_prefix_and_vacuum(
    const ConnectionPool& pool, const UnitSweep& sweep, std::string_view prefix,
    const std::function<void(const Key&)>& removed) {
  VANTU_LET(connection, pool.get());
  // A prefix match by LIKE: "%" and "_" inside the prefix stay wildcards, and ASCII letters
  // match either case.
  std::string pattern(prefix);
  // For the prefix "ab" the pattern is "ab%", which matches "ab" itself and "abc" but not "xab".
  pattern += '%';
  VANTU_TRY(run_sweep<Key>(*connection, sweep, pattern, std::nullopt, removed));
  // VACUUM runs on the same connection, after run_sweep has closed or reset both of its
  // statements.
  return vacuum(*connection, sweep.cached);
}

// Explicit instantiations for the two key types, since the template is defined only in this file.
template Result<void, ChainedError> remove_prefix_and_vacuum<std::int64_t>(
    const ConnectionPool&, const UnitSweep&, std::string_view,
    const std::function<void(const std::int64_t&)>&);
template Result<void, ChainedError> remove_prefix_and_vacuum<std::string>(
    const ConnectionPool&, const UnitSweep&, std::string_view,
    const std::function<void(const std::string&)>&);

Result<void, ChainedError> trim_units(const ConnectionPool& pool, const UnitSweep& sweep,
                                      std::uint64_t keep, bool vacuum_after) {
  VANTU_LET(connection, pool.get());
  // No pattern is bound, so the select takes no parameter, and no callback is given.
  VANTU_TRY(run_sweep<std::int64_t>(*connection, sweep, std::nullopt, keep, {}));
  if (!vacuum_after) return {};
  return vacuum(*connection, sweep.cached);
}

Result<UnitColumnStore, ChainedError> UnitColumnStore::open(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings,
    Statements statements) {
  VANTU_LET(pool, open_store(std::move(path), migrations, migration_context, settings));
  return UnitColumnStore(std::move(pool), statements);
}

Result<void, ChainedError> UnitColumnStore::add(InternedString unit) const {
  VANTU_LET(connection, pool_->get());
  return execute_with_text(*connection, statements_.insert, unit.str());
}

Result<void, ChainedError> UnitColumnStore::remove(InternedString unit) const {
  VANTU_LET(connection, pool_->get());
  return execute_with_text(*connection, statements_.remove, unit.str());
}

Result<std::vector<InternedString>, ChainedError> UnitColumnStore::entries() const {
  VANTU_LET(connection, pool_->get());
  VANTU_LET(stmt, connection->prepare_cached(statements_.select_all));
  std::vector<InternedString> entries;
  // Each row's text column becomes an interned string; a value that is not TEXT ends the listing
  // with a type error.
  for (;;) {
    VANTU_LET(more, stmt.step());
    if (!more) return entries;
    VANTU_LET(text, stmt.column_text(0));
    entries.emplace_back(text);
  }
}

}  // namespace vantu::db_utils
