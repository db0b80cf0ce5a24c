// What the four SQLite stores share: connections with their statement cache, the connection
// manager that opens and prepares them, a small connection pool, and the schema migrations
// that bring a file up to date when its store opens.
//
// Threading: a Connection and its Statements belong to one thread at a time (connections are
// opened without SQLite's per-connection mutex). ConnectionPool is safe to use from any
// thread; it keeps background threads of its own that end when it is dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vantu::db_utils {

// A failure reported by SQLite (or a column of the wrong type): the result code and the text.
class SqliteError final : public ErrorObject {
 public:
  SqliteError(int code, std::string message) : code_(code), message_(std::move(message)) {}
  int code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }
  std::string display() const override { return message_; }
  std::string debug() const override;

 private:
  int code_;
  std::string message_;
};

// No connection became free (or could be opened) in time. The source is the last error met
// while opening a connection, when there was one.
class PoolTimeoutError final : public ErrorObject {
 public:
  explicit PoolTimeoutError(std::optional<SqliteError> last_error)
      : last_error_(std::move(last_error)) {}
  std::string display() const override;
  std::string debug() const override;
  const ErrorObject* source() const override { return last_error_ ? &*last_error_ : nullptr; }

 private:
  std::optional<SqliteError> last_error_;
};

class Connection;

// A prepared statement. Parameters and columns are numbered as SQLite numbers them
// (parameters from 1, columns from 0). A statement from the cache goes back to it, reset,
// when this object is dropped; it must not outlive its connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Result<void, ChainedError> bind_text(int index, std::string_view text);
  Result<void, ChainedError> bind_int64(int index, std::int64_t value);
  Result<void, ChainedError> bind_double(int index, double value);
  // A count: values above the largest 64-bit signed integer are bound as that integer, so a
  // huge LIMIT or OFFSET stays huge instead of turning negative.
  Result<void, ChainedError> bind_count(int index, std::uint64_t value);

  // True when a row is ready, false when the statement has run to its end.
  Result<bool, ChainedError> step();
  // Runs the statement to its end, ignoring any rows.
  Result<void, ChainedError> execute();

  // REAL (narrowed) or INTEGER (converted); anything else is a type error.
  Result<float, ChainedError> column_f32(int index) const;
  // INTEGER only.
  Result<std::int64_t, ChainedError> column_i64(int index) const;
  // TEXT only.
  Result<std::string, ChainedError> column_text(int index) const;

  // Ends a run early, so that the connection has no statement in progress.
  void reset();

 private:
  friend class Connection;
  // `cache_slot` is the cache entry the statement goes back to, or null when not cached.
  Statement(sqlite3* db, sqlite3_stmt* stmt, sqlite3_stmt** cache_slot);

  ChainedError error(int code) const;
  ChainedError type_error(int index, const char* wanted) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  sqlite3_stmt** cache_slot_;
};

// One open SQLite connection and its cache of prepared statements.
class Connection {
 public:
  // Opens the file with the given SQLite open flags.
  static Result<std::unique_ptr<Connection>, SqliteError> open(const std::string& path, int flags);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Through the cache: the statement text is prepared once per connection.
  Result<Statement, ChainedError> prepare_cached(std::string_view sql);
  // Prepared for this use only.
  Result<Statement, ChainedError> prepare(std::string_view sql);
  // Runs one or more statements, ignoring any rows.
  Result<void, ChainedError> execute_batch(const std::string& sql);

  sqlite3* handle() const noexcept { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Result<sqlite3_stmt*, ChainedError> compile(std::string_view sql);

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
      return std::hash<std::string_view>{}(text);
    }
  };

  sqlite3* db_;
  // One idle statement per text; null while it is lent out. Entries are never removed, so a
  // lent statement's entry stays where it is, and a look-up needs no copy of the text.
  std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

// Prepares a freshly opened connection; a failure fails the connection.
using ConnectionInit = std::function<Result<void, SqliteError>(Connection&)>;

