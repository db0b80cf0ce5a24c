/*
 * Wraps SQLite for the stores. Statement and Connection turn SQLite result codes into Result
 * values, a pool lends out connections that background threads open, migrate_to_latest brings a
 * file's schema up to the list it is given, and UnitColumnStore runs one-unit statements through
 * the pool. A Connection keeps one compiled statement per SQL text: prepare_cached lends it out,
 * and the Statement destructor resets it and parks it back in its slot. PoolCore holds all pool
 * state under one mutex; get() takes an idle connection or asks a thread to open one, and a
 * PooledConnection's destructor hands it back through put_back. open_store builds the pool, waits
 * for its first connection and migrates through it before returning the pool.
 */
#include "vantu/db_utils.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantu::db_utils {

namespace {

using Clock = std::chrono::steady_clock;

// Builds the error for a failed call. With a handle, SQLite's message for that handle's latest
// failure is preferred over the generic text of the code.
SqliteError error_of(sqlite3* db, int code) {
  // SQLite reports a full disk met while growing its shared-memory or log file as a plain
  // I/O error; the system's error code tells what it is.
  if ((code & 0xff) == SQLITE_IOERR && db != nullptr) {
    const int cause = sqlite3_system_errno(db);
    if (cause == ENOSPC || cause == EDQUOT)
      return SqliteError(SQLITE_FULL, sqlite3_errstr(SQLITE_FULL));
  }
  // Without a handle only the generic text of the code exists, and a null message falls back to
  // that same text.
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return SqliteError(code, text != nullptr ? text : sqlite3_errstr(code));
}

// A failure that waiting cannot mend: the file is no database (or a damaged one), it cannot
// be opened or written at all, or the disk is full. Busy and locked files, and the rest, are
// tried again.
bool hopeless(int code) {
  // Extended result codes are on (see Connection::open), so only the low byte, the primary code,
  // is compared. Every extended variant of a listed code counts as hopeless too.
  switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_FULL:
      return true;
    default:
      return false;
  }
}

// Names a storage class in type errors. Any code outside the four listed, SQLITE_NULL among them,
// reads as NULL.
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
      return "NULL";
  }
}

}  // namespace

std::string SqliteError::debug() const {
  return fmt::format("SqliteError {{ code: {}, message: {} }}", code_, quote_debug(message_));
}

std::string PoolTimeoutError::display() const {
  return "timed out waiting for a database connection";
}

std::string PoolTimeoutError::debug() const {
  // Shows the last failure to open a connection, if there was one, so that a time-out also says
  // why no connection came.
  return fmt::format("PoolTimeout({})", last_error_ ? last_error_->debug() : "no connection error");
}

// ---- Statement ----------------------------------------------------------------------------

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, sqlite3_stmt** cache_slot)
    : db_(db), stmt_(stmt), cache_slot_(cache_slot) {}

// Moves the compiled statement and its cache slot. The moved-from value keeps a null statement, so
// its destructor does nothing.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      cache_slot_(std::exchange(other.cache_slot_, nullptr)) {}

// A statement from prepare() is finalized. One from prepare_cached() is reset, unbound and parked
// back in its cache slot for the next caller of the same SQL.
Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cache_slot_ == nullptr) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Resetting makes the next user start a fresh run from the first row. Clearing the bindings
  // keeps old parameter values out of that next use.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // The slot is already filled when another Statement for the same text was compiled and returned
  // while this one was out. Only the first one returned is kept.
  if (*cache_slot_ == nullptr) {
    *cache_slot_ = stmt_;
  } else {
    sqlite3_finalize(stmt_);  // the same text was prepared twice at once
  }
}

ChainedError Statement::error(int code) const { return ChainedError::from(error_of(db_, code)); }

