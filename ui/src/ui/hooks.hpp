// Hooks: per-instance state of a component, kept across its renders and dropped when the
// instance leaves the tree. Call them only while the component renders, always in the same
// order; outside a render, or in another order, they throw UiError, which the runtime shows
// in the nearest error boundary.
// Single-threaded: the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "ui/error.hpp"
#include "ui/signal.hpp"

namespace ui {
namespace detail {

struct HookSlot {
  virtual ~HookSlot() = default;
};

template <class T>
struct ValueSlot final : HookSlot {
  explicit ValueSlot(T v) : value(std::move(v)) {}
  T value;
};

// The instance that is rendering, as the hooks see it.
class HookHost {
 public:
  virtual ~HookHost() = default;
  // The slot at the cursor (advancing it), or nullptr on the first render.
  virtual HookSlot* next_slot() = 0;
  virtual void add_slot(std::unique_ptr<HookSlot> slot) = 0;
  // True while a render runs because the parent passed unequal props.
  virtual bool props_changed() const = 0;
  // The instance's id, which no other instance ever takes.
  virtual OwnerId owner() const = 0;
  // A context value of this instance or the nearest ancestor that provides one.
  virtual std::shared_ptr<void> find_context(std::type_index type) const = 0;
  virtual void set_context(std::type_index type, std::shared_ptr<void> value) = 0;
};

// Throws UiError outside a render.
HookHost& current_host();

template <class T>
T& slot_value(HookSlot* slot) {
  auto* typed = dynamic_cast<ValueSlot<T>*>(slot);
  if (typed == nullptr)
    throw UiError("hooks were called in a different order than in the last render");
  return typed->value;
}

}  // namespace detail

// A signal local to the instance, holding `initial` when the instance is created.
template <class T>
Signal<T> use_signal(T initial) {
  detail::HookHost& host = detail::current_host();
  if (detail::HookSlot* slot = host.next_slot()) return detail::slot_value<Signal<T>>(slot);
  Signal<T> s(std::move(initial));
  host.add_slot(std::make_unique<detail::ValueSlot<Signal<T>>>(s));
  return s;
}

// A value local to the instance, holding `initial` when the instance is created: what a render
// remembers of the last one. Changing it re-renders nothing.
template <class T>
T& use_ref(T initial) {
  detail::HookHost& host = detail::current_host();
  if (detail::HookSlot* slot = host.next_slot()) return detail::slot_value<T>(slot);
  auto owned = std::make_unique<detail::ValueSlot<T>>(std::move(initial));
  T& value = owned->value;
  host.add_slot(std::move(owned));
  return value;
}

// A memo local to the instance. It is evaluated when created and whenever a signal it read
// changes. A render caused by new props re-evaluates it with that render's function, so it
// may capture props.
// It keeps its first closure until the props change: read signals inside it (they subscribe
// it) and capture everything else by value; a local of a later render never reaches it.
template <class F>
auto use_memo(F&& f) {
  using T = std::decay_t<std::invoke_result_t<F&>>;
  detail::HookHost& host = detail::current_host();
  if (detail::HookSlot* slot = host.next_slot()) {
    Memo<T>& memo = detail::slot_value<Memo<T>>(slot);
    if (host.props_changed()) memo.recompute(std::function<T()>(std::forward<F>(f)));
    return memo;
  }
  Memo<T> memo(std::function<T()>(std::forward<F>(f)), host.owner());
  host.add_slot(std::make_unique<detail::ValueSlot<Memo<T>>>(memo));
  return memo;
}

// The context value of type T that the nearest ancestor (or this component) provides, or
// nullptr.
template <class T>
const T* try_use_context() {
  return static_cast<const T*>(
      detail::current_host().find_context(std::type_index(typeid(T))).get());
}

// The context value of type T; throws UiError when no ancestor provides one.
template <class T>
const T& use_context() {
  const T* value = try_use_context<T>();
  if (value == nullptr) throw UiError(std::string("no context value of type ") + typeid(T).name());
  return *value;
}

// Provides a context value of type T to this instance's subtree: `init()` makes it on the
// first render; later renders get the same value back.
template <class T, class F>
const T& use_context_provider(F&& init) {
  detail::HookHost& host = detail::current_host();
  if (detail::HookSlot* slot = host.next_slot())
    return *detail::slot_value<std::shared_ptr<T>>(slot);
  auto value = std::make_shared<T>(std::forward<F>(init)());
  host.set_context(std::type_index(typeid(T)), value);
  host.add_slot(std::make_unique<detail::ValueSlot<std::shared_ptr<T>>>(value));
  return *value;
}

// Provides `value` to the subtree for this render (replacing the last render's value).
// Descendants that already rendered are not told; use a signal inside for changing values.
template <class T>
void provide_context(T value) {
  detail::current_host().set_context(std::type_index(typeid(T)),
                                     std::make_shared<T>(std::move(value)));
}

}  // namespace ui
