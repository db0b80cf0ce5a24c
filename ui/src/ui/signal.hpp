// The reactive core: signals, memos and batches. A Signal<T> is a copyable handle to one
// shared value; reading it with operator() inside a render or a memo subscribes that reader,
// and every write notifies the subscribers. A Memo<T> derives a value from the signals (and
// memos) it reads, and notifies its own readers only when the value really changed.
// Writes made together are batched: the readers re-run once, when the outermost batch ends
// (every handler runs in one batch; a write outside any batch is a batch of its own).
// Single-threaded: all of it runs on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {
namespace detail {

class Observer;

// Something that can be read with subscription.
class Source {
 public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source();
  // Subscribes the current reader, if any.
  void track();
  // Tells every subscriber that the value changed.
  void notify();

 private:
  friend class Observer;
  std::vector<Observer*> observers_;
};

// A reader: a component instance or a memo. Its subscriptions are renewed at every run.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer();
  // Called when a source it read changed. Must not read or subscribe.
  virtual void on_change() = 0;
  void unsubscribe_all();

 private:
  friend class Source;
  std::vector<Source*> sources_;
};

// Makes `observer` the current reader for the scope (nullptr: reads subscribe nobody).
class Tracking {
 public:
  explicit Tracking(Observer* observer);
  ~Tracking();
  Tracking(const Tracking&) = delete;
  Tracking& operator=(const Tracking&) = delete;

 private:
  Observer* saved_;
};

// Something the scheduler settles at the end of a batch: stale memos, then dirty runtimes.
class Settleable {
 public:
  virtual ~Settleable() = default;
  virtual void settle() = 0;
  // Called once after everything settled, for each runtime that settled (sends its batch).
  virtual void after_settle() {}
};

void begin_batch();
void end_batch() noexcept;
// Queues a stale memo for re-evaluation at the end of the batch.
void enqueue_memo(Settleable* memo);
void dequeue_memo(Settleable* memo);
// Runtimes with dirty components register here; they render after the memos settle.
void enqueue_runtime(Settleable* runtime);
void dequeue_runtime(Settleable* runtime);
// The component instance a memo belongs to: an id that no later instance takes again, so an
// error of a memo that outlived its instance never reaches another one.
using OwnerId = std::uint64_t;
inline constexpr OwnerId kNoOwner = 0;
// Reports an error from a memo to its owner's boundary (see error.hpp); a memo without an owner
// reports to whatever boundary is current.
void report_memo_error(OwnerId owner, std::string message);

}  // namespace detail

// Scope guard: the writes made while it lives notify their readers once, when the outermost
// batch ends.
class Batch {
 public:
  Batch() { detail::begin_batch(); }
  ~Batch() { detail::end_batch(); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

template <class F>
void batch(F&& f) {
  Batch b;
  std::forward<F>(f)();
}

template <class T>
class Signal;

// Write access to a signal's value; the readers are notified when it is released.
template <class T>
class WriteGuard {
 public:
  WriteGuard(WriteGuard&& other) noexcept : state_(std::move(other.state_)) {}
  WriteGuard& operator=(WriteGuard&&) = delete;
  ~WriteGuard() { release(); }
  T& operator*() const { return state_->value; }
  T* operator->() const { return &state_->value; }
  // Notifies now instead of at the end of the scope.
  void release() {
    if (state_) {
      auto state = std::move(state_);
      Batch b;
      state->source.notify();
    }
  }

 private:
  friend class Signal<T>;
  explicit WriteGuard(std::shared_ptr<typename Signal<T>::State> state)
      : state_(std::move(state)) {}
  std::shared_ptr<typename Signal<T>::State> state_;
};

template <class T>
class Signal {
 public:
  explicit Signal(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}

  // The value, subscribing the current reader (a render or a memo).
  const T& operator()() const {
    state_->source.track();
    return state_->value;
  }
  // The value without subscribing.
  const T& peek() const { return state_->value; }
  // Replaces the value and notifies the readers (always: signals do not compare).
  void set(T value) const {
    state_->value = std::move(value);
    Batch b;
    state_->source.notify();
  }
  // In-place write; the readers are notified when the guard is released.
  WriteGuard<T> write() const { return WriteGuard<T>(state_); }

  // Two handles are equal when they share one value.
  bool operator==(const Signal& other) const { return state_ == other.state_; }

 private:
  friend class WriteGuard<T>;
  struct State {
    explicit State(T v) : value(std::move(v)) {}
    T value;
    detail::Source source;
  };
  std::shared_ptr<State> state_;
};

template <class T>
class Memo {
 public:
  static_assert(
      std::is_same_v<decltype(std::declval<const T&>() == std::declval<const T&>()), bool>,
      "a memo's value needs operator==");

  // Evaluates `compute` now, subscribing the memo to what it reads. `owner` identifies the
  // component whose boundary shows an error thrown by a later evaluation.
  explicit Memo(std::function<T()> compute, detail::OwnerId owner = detail::kNoOwner)
      : state_(std::make_shared<State>(std::move(compute), owner)) {
    state_->evaluate(/*first=*/true);
  }

  // The value, subscribing the current reader; a stale memo is evaluated first.
  const T& operator()() const {
    state_->refresh();
    state_->source.track();
    return *state_->value;
  }
  const T& peek() const {
    state_->refresh();
    return *state_->value;
  }
  // Replaces the function (captures of a later render) and re-evaluates now.
  void recompute(std::function<T()> compute) const {
    state_->compute = std::move(compute);
    Batch b;
    state_->evaluate(/*first=*/false);
  }
  bool operator==(const Memo& other) const { return state_ == other.state_; }

 private:
  struct State final : detail::Observer, detail::Settleable {
    State(std::function<T()> c, detail::OwnerId o) : compute(std::move(c)), owner(o) {}
    ~State() override {
      if (queued) detail::dequeue_memo(this);
    }
    void on_change() override {
      if (!stale) {
        stale = true;
        queued = true;
        detail::enqueue_memo(this);
      }
    }
    void settle() override {
      queued = false;
      refresh();
    }
    void refresh() {
      if (stale) evaluate(/*first=*/false);
    }
    void evaluate(bool first) {
      stale = false;
      unsubscribe_all();
      std::optional<T> next;
      {
        detail::Tracking t(this);
        if (first) {
          next.emplace(compute());  // a first failure goes to the caller (a render)
        } else {
          try {
            next.emplace(compute());
          } catch (const std::exception& e) {
            detail::report_memo_error(owner, e.what());
            return;
          } catch (...) {
            detail::report_memo_error(owner, "unknown error");
            return;
          }
        }
      }
      if (value && *value == *next) return;
      value = std::move(next);
      if (!first) source.notify();
    }

    std::function<T()> compute;
    detail::OwnerId owner;
    std::optional<T> value;
    bool stale = false;
    bool queued = false;
    detail::Source source;
  };
  std::shared_ptr<State> state_;
};

}  // namespace ui
