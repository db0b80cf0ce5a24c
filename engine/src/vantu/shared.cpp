#include "vantu/shared.hpp"

#include <algorithm>
#include <vector>

namespace vantu {
namespace {

// The shared holds of the current thread, per lock. Threads hold few locks at once, so a
// small vector beats a map.
struct Hold {
  const ReentrantSharedMutex* lock;
  std::size_t count;
};
thread_local std::vector<Hold> t_holds;

Hold* find_hold(const ReentrantSharedMutex* m) {
  auto it = std::find_if(t_holds.begin(), t_holds.end(), [m](const Hold& h) { return h.lock == m; });
  return it == t_holds.end() ? nullptr : &*it;
}

}  // namespace

void ReentrantSharedMutex::lock() {
  std::unique_lock lk(mutex_);
  ++writers_waiting_;
  writers_cv_.wait(lk, [this] { return !writer_ && readers_ == 0; });
  --writers_waiting_;
  writer_ = true;
}

void ReentrantSharedMutex::unlock() {
  {
    std::lock_guard lk(mutex_);
    writer_ = false;
  }
  writers_cv_.notify_one();
  readers_cv_.notify_all();
}

void ReentrantSharedMutex::lock_shared() {
  Hold* hold = find_hold(this);
  std::unique_lock lk(mutex_);
  if (hold != nullptr) {
    // Already a reader: no writer can be active, and waiting for one would deadlock.
    ++readers_;
    ++hold->count;
    return;
  }
  readers_cv_.wait(lk, [this] { return !writer_ && writers_waiting_ == 0; });
  ++readers_;
  lk.unlock();
  t_holds.push_back({this, 1});
}

void ReentrantSharedMutex::unlock_shared() {
  Hold* hold = find_hold(this);
  if (hold != nullptr && --hold->count == 0) {
    *hold = t_holds.back();
    t_holds.pop_back();
  }
  bool last;
  {
    std::lock_guard lk(mutex_);
    last = --readers_ == 0;
  }
  if (last) writers_cv_.notify_one();
}

std::size_t ReentrantSharedMutex::held_shared_by_this_thread() const {
  const Hold* hold = find_hold(this);
  return hold == nullptr ? 0 : hold->count;
}

std::size_t ReentrantSharedMutex::writers_waiting() {
  std::lock_guard lk(mutex_);
  return writers_waiting_;
}

}  // namespace vantu
