/*
 * Wraps SQLite connections and prepared statements behind calls that return a Result, and builds
 * connections set up for write-ahead logging. A Connection owns its handle and a cache that maps
 * SQL text to an idle compiled statement. prepare_cached lends that statement out by emptying its
 * cache entry, and the Statement's destructor resets it and puts it back, so one cached statement
 * serves at most one Statement at a time. error_of turns SQLite failures into SqliteError values.
 * ConnectionManager::connect opens a connection, sets a busy timeout and runs the manager's init
 * step.
 */
#include "vantu/db_connection.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace vantu::db_utils {

namespace {

SqliteError error_of(sqlite3* db, int code) {
  // SQLite reports a full disk met while growing its shared-memory or log file as a plain
  // I/O error; the system's error code tells what it is.
  if ((code & 0xff) == SQLITE_IOERR && db != nullptr) {
    const int cause = sqlite3_system_errno(db);
    if (cause == ENOSPC || cause == EDQUOT)
      return SqliteError(SQLITE_FULL, sqlite3_errstr(SQLITE_FULL));
  }
  // Without a handle there is no message for a particular connection, so the generic text for the
  // code is used.
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return SqliteError(code, text != nullptr ? text : sqlite3_errstr(code));
}

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      // Also covers SQLITE_NULL, so a NULL column reads as "NULL" in type errors.
      return "NULL";
  }
}

}  // namespace

std::string SqliteError::debug() const {
  return fmt::format("SqliteError {{ code: {}, message: {} }}", code_, quote_debug(message_));
}

// ---- Statement ----------------------------------------------------------------------------

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, sqlite3_stmt** cache_slot)
    : db_(db), stmt_(stmt), cache_slot_(cache_slot) {}

// The moved-from Statement is left with no statement and no slot, so its destructor returns at
// once. db_ is only copied because a Statement never owns the handle.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_slot_(std::exchange(other.cache_slot_, nullptr)) {}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  // An uncached statement is finalized. A cached one is reset and unbound so that the next
  // borrower starts with no row in progress and no stale parameters. The slot lives in the
  // Connection's cache, so a Statement must be destroyed before its Connection.
  if (cache_slot_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // The slot was emptied when this statement was lent out, and it is refilled only if no other
  // statement has taken its place meanwhile.
  if (*cache_slot_ == nullptr) {
    *cache_slot_ = stmt_;
  } else {
    sqlite3_finalize(stmt_);  // the same text was prepared twice at once
  }
}

ChainedError Statement::error(int code) const { return ChainedError::from(error_of(db_, code)); }

// The message names the column's actual storage class and name, e.g. "invalid column type TEXT at
// index 2 (score), expected INTEGER"; it uses "?" when SQLite gives no name.
ChainedError Statement::type_error(int index, const char* wanted) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return ChainedError::from(SqliteError(
      SQLITE_MISMATCH, fmt::format("invalid column type {} at index {} ({}), expected {}",
                                   type_name(sqlite3_column_type(stmt_, index)), index,
                                   name != nullptr ? name : "?", wanted)));
}

Result<void, ChainedError> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the text may go out of scope right after the
  // call. The explicit length means the view needs no terminating NUL.
  int rc =
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return unexpected(error(rc));
  return {};
}

Result<void, ChainedError> Statement::bind_int64(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return unexpected(error(rc));
  return {};
}

Result<void, ChainedError> Statement::bind_double(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) return unexpected(error(rc));
  return {};
}

Result<void, ChainedError> Statement::bind_count(int index, std::uint64_t value) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Counts above the largest int64 are clamped rather than wrapped to a negative number; for
  // example, 2^64-1 is bound as 9223372036854775807.
  return bind_int64(index, static_cast<std::int64_t>(std::min(value, kMax)));
}

// Returns true while a row is available and false once the statement has finished; any other code,
// such as busy or a constraint failure, is an error.
Result<bool, ChainedError> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return unexpected(error(rc));
}

// Steps until the statement is done and discards any rows, for statements whose results are not
// read.
Result<void, ChainedError> Statement::execute() {
  for (;;) {
    VANTU_LET(row, step());
    if (!row) return {};
  }
}

// Integer columns are converted as well, so a score stored as 3 reads as 3.0; NULL, text and blob
// columns fail.
Result<float, ChainedError> Statement::column_f32(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_FLOAT:
      return static_cast<float>(sqlite3_column_double(stmt_, index));
    case SQLITE_INTEGER:
      return static_cast<float>(sqlite3_column_int64(stmt_, index));
    default:
      return unexpected(type_error(index, "REAL or INTEGER"));
  }
}

