#include "vantu/db_pool.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantu::db_utils {

namespace {

using Clock = std::chrono::steady_clock;

// A failure that waiting cannot mend: the file is no database (or a damaged one), it cannot
// be opened or written at all, or the disk is full. Busy and locked files, and the rest, are
// tried again.
bool hopeless(int code) {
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

}  // namespace

std::string PoolTimeoutError::display() const {
  return "timed out waiting for a database connection";
}

std::string PoolTimeoutError::debug() const {
  return fmt::format("PoolTimeout({})", last_error_ ? last_error_->debug() : "no connection error");
}

namespace detail {

struct PoolCore : std::enable_shared_from_this<PoolCore> {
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
  std::optional<SqliteError> last_error;
  std::size_t given_up = 0;  // opens given up on a hopeless failure
  std::optional<SqliteError> hopeless_error;
  std::string last_logged;
  bool shutdown = false;
  bool housekeeping_busy = false;
  Clock::time_point next_housekeeping;
  std::vector<std::thread> threads;

  // Asks for one more connection in the background. Caller holds the mutex.
  void request_open() {
    ++pending;
    ++jobs;
    work.notify_one();
  }

  // Keeps the idle minimum in reach. Caller holds the mutex.
  void replenish() {
    while (idle.size() + pending < settings.min_idle && open + pending < settings.max_size) {
      request_open();
    }
  }

  void log_failure(const SqliteError& error) {
    // A file that keeps failing is logged once, not at every retry.
    if (error.message() == last_logged) return;
    last_logged = error.message();
    std::fprintf(stderr, "vantu: cannot open database connection to %s: %s\n",
                 manager.path().c_str(), error.message().c_str());
  }

  void open_one(std::unique_lock<std::mutex>& lock) {
    auto backoff = std::chrono::milliseconds(20);
    for (;;) {
      lock.unlock();
      auto connection = manager.connect();
      lock.lock();
      if (shutdown) {
        --pending;
        std::unique_ptr<Connection> unwanted = connection ? std::move(*connection) : nullptr;
        lock.unlock();
        unwanted.reset();
        lock.lock();
        return;
      }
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
        ++given_up;
        hopeless_error = SqliteError(
            connection.error().code(),
            fmt::format("cannot open {}: {}", manager.path(), connection.error().message()));
        last_error = std::move(connection.error());
        available.notify_all();
        return;
      }
      last_error = std::move(connection.error());
      work.wait_for(lock, backoff, [&] { return shutdown; });
      backoff = std::min(backoff * 2, std::chrono::milliseconds(1000));
    }
  }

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
    lock.unlock();
    closing.clear();
    lock.lock();
  }

  void run() {
    std::unique_lock lock(mutex);
    while (!shutdown) {
      if (jobs > 0) {
        --jobs;
        open_one(lock);
        continue;
      }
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

  void put_back(std::unique_ptr<Connection> connection, Clock::time_point born) {
    std::unique_lock lock(mutex);
    auto now = Clock::now();
    if (shutdown || now - born >= settings.max_lifetime) {
      --open;
      if (!shutdown) replenish();
      lock.unlock();
      connection.reset();
      return;
    }
    idle.push_back({std::move(connection), born, now});
    available.notify_one();
  }

  Result<PooledConnection, ChainedError> get() {
    std::unique_lock lock(mutex);
    auto deadline = Clock::now() + settings.connection_timeout;
    const std::size_t given_up_before = given_up;
    ++waiting;
    for (;;) {
      while (!idle.empty()) {
        Idle slot = std::move(idle.back());
        idle.pop_back();
        replenish();
        lock.unlock();
        bool ok = !settings.test_on_check_out || slot.connection->execute_batch("").has_value();
        if (ok) {
          lock.lock();
          --waiting;
          lock.unlock();
          return PooledConnection(shared_from_this(), std::move(slot.connection), slot.born);
        }
        slot.connection.reset();
        lock.lock();
        --open;
        replenish();
      }
      if (open + pending < settings.max_size && pending < waiting) request_open();
      const bool timed_out = available.wait_until(lock, deadline) == std::cv_status::timeout;
      if (idle.empty() && given_up != given_up_before) {
        --waiting;
        return unexpected(ChainedError::from(SqliteError(*hopeless_error)));
      }
      if (timed_out && idle.empty()) {
        --waiting;
        return unexpected(ChainedError::from(PoolTimeoutError(last_error)));
      }
    }
  }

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

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : core_(std::move(other.core_)),
      connection_(std::move(other.connection_)),
      born_(other.born_) {}

PooledConnection::~PooledConnection() {
  if (core_ && connection_) core_->put_back(std::move(connection_), born_);
}

ConnectionPool::ConnectionPool(std::shared_ptr<detail::PoolCore> core) : core_(std::move(core)) {}

ConnectionPool::~ConnectionPool() { core_->stop(); }

Result<PooledConnection, ChainedError> ConnectionPool::get() const { return core_->get(); }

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
  bool ready = core->available.wait_until(lock, Clock::now() + settings.connection_timeout, [&] {
    return !core->idle.empty() || core->given_up > 0;
  });
  if (core->idle.empty()) {
    auto error = ready ? ChainedError::from(SqliteError(*core->hopeless_error))
                       : ChainedError::from(PoolTimeoutError(core->last_error));
    lock.unlock();
    return unexpected(std::move(error));
  }
  return pool;
}

}  // namespace vantu::db_utils