// Reports the column's actual storage class and name as an SQLITE_MISMATCH error, for example
// "invalid column type TEXT at index 0 (name), expected INTEGER". A missing column name shows as
// "?".
ChainedError Statement::type_error(int index, const char* wanted) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return ChainedError::from(SqliteError(
      SQLITE_MISMATCH, fmt::format("invalid column type {} at index {} ({}), expected {}",
                                   type_name(sqlite3_column_type(stmt_, index)), index,
                                   name != nullptr ? name : "?", wanted)));
}

Result<void, ChainedError> Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away once this
  // returns. The explicit 64-bit length means no terminator is needed.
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
  // Clamps counts to the largest signed 64-bit value instead of letting them wrap negative: 2^64-1
  // binds as 9223372036854775807.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return bind_int64(index, static_cast<std::int64_t>(std::min(value, kMax)));
}

// Returns true when a row is ready to read and false when the statement has finished. Any other
// code is an error.
Result<bool, ChainedError> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return unexpected(error(rc));
}

Result<void, ChainedError> Statement::execute() {
  // Steps until done and discards any rows. The first error stops it and is passed on.
  for (;;) {
    auto row = step();
    if (!row) return unexpected(std::move(row.error()));
    if (!*row) return {};
  }
}

// Integers are accepted and converted to float, so large ones may round, for example 16777217
// becomes 16777216. NULL, TEXT and BLOB are type errors.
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

Result<std::int64_t, ChainedError> Statement::column_i64(int index) const {
  // Only a stored INTEGER passes. A REAL is refused rather than truncated, and so is NULL.
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) {
    return unexpected(type_error(index, "INTEGER"));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::string, ChainedError> Statement::column_text(int index) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) {
    return unexpected(type_error(index, "TEXT"));
  }
  // The text is fetched before its byte count, the order SQLite asks for, so that the count
  // measures the UTF-8 form just produced.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  // The length comes from the byte count, so embedded NUL bytes are kept. A null pointer stands
  // for empty text.
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

// Rewinds the statement for another run. Unlike the destructor, it keeps the bindings.
void Statement::reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

// ---- Connection ---------------------------------------------------------------------------

Result<std::unique_ptr<Connection>, SqliteError> Connection::open(const std::string& path,
                                                                  int flags) {
  sqlite3* db = nullptr;
  // On failure SQLite may still have allocated a handle that carries the message. It is read
  // first, then closed; closing a null handle does nothing.
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError err = error_of(db, rc);
    sqlite3_close(db);
    return unexpected(std::move(err));
  }
  // Extended codes let error_of and hopeless see finer causes. Both mask back to the primary code
  // where they need it.
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

