// A small pool of connections to one store's file, and its settings.
//
// Threading: ConnectionPool is safe to use from any thread; it keeps background threads of its
// own, which touch nothing but the pool and end when it is dropped. A PooledConnection belongs
// to one thread at a time, as its connection does.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "vantu/db_connection.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::db_utils {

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

}  // namespace vantu::db_utils