// The check is strict: a REAL or NULL column fails instead of being truncated.
Result<std::int64_t, ChainedError> Statement::column_i64(int index) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) {
    return unexpected(type_error(index, "INTEGER"));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::string, ChainedError> Statement::column_text(int index) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) {
    return unexpected(type_error(index, "TEXT"));
  }
  // SQLite may return a null pointer for empty text. Using the byte count keeps any embedded NUL
  // bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

// Only rewinds the statement; bound parameters stay in place, unlike in the destructor.
void Statement::reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

// ---- Connection ---------------------------------------------------------------------------

Result<std::unique_ptr<Connection>, SqliteError> Connection::open(const std::string& path,
                                                                  int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  // sqlite3_open_v2 may hand back a handle even when it fails, so the handle's message is read
  // first and the handle is then closed.
  if (rc != SQLITE_OK) {
    SqliteError err = error_of(db, rc);
    sqlite3_close(db);
    return unexpected(std::move(err));
  }
  // Turned on so that errors carry extended codes; error_of masks them where it needs the primary
  // code.
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  // Cached statements are finalized before the handle is closed. An entry whose statement is lent
  // out holds null, and finalizing null does nothing.
  for (auto& [key, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Result<sqlite3_stmt*, ChainedError> Connection::compile(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement of the text is compiled, because no tail pointer is asked for.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return unexpected(ChainedError::from(error_of(db_, rc)));
  }
  // Text with only whitespace or comments compiles to no statement and no error, and this case is
  // reported as misuse.
  if (stmt == nullptr) {
    return unexpected(ChainedError::from(SqliteError(SQLITE_MISUSE, "empty SQL statement")));
  }
  return stmt;
}

Result<Statement, ChainedError> Connection::prepare_cached(std::string_view sql) {
  auto it = cache_.find(sql);
  // A null entry means the cached statement is currently lent out. A second Statement for the same
  // text then gets a freshly compiled one that points at the same slot, and whichever is destroyed
  // first refills it.
  if (it != cache_.end() && it->second != nullptr) {
    return Statement(db_, std::exchange(it->second, nullptr), &it->second);
  }
  VANTU_LET(stmt, compile(sql));
  // The entry is created only after compiling succeeds, so SQL that fails to compile leaves no
  // entry behind.
  if (it == cache_.end()) it = cache_.emplace(std::string(sql), nullptr).first;
  return Statement(db_, stmt, &it->second);
}

Result<Statement, ChainedError> Connection::prepare(std::string_view sql) {
  VANTU_LET(stmt, compile(sql));
  return Statement(db_, stmt, nullptr);
}

Result<void, ChainedError> Connection::execute_batch(const std::string& sql) {
  // Unlike prepare, this runs every statement in the text and returns no rows.
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return unexpected(ChainedError::from(error_of(db_, rc)));
  return {};
}

// ---- Connection manager -------------------------------------------------------------------

Result<void, SqliteError> sqlite_connection_init(Connection& connection) {
  // The log is folded back into the file at SQLite's usual 1000 pages (about 4 MB); a
  // checkpoint on every few writes cost each write its syncs. A log that once grew past that
  // (a long read holding checkpoints back, a vacuum) is cut back to the limit at the next
  // commit after it restarts, so it stays small on a nearly full disk. What a commit
  // guarantees does not change.
  for (const char* sql : {"PRAGMA journal_mode = 'WAL'", "PRAGMA synchronous = 'NORMAL'",
                          "PRAGMA journal_size_limit = 4194304"}) {
    int rc = sqlite3_exec(connection.handle(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return unexpected(error_of(connection.handle(), rc));
  }
  return {};
}

Result<std::unique_ptr<Connection>, SqliteError> ConnectionManager::connect() const {
  // NOMUTEX turns off SQLite's locking for each connection, so one Connection must be used by only
  // one thread at a time. URI lets the path be a file: URI.
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  VANTU_LET(connection, Connection::open(path_, kFlags));
  // Another process writing the same file makes a statement wait rather than fail at once.
  sqlite3_busy_timeout(connection->handle(), 5000);
  // If the init step fails, its error is returned and the connection is closed when the unique_ptr
  // goes out of scope.
  if (init_) VANTU_TRY(init_(*connection));
  return connection;
}

ConnectionManager new_connection_manager(std::string path) {
  return ConnectionManager(std::move(path), sqlite_connection_init);
}

}  // namespace vantu::db_utils