Connection::~Connection() {
  // Cached statements are finalized before the handle is closed, because sqlite3_close refuses a
  // handle that still has statements. A slot emptied by a lent-out statement holds null, which
  // sqlite3_finalize ignores.
  for (auto& [key, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Result<sqlite3_stmt*, ChainedError> Connection::compile(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // No tail pointer is asked for, so any SQL after the first statement is silently ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return unexpected(ChainedError::from(error_of(db_, rc)));
  }
  // Text holding only whitespace or comments compiles to no statement with SQLITE_OK. It becomes a
  // misuse error so that callers never hold a null statement.
  if (stmt == nullptr) {
    return unexpected(ChainedError::from(SqliteError(SQLITE_MISUSE, "empty SQL statement")));
  }
  return stmt;
}

Result<Statement, ChainedError> Connection::prepare_cached(std::string_view sql) {
  auto it = cache_.find(sql);
  // A parked statement is lent out and its slot emptied. The slot's address travels with the
  // Statement so that its destructor can park it again.
  if (it != cache_.end() && it->second != nullptr) {
    return Statement(db_, std::exchange(it->second, nullptr), &it->second);
  }
  // No parked statement: either the text is new or its statement is lent out, and a fresh one is
  // compiled. The map entry is made only after compiling succeeds, so bad SQL leaves no entry
  // behind.
  auto stmt = compile(sql);
  if (!stmt) return unexpected(std::move(stmt.error()));
  if (it == cache_.end()) it = cache_.emplace(std::string(sql), nullptr).first;
  return Statement(db_, *stmt, &it->second);
}

Result<Statement, ChainedError> Connection::prepare(std::string_view sql) {
  auto stmt = compile(sql);
  if (!stmt) return unexpected(std::move(stmt.error()));
  // Uncached, so the Statement finalizes it when destroyed.
  return Statement(db_, *stmt, nullptr);
}

Result<void, ChainedError> Connection::execute_batch(const std::string& sql) {
  // sqlite3_exec runs every statement of the text in order and stops at the first failure.
  // Statements that already ran stay done.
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
  // Opens read-write, creates the file if it is absent, accepts file: URIs, and leaves out
  // SQLite's per-connection mutex, so each Connection must be used by one thread at a time.
  constexpr int kFlags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  auto connection = Connection::open(path_, kFlags);
  if (!connection) return connection;
  // Another process writing the same file makes a statement wait rather than fail at once.
  sqlite3_busy_timeout((*connection)->handle(), 5000);
  // init_ runs on every new connection before it is handed out. If it fails, the connection is
  // dropped, which closes it.
  if (init_) {
    if (auto done = init_(**connection); !done) return unexpected(std::move(done.error()));
  }
  return connection;
}

ConnectionManager new_connection_manager(std::string path) {
  return ConnectionManager(std::move(path), sqlite_connection_init);
}

// ---- Pool ---------------------------------------------------------------------------------

namespace detail {

// Shared by the pool, every PooledConnection and the background threads, so it outlives the
// ConnectionPool while a lent connection still holds it. Threads get a raw pointer, which stays
// valid because stop() joins them before the pool lets go of its reference.
struct PoolCore : std::enable_shared_from_this<PoolCore> {
  // born drives max_lifetime and survives every return to the pool; idle_since drives idle_timeout
  // and is reset at each return.
  struct Idle {
    std::unique_ptr<Connection> connection;
    Clock::time_point born;
    Clock::time_point idle_since;
  };

  PoolCore(ConnectionManager m, PoolSettings s) : manager(std::move(m)), settings(s) {}

  ConnectionManager manager;
  PoolSettings settings;

  mutable std::mutex mutex;
  std::condition_variable available;  // callers waiting for a connection
  std::condition_variable work;       // background threads waiting for a job
  std::deque<Idle> idle;              // least recently used at the front
  std::size_t open = 0;               // open connections, idle or lent out
  std::size_t pending = 0;            // opens asked for and not finished
  std::size_t jobs = 0;               // opens not yet taken up by a thread
  std::size_t waiting = 0;            // callers inside get()
  // The most recent open failure, reported when a caller times out.
  std::optional<SqliteError> last_error;
  std::size_t given_up = 0;  // opens given up on a hopeless failure
  // The latest hopeless failure, with the file's path added, handed to the callers that were
  // waiting when given_up moved.
  std::optional<SqliteError> hopeless_error;
  std::string last_logged;
  bool shutdown = false;
  // Keeps a second thread from starting housekeeping while the first has released the mutex to
  // close connections.
  bool housekeeping_busy = false;
  Clock::time_point next_housekeeping;
  std::vector<std::thread> threads;

  // Asks for one more connection in the background. Caller holds the mutex.
  void request_open() {
    // pending is raised at once so that replenish and get() do not ask again for the same need.
    ++pending;
    ++jobs;
    work.notify_one();
  }

  // Keeps the idle minimum in reach. Caller holds the mutex.
  void replenish() {
    // Example with min_idle 2, max_size 4, one idle, none pending and 3 open: one open is
    // requested (1+0<2 and 3+0<4), and the loop stops because idle plus pending now reaches 2.
    while (idle.size() + pending < settings.min_idle && open + pending < settings.max_size) {
      request_open();
    }
  }

  void log_failure(const SqliteError& error) {
    // A file that keeps failing is logged once, not at every retry.
    if (error.message() == last_logged) return;
    // Only a different message replaces this; a success does not. A file that fails, recovers and
    // then fails the same way is not logged again.
    last_logged = error.message();
    std::fprintf(stderr, "vantu: cannot open database connection to %s: %s\n",
                 manager.path().c_str(), error.message().c_str());
  }

  // Runs on a background thread that holds the lock, and releases it for the slow open so that
  // get() and put_back keep working. It retries with a delay that doubles from 20 ms up to 1 s
  // (20, 40, … 640, 1000) until the open succeeds, fails hopelessly or the pool shuts down.
  void open_one(std::unique_lock<std::mutex>& lock) {
    auto backoff = std::chrono::milliseconds(20);
    for (;;) {
      lock.unlock();
      auto connection = manager.connect();
      lock.lock();
      // Shutdown came during the open. The new connection is not added; it is closed with the lock
      // released.
      if (shutdown) {
        --pending;
        std::unique_ptr<Connection> unwanted = connection ? std::move(*connection) : nullptr;
        lock.unlock();
        unwanted.reset();
        lock.lock();
        return;
      }
      // The new connection becomes idle, and one waiting caller is woken to take it.
      if (connection) {
        --pending;
        ++open;
        auto now = Clock::now();
        idle.push_back({std::move(*connection), now, now});
        available.notify_one();
        return;
      }
      log_failure(connection.error());
      if (hopeless(connection.error().code())) {
        // Callers waiting for this connection fail at once instead of at their time-out, told
        // which of the files it is.
        --pending;
        // A counter rather than a flag, so each get() compares it with the value it saw on entry
        // and counts only failures during its own wait.
        ++given_up;
        hopeless_error = SqliteError(
            connection.error().code(),
            fmt::format("cannot open {}: {}", manager.path(), connection.error().message()));
        last_error = std::move(connection.error());
        available.notify_all();
        return;
      }
      last_error = std::move(connection.error());
      // The delay is spent waiting on the work condition so that stop() can cut it short. pending
      // stays counted meanwhile, so no duplicate open is requested.
      work.wait_for(lock, backoff, [&] { return shutdown; });
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
    }
  }

  // Closes idle connections past max_lifetime, and those idle past idle_timeout while more than
  // min_idle are idle, then tops the idle set back up. The size is rechecked after each erase, so
  // staleness never takes it below min_idle, while an expired connection is closed anyway and
  // replaced by replenish.
  void housekeep(std::unique_lock<std::mutex>& lock) {
    auto now = Clock::now();
    std::vector<std::unique_ptr<Connection>> closing;
    for (auto it = idle.begin(); it != idle.end();) {
      bool expired = now - it->born >= settings.max_lifetime;
      bool stale = idle.size() > settings.min_idle && now - it->idle_since >= settings.idle_timeout;
      if (expired || stale) {
        closing.push_back(std::move(it->connection));
        it = idle.erase(it);
        --open;
      } else {
        ++it;
      }
    }
    replenish();
    // The removed connections are destroyed with the mutex released.
    lock.unlock();
    closing.clear();
    lock.lock();
  }

  // Each background thread loops: open requests come first, then housekeeping when it is due, and
  // otherwise it sleeps until the next housekeeping time or a notify on work.
  void run() {
    std::unique_lock lock(mutex);
    while (!shutdown) {
      if (jobs > 0) {
        --jobs;
        open_one(lock);
        continue;
      }
      // With several threads, the flag lets only one housekeep at a time. next_housekeeping is
      // moved forward before the work starts, so the others sleep past it.
      if (!housekeeping_busy && Clock::now() >= next_housekeeping) {
        housekeeping_busy = true;
        next_housekeeping = Clock::now() + settings.housekeeping_interval;
        housekeep(lock);
        housekeeping_busy = false;
        continue;
      }
      work.wait_until(lock, next_housekeeping);
    }
  }

  // Called from a PooledConnection's destructor. A connection whose lifetime is up, or one that
  // comes back after shutdown, is closed outside the lock. Any other joins the back of the idle
  // list with its original born time.
  void put_back(std::unique_ptr<Connection> connection, Clock::time_point born) {
    std::unique_lock lock(mutex);
    auto now = Clock::now();
    if (shutdown || now - born >= settings.max_lifetime) {
      --open;
      // Nothing is replenished after shutdown, since no thread would take up the request.
      if (!shutdown) replenish();
      lock.unlock();
      connection.reset();
      return;
    }
    idle.push_back({std::move(connection), born, now});
    available.notify_one();
  }

  // Takes the newest idle connection from the back, so the least recently used ones wait longest
  // and are the first to reach idle_timeout.
  Result<PooledConnection, ChainedError> get() {
    std::unique_lock lock(mutex);
    // The deadline is fixed once, so wakeups that find nothing do not stretch the total wait.
    auto deadline = Clock::now() + settings.connection_timeout;
    const std::size_t given_up_before = given_up;
    ++waiting;
    for (;;) {
      while (!idle.empty()) {
        Idle slot = std::move(idle.back());
        idle.pop_back();
        // Replenishes right after taking a connection so that threads restore min_idle in the
        // background.
        replenish();
        lock.unlock();
        // The check-out test runs with the lock released.
        bool ok = !settings.test_on_check_out || slot.connection->execute_batch("").has_value();
        if (ok) {
          lock.lock();
          --waiting;
          lock.unlock();
          return PooledConnection(shared_from_this(), std::move(slot.connection), slot.born);
        }
        // A connection that fails the test is closed and counted out, a replacement is asked for,
        // and the loop tries the next idle one.
        slot.connection.reset();
        lock.lock();
        --open;
        replenish();
      }
      // Example with 3 callers waiting and 1 open pending: each caller that reaches here adds one
      // more until 3 are pending, unless max_size stops it first.
      if (open + pending < settings.max_size && pending < waiting) request_open();
      // There is no predicate, so every wakeup, spurious or not, loops back to look at the idle
      // list.
      const bool timed_out = available.wait_until(lock, deadline) == std::cv_status::timeout;
      // A hopeless failure during this wait ends it at once, unless a connection came idle
      // meanwhile; that one is taken on the next pass.
      if (idle.empty() && given_up != given_up_before) {
        --waiting;
        return unexpected(ChainedError::from(SqliteError(*hopeless_error)));
      }
      // A time-out with a connection idle does not fail; the loop takes the connection.
      if (timed_out && idle.empty()) {
        --waiting;
        return unexpected(ChainedError::from(PoolTimeoutError(last_error)));
      }
    }
  }

  // Takes every idle connection out, wakes the threads and the waiters, joins the threads, and
  // checkpoints through one taken connection before the deque closes them all. Connections still
  // lent out are closed by put_back when they return.
  void stop() {
    std::deque<Idle> closing;
    {
      std::lock_guard lock(mutex);
      shutdown = true;
      closing.swap(idle);
      open -= closing.size();
    }
    work.notify_all();
    available.notify_all();
    for (auto& t : threads) t.join();
    threads.clear();
    // Empties the write-ahead log, even while another program keeps the file open (SQLite
    // removes it by itself only when the last connection anywhere closes). A busy file keeps
    // its log for now; nothing is lost either way.
    if (!closing.empty()) {
      (void)sqlite3_exec(closing.front().connection->handle(), "PRAGMA wal_checkpoint(TRUNCATE)",
                         nullptr, nullptr, nullptr);
    }
  }
};

}  // namespace detail

PooledConnection::PooledConnection(std::shared_ptr<detail::PoolCore> core,
                                   std::unique_ptr<Connection> connection, Clock::time_point born)
    : core_(std::move(core)), connection_(std::move(connection)), born_(born) {}

// The moved-from value keeps no core and no connection, so its destructor returns nothing to the
// pool.
PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : core_(std::move(other.core_)),
      connection_(std::move(other.connection_)),
      born_(other.born_) {}

// Hands the connection back to the pool; a moved-from value does nothing here.
PooledConnection::~PooledConnection() {
  if (core_ && connection_) core_->put_back(std::move(connection_), born_);
}

ConnectionPool::ConnectionPool(std::shared_ptr<detail::PoolCore> core) : core_(std::move(core)) {}

ConnectionPool::~ConnectionPool() { core_->stop(); }

Result<PooledConnection, ChainedError> ConnectionPool::get() const { return core_->get(); }

// Counts lent-out connections as well as idle ones.
std::size_t ConnectionPool::open_connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->open;
}

std::size_t ConnectionPool::idle_connections() const {
  std::lock_guard lock(core_->mutex);
  return core_->idle.size();
}

Result<std::unique_ptr<ConnectionPool>, ChainedError> new_connection_pool(
    ConnectionManager manager) {
  return new_connection_pool(std::move(manager), PoolSettings{});
}

// Starts at least one thread (a setting of 0 counts as 1), asks for the first connections, and
// waits up to connection_timeout for one to come idle. A pool is returned only when it has a
// working connection.
Result<std::unique_ptr<ConnectionPool>, ChainedError> new_connection_pool(
    ConnectionManager manager, const PoolSettings& settings) {
  auto core = std::make_shared<detail::PoolCore>(std::move(manager), settings);
  core->next_housekeeping = Clock::now() + settings.housekeeping_interval;
  std::unique_ptr<ConnectionPool> pool(new ConnectionPool(core));
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(settings.threads, 1); ++i) {
      core->threads.emplace_back([c = core.get()] { c->run(); });
    }
  } catch (const std::system_error& e) {
    return unexpected(ChainedError::from_exception(e));  // the pool's destructor joins the rest
  }
  std::unique_lock lock(core->mutex);
  core->replenish();
  if (core->idle.empty() && core->pending == 0) core->request_open();  // min_idle of 0
  // Woken by a new idle connection or by a hopeless failure; the predicate guards against spurious
  // wakeups.
  bool ready = core->available.wait_until(lock, Clock::now() + settings.connection_timeout, [&] {
    return !core->idle.empty() || core->given_up > 0;
  });
  if (core->idle.empty()) {
    // Success with no idle connection means a hopeless failure ended the wait. Otherwise the wait
    // timed out.
    auto error = ready ? ChainedError::from(SqliteError(*core->hopeless_error))
                       : ChainedError::from(PoolTimeoutError(core->last_error));
    lock.unlock();
    return unexpected(std::move(error));
  }
  return pool;
}

