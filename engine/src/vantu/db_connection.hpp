// SQLite connections to a store's file, their prepared statements and statement cache, the
// error SQLite reports, and the manager that opens and prepares connections to one file.
//
// Threading: a Connection and its Statements belong to one thread at a time (connections are
// opened without SQLite's per-connection mutex). A ConnectionManager never changes, so any
// thread may connect through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "vantu/error.hpp"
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

}  // namespace vantu::db_utils
