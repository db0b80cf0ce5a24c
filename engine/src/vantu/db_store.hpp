// What the four stores share above the pool: the opening sequence, the read of one unit's
// rows, the removal of a prefix's rows and the trimming of every unit, and the table of unit
// identifiers behind the blacklist and the review list.
//
// Threading: safe to use from any thread, as the pool is; a store's own state besides its
// pool is its own to guard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantu/db_connection.hpp"
#include "vantu/db_migrations.hpp"
#include "vantu/db_pool.hpp"
#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu::db_utils {

// The opening sequence of every store: manager, pool, one connection, migrations (a failure
// of those gets `migration_context` when given), connection given back.
Result<std::unique_ptr<ConnectionPool>, ChainedError> open_store(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings);

// What the two score stores share when they read one unit's records: a statement whose
// parameters are the unit's identifier and a count of rows, each row read by
// `read_row(const Statement&) -> Result<Row, ChainedError>`. A failure while reading the rows
// gets `context`.
template <class F>
auto read_unit_rows(const ConnectionPool& pool, const char* sql, InternedString unit,
                    std::uint64_t n, const char* context, F&& read_row)
    -> Result<std::vector<typename std::invoke_result_t<F&, const Statement&>::value_type>,
              ChainedError> {
  using Row = typename std::invoke_result_t<F&, const Statement&>::value_type;
  VANTU_LET(connection, pool.get());
  VANTU_LET(stmt, connection->prepare_cached(sql));
  VANTU_TRY(stmt.bind_text(1, unit.str()));
  VANTU_TRY(stmt.bind_count(2, n));
  auto read_rows = [&]() -> Result<std::vector<Row>, ChainedError> {
    std::vector<Row> out;
    for (;;) {
      VANTU_LET(more, stmt.step());
      if (!more) return out;
      VANTU_LET(row, read_row(std::as_const(stmt)));
      out.push_back(std::move(row));
    }
  };
  VANTU_LET_CONTEXT(rows, read_rows(), context);
  return rows;
}

// Runs a statement of the store whose one parameter is a text (a unit's identifier), through
// the connection's statement cache.
Result<void, ChainedError> execute_with_text(Connection& connection, const char* sql,
                                             std::string_view text);

// A maintenance pass over some of a store's units: `select` gives each unit's key (its
// number or its identifier) in its first column, and `per_unit` runs once for each key, bound
// as parameter 1. Both texts are constants of the store: nothing from outside becomes SQL.
struct UnitSweep {
  const char* select;
  const char* per_unit;
  // Through the connection's statement cache (VACUUM too), or prepared for this pass only.
  bool cached;
  // Set: every key is read before the first `per_unit` runs, and a failure of that read gets
  // this context. Null: each key's statement runs as its row is read, with the select open.
  const char* collect_context;
};

// Runs the sweep over the units whose identifier matches `prefix` by LIKE (parameter 1 of the
// select is the prefix and "%", so "%" and "_" inside it stay wildcards), then VACUUM. `removed`,
// when given, is called with each key after its statement ran. `Key` is std::int64_t or
// std::string. The first failure ends it; what ran before stays.
template <class Key>
Result<void, ChainedError> remove_prefix_and_vacuum(
    const ConnectionPool& pool, const UnitSweep& sweep, std::string_view prefix,
    const std::function<void(const Key&)>& removed = {});

// Runs the sweep over every unit that the select gives, with `keep` bound as parameter 2 of
// `per_unit`, then VACUUM when `vacuum_after`. The first failure ends it; units trimmed stay
// trimmed.
Result<void, ChainedError> trim_units(const ConnectionPool& pool, const UnitSweep& sweep,
                                      std::uint64_t keep, bool vacuum_after);

// What the blacklist and the review list share: a table of unit identifiers, one a row, behind
// its own pool. Safe to use from any thread, as the pool is.
class UnitColumnStore {
 public:
  // The statements of the store: the insert and the removal take the identifier as their one
  // parameter; the listing reads it from its first column.
  struct Statements {
    const char* insert;
    const char* remove;
    const char* select_all;
  };

  // The opening sequence of open_store.
  static Result<UnitColumnStore, ChainedError> open(
      std::string path, std::span<const SchemaMigration> migrations,
      std::optional<std::string_view> migration_context, const PoolSettings& settings,
      Statements statements);

  Result<void, ChainedError> add(InternedString unit) const;
  Result<void, ChainedError> remove(InternedString unit) const;
  // In the file's row order.
  Result<std::vector<InternedString>, ChainedError> entries() const;

  const ConnectionPool& pool() const noexcept { return *pool_; }

 private:
  UnitColumnStore(std::unique_ptr<ConnectionPool> pool, Statements statements)
      : pool_(std::move(pool)), statements_(statements) {}

  std::unique_ptr<ConnectionPool> pool_;
  Statements statements_;
};

}  // namespace vantu::db_utils