// ---- Migrations ---------------------------------------------------------------------------

namespace {

// Reads the version number that the migrations keep in the file header; a fresh file reads 0.
Result<std::int64_t, ChainedError> read_user_version(Connection& connection) {
  auto stmt = connection.prepare("PRAGMA user_version");
  if (!stmt) return unexpected(std::move(stmt.error()));
  auto row = stmt->step();
  if (!row) return unexpected(std::move(row.error()));
  if (!*row) return unexpected(ChainedError::msg("PRAGMA user_version returned no row"));
  return stmt->column_i64(0);
}

// Runs the migrations from index from onward, in order; the number in a failure message is i+1,
// 1-based. The version is written once at the end as the list size: with a file at version 2 and 5
// migrations, the 3rd, 4th and 5th run and the version becomes 5.
Result<void, ChainedError> apply_pending(std::span<const SchemaMigration> migrations,
                                         std::size_t from, Connection& connection) {
  for (std::size_t i = from; i < migrations.size(); ++i) {
    if (auto done = connection.execute_batch(std::string(migrations[i].up)); !done) {
      return unexpected(
          std::move(done.error()).context(fmt::format("schema migration {} failed", i + 1)));
    }
  }
  return connection.execute_batch(fmt::format("PRAGMA user_version = {}", migrations.size()));
}

}  // namespace

