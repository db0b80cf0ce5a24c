// Shared components: a shared handle to one object behind a reader-writer lock.
//
// The lock prefers writers (a waiting writer holds back new readers) but lets a thread
// that already holds it shared take it shared again, even while a writer waits: the unit
// scorer holds the blacklist's lock over a lesson while the superseded test asks it again.
// Taking it exclusive while holding it (shared or exclusive) on the same thread deadlocks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vantu {

class ReentrantSharedMutex {
 public:
  ReentrantSharedMutex() = default;
  ReentrantSharedMutex(const ReentrantSharedMutex&) = delete;
  ReentrantSharedMutex& operator=(const ReentrantSharedMutex&) = delete;

  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();

  // The number of shared holds the calling thread has on this lock.
  std::size_t held_shared_by_this_thread() const;
  // The number of threads waiting to take it exclusive.
  std::size_t writers_waiting();

 private:
  std::mutex mutex_;
  std::condition_variable readers_cv_;
  std::condition_variable writers_cv_;
  std::size_t readers_ = 0;
  std::size_t writers_waiting_ = 0;
  bool writer_ = false;
};

template <class T>
class ReadGuard {
 public:
  ReadGuard(ReentrantSharedMutex& m, const T& value) : mutex_(&m), value_(&value) {
    mutex_->lock_shared();
  }
  ReadGuard(ReadGuard&& o) noexcept : mutex_(std::exchange(o.mutex_, nullptr)), value_(o.value_) {}
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
  ReadGuard& operator=(ReadGuard&&) = delete;
  ~ReadGuard() {
    if (mutex_ != nullptr) mutex_->unlock_shared();
  }
  const T* operator->() const noexcept { return value_; }
  const T& operator*() const noexcept { return *value_; }

 private:
  ReentrantSharedMutex* mutex_;
  const T* value_;
};

template <class T>
class WriteGuard {
 public:
  WriteGuard(ReentrantSharedMutex& m, T& value) : mutex_(&m), value_(&value) { mutex_->lock(); }
  WriteGuard(WriteGuard&& o) noexcept
      : mutex_(std::exchange(o.mutex_, nullptr)), value_(o.value_) {}
  WriteGuard(const WriteGuard&) = delete;
  WriteGuard& operator=(const WriteGuard&) = delete;
  WriteGuard& operator=(WriteGuard&&) = delete;
  ~WriteGuard() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  T* operator->() const noexcept { return value_; }
  T& operator*() const noexcept { return *value_; }

 private:
  ReentrantSharedMutex* mutex_;
  T* value_;
};

// A copyable handle; every copy reaches the same object and the same lock. A handle on an
// implementation converts to a handle on any of its interfaces, still on the same lock.
template <class T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(std::unique_ptr<T> value)
      : mutex_(std::make_shared<ReentrantSharedMutex>()), value_(std::move(value)) {}

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Shared(const Shared<U>& other) : mutex_(other.mutex_), value_(other.value_) {}

  template <class U, class... Args>
  static Shared make(Args&&... args) {
    return Shared(std::make_unique<U>(std::forward<Args>(args)...));
  }

  ReadGuard<T> read() const { return ReadGuard<T>(*mutex_, *value_); }
  WriteGuard<T> write() const { return WriteGuard<T>(*mutex_, *value_); }

  explicit operator bool() const noexcept { return value_ != nullptr; }
  template <class U>
  bool same_as(const Shared<U>& other) const noexcept {
    return mutex_ == other.mutex_;
  }
  long use_count() const noexcept { return mutex_.use_count(); }
  ReentrantSharedMutex& mutex() const noexcept { return *mutex_; }

 private:
  template <class U>
  friend class Shared;

  // The lock lives as long as any handle, whichever interface it is seen through.
  std::shared_ptr<ReentrantSharedMutex> mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace vantu