// Write-ahead logging, synchronous NORMAL, then a bounded write-ahead log (checkpoints at
// SQLite's default of 1000 pages, the file cut back to 4 MiB); the first failure ends it.
Result<void, SqliteError> sqlite_connection_init(Connection& connection);

// Opens connections to one database file (read-write, created when missing, URI names
// allowed, no per-connection mutex) and prepares each with its initialisation.
class ConnectionManager {
 public:
  ConnectionManager(std::string path, ConnectionInit init)
      : path_(std::move(path)), init_(std::move(init)) {}
  Result<std::unique_ptr<Connection>, SqliteError> connect() const;
  const std::string& path() const noexcept { return path_; }

 private:
  std::string path_;
  ConnectionInit init_;
};

// Opens nothing; never fails.
ConnectionManager new_connection_manager(std::string path);

// The pool's settings. The defaults are the ones the stores run with; tests shorten them.
struct PoolSettings {
  std::size_t max_size = 5;
  std::size_t min_idle = 1;
  bool test_on_check_out = true;
  std::chrono::milliseconds connection_timeout = std::chrono::seconds(5);
  std::chrono::milliseconds max_lifetime = std::chrono::seconds(1800);
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(600);
  std::chrono::milliseconds housekeeping_interval = std::chrono::seconds(30);
  std::size_t threads = 3;
};

namespace detail {
struct PoolCore;
}

// A connection lent by the pool; it goes back to the pool when this object is dropped.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  ~PooledConnection();

  Connection& operator*() const noexcept { return *connection_; }
  Connection* operator->() const noexcept { return connection_.get(); }

 private:
  friend struct detail::PoolCore;
  PooledConnection(std::shared_ptr<detail::PoolCore> core, std::unique_ptr<Connection> connection,
                   std::chrono::steady_clock::time_point born);

  std::shared_ptr<detail::PoolCore> core_;
  std::unique_ptr<Connection> connection_;
  std::chrono::steady_clock::time_point born_;
};

// A fixed-size pool of connections to one file. Background threads open connections (up to
// the idle minimum, and on demand for waiting callers) and close the ones past their life or
// idle time. Dropping the pool closes its idle connections and joins its threads; connections
// still lent out are closed when they come back.
class ConnectionPool {
 public:
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool();

  // Waits at most the connection time-out for a connection that passes its test.
  Result<PooledConnection, ChainedError> get() const;

  // Open connections (idle or lent out) and idle ones, for tests and diagnostics.
  std::size_t open_connections() const;
  std::size_t idle_connections() const;

 private:
  friend Result<std::unique_ptr<ConnectionPool>, ChainedError> new_connection_pool(
      ConnectionManager, const PoolSettings&);
  explicit ConnectionPool(std::shared_ptr<detail::PoolCore> core);

  std::shared_ptr<detail::PoolCore> core_;
};

// Builds a pool with the stores' settings and waits until its first connection is open.
Result<std::unique_ptr<ConnectionPool>, ChainedError> new_connection_pool(
    ConnectionManager manager);
Result<std::unique_ptr<ConnectionPool>, ChainedError> new_connection_pool(
    ConnectionManager manager, const PoolSettings& settings);

// One step of a store's schema. The down text documents how to undo it and is never run.
struct SchemaMigration {
  std::string_view up;
  std::string_view down;
};

// Brings the file's schema version (user_version) up to the number of migrations, running
// every pending step in one transaction. A file with a newer schema is refused untouched.
Result<void, ChainedError> migrate_to_latest(std::span<const SchemaMigration> migrations,
                                             Connection& connection);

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
  auto rows = [&]() -> Result<std::vector<Row>, ChainedError> {
    std::vector<Row> out;
    for (;;) {
      VANTU_LET(more, stmt.step());
      if (!more) return out;
      VANTU_LET(row, read_row(std::as_const(stmt)));
      out.push_back(std::move(row));
    }
  }();
  if (!rows) return unexpected(std::move(rows).error().context(context));
  return rows;
}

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
  Result<void, ChainedError> execute_with_unit(const char* sql, InternedString unit) const;

  std::unique_ptr<ConnectionPool> pool_;
  Statements statements_;
};

}  // namespace vantu::db_utils