Result<void, ChainedError> migrate_to_latest(std::span<const SchemaMigration> migrations,
                                             Connection& connection) {
  // A version of n means migrations[0] to migrations[n-1] are in the file.
  const auto latest = static_cast<std::int64_t>(migrations.size());
  auto check = [&](std::int64_t version) -> Result<void, ChainedError> {
    // Any version outside 0 to latest is refused.
    if (version > latest || version < 0) {
      return fail(
          fmt::format("the database has schema version {}, newer than the {} this program knows",
                      version, latest));
    }
    return {};
  };
  VANTU_LET_CONTEXT(seen, read_user_version(connection), "cannot read the schema version");
  // Already current, so no write lock is taken.
  if (seen == latest) return {};
  VANTU_TRY(check(seen));
  // Another program may be migrating the same file: the write lock is taken first, and the
  // version read again under it, so that no step runs twice.
  VANTU_TRY_CONTEXT(connection.execute_batch("BEGIN IMMEDIATE"),
                    "cannot begin the schema migration");
  // Wrapped in a lambda so that every failure after BEGIN reaches the single ROLLBACK below.
  auto applied = [&]() -> Result<void, ChainedError> {
    VANTU_LET_CONTEXT(version, read_user_version(connection), "cannot read the schema version");
    VANTU_TRY(check(version));
    // Another program may have finished the work meanwhile. Then nothing runs, and COMMIT ends an
    // empty transaction.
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

// Builds a pool with the WAL set-up, then migrates through one borrowed connection. The block ends
// before the pool is returned, so the connection is already back in the pool by then.
Result<std::unique_ptr<ConnectionPool>, ChainedError> open_store(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings) {
  auto pool = new_connection_pool(new_connection_manager(std::move(path)), settings);
  if (!pool) return unexpected(std::move(pool.error()));
  {
    auto connection = (*pool)->get();
    if (!connection) return unexpected(std::move(connection.error()));
    if (auto migrated = migrate_to_latest(migrations, **connection); !migrated) {
      // The given context becomes the outermost message of a migration failure.
      if (migration_context) {
        return unexpected(std::move(migrated.error()).context(std::string(*migration_context)));
      }
      return unexpected(std::move(migrated.error()));
    }
  }
  return pool;
}

Result<UnitColumnStore, ChainedError> UnitColumnStore::open(
    std::string path, std::span<const SchemaMigration> migrations,
    std::optional<std::string_view> migration_context, const PoolSettings& settings,
    Statements statements) {
  VANTU_LET(pool, open_store(std::move(path), migrations, migration_context, settings));
  return UnitColumnStore(std::move(pool), statements);
}

// Binds the unit's text to the first parameter and runs the statement to completion. The statement
// is declared after the connection, so it is destroyed first and returns to the connection's cache
// while that connection still exists.
Result<void, ChainedError> UnitColumnStore::execute_with_unit(const char* sql,
                                                              InternedString unit) const {
  VANTU_LET(connection, pool_->get());
  VANTU_LET(stmt, connection->prepare_cached(sql));
  VANTU_TRY(stmt.bind_text(1, unit.str()));
  return stmt.execute();
}

Result<void, ChainedError> UnitColumnStore::add(InternedString unit) const {
  return execute_with_unit(statements_.insert, unit);
}

Result<void, ChainedError> UnitColumnStore::remove(InternedString unit) const {
  return execute_with_unit(statements_.remove, unit);
}

// Reads column 0 of each row as text. Any row holding a non-TEXT value ends the call with a type
// error.
Result<std::vector<InternedString>, ChainedError> UnitColumnStore::entries() const {
  VANTU_LET(connection, pool_->get());
  VANTU_LET(stmt, connection->prepare_cached(statements_.select_all));
  std::vector<InternedString> entries;
  for (;;) {
    VANTU_LET(more, stmt.step());
    if (!more) return entries;
    VANTU_LET(text, stmt.column_text(0));
    entries.emplace_back(text);
  }
}

}  // namespace vantu::db_utils
