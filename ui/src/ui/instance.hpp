// Inside the runtime: a mounted component instance, the host of its hooks, and the scope in
// which it renders. Why a component re-renders: a signal or memo it read notified it
// (on_change marks it dirty, the runtime renders it when the batch settles), or its parent
// passed props that are not equal to the last ones (Runtime::Impl::patch_component).
// Single-threaded: the UI thread.
#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/hooks.hpp"
#include "ui/mounted_tree.hpp"
#include "ui/runtime.hpp"
#include "ui/signal.hpp"

namespace ui::detail {

struct Instance final : Observer, HookHost {
  Instance(Runtime::Impl& r, Node& n, Instance* p, std::shared_ptr<const ComponentSpec> s);
  ~Instance() override;

  void on_change() override;

  HookSlot* next_slot() override;
  void add_slot(std::unique_ptr<HookSlot> slot) override;
  bool props_changed() const override { return props_changed_flag; }
  OwnerId owner() const override { return id; }
  std::shared_ptr<void> find_context(std::type_index type) const override;
  void set_context(std::type_index type, std::shared_ptr<void> value) override;

  Runtime::Impl& rt;
  Node& node;
  Instance* parent;
  int depth;
  OwnerId id;
  std::shared_ptr<const ComponentSpec> spec;
  std::vector<std::unique_ptr<HookSlot>> slots;
  std::size_t cursor = 0;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts;
  bool dirty = false;
  bool props_changed_flag = false;
};

// The live instance with this id, or nullptr once it is gone.
Instance* find_instance(OwnerId id);

// Who is at work: the runtime that renders or dispatches (else the last one), the instance
// that renders, and the instance whose boundary takes an error now.
inline Runtime::Impl* g_active = nullptr;
inline Instance* g_host = nullptr;
inline Instance* g_error_target = nullptr;

// Makes an instance the current renderer for a scope: its reads subscribe it, its hooks find
// its slots, its errors go to its boundary.
class HostScope {
 public:
  explicit HostScope(Instance& inst);
  ~HostScope();
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  Tracking tracking_;
  Instance* host_;
  Instance* target_;
  Runtime::Impl* active_;
};

// Hands an error to the boundary nearest to `from` (error_boundary.cpp).
void report_to(Instance* from, std::string message);

}  // namespace ui::detail
