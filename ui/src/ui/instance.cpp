/*
 * Keeps a registry of live instances by id, hosts each instance's hook slots and context values,
 * and renders instances. An instance's on_change queues it in the runtime's dirty list. settle
 * renders the shallowest dirty instance first. render_instance resets the hook cursor, runs the
 * spec's render inside a HostScope, and reconciles the output into the node's first child slot.
 * patch_component renders an instance when its parent passes unequal props or when it is dirty.
 * HostScope saves the current host, error target and active runtime, and restores them on exit, so
 * a render started inside another hands the outer one its globals back.
 */
#include "ui/instance.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unordered_map>

#include "ui/error.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
namespace detail {
namespace {

// Filled by the constructor and emptied by the destructor, so find_instance returns nullptr for an
// instance that is gone.
std::unordered_map<OwnerId, Instance*>& live_instances() {
  static std::unordered_map<OwnerId, Instance*> live;
  return live;
}

// Pre-increments, so the first id is one past kNoOwner and no instance ever holds kNoOwner.
OwnerId next_owner_id() {
  static OwnerId next = kNoOwner;
  return ++next;  // 64 bits: never wraps around
}

}  // namespace

// depth is 0 for an instance with no parent instance and one more per level below; settle orders
// renders by it.
Instance::Instance(Runtime::Impl& r, Node& n, Instance* p, std::shared_ptr<const ComponentSpec> s)
    : rt(r),
      node(n),
      parent(p),
      depth(p == nullptr ? 0 : p->depth + 1),
      id(next_owner_id()),
      spec(std::move(s)) {
  live_instances().emplace(id, this);
}

Instance::~Instance() {
  live_instances().erase(id);
  // Leaving the dirty list keeps settle from rendering a freed instance. Clearing g_error_target
  // keeps a later report_error from reaching it.
  if (dirty) std::erase(rt.dirty, this);
  if (g_error_target == this) g_error_target = nullptr;
  // The hook state goes before the subscriptions' bookkeeping in Observer's destructor.
  slots.clear();
  contexts.clear();
}

Instance* find_instance(OwnerId id) {
  const auto it = live_instances().find(id);
  return it == live_instances().end() ? nullptr : it->second;
}

void Instance::on_change() {
  // Only the first change between renders queues the instance, so the dirty list holds it once
  // however many signals notify it.
  if (dirty) return;
  dirty = true;
  rt.dirty.push_back(this);
  enqueue_runtime(&rt);
}

HookSlot* Instance::next_slot() {
  // During a re-render the slots come back in call order. Past the end, nullptr tells the hook to
  // create its slot, which happens on the first render.
  if (cursor < slots.size()) return slots[cursor++].get();
  return nullptr;
}

void Instance::add_slot(std::unique_ptr<HookSlot> slot) {
  // Appends only at the cursor, so slot index i always belongs to the i-th hook call of a render.
  if (cursor != slots.size())
    throw UiError("hooks were called in a different order than in the last render");
  slots.push_back(std::move(slot));
  ++cursor;
}

std::shared_ptr<void> Instance::find_context(std::type_index type) const {
  // Starts at this instance and walks up the parents, so a nearer provider of a type shadows an
  // outer one.
  for (const Instance* i = this; i != nullptr; i = i->parent) {
    for (const auto& [t, v] : i->contexts) {
      if (t == type) return v;
    }
  }
  return nullptr;
}

void Instance::set_context(std::type_index type, std::shared_ptr<void> value) {
  // Replaces a value of the same type in place, so a provide_context call on every render keeps
  // one entry per type.
  for (auto& [t, v] : contexts) {
    if (t == type) {
      v = std::move(value);
      return;
    }
  }
  contexts.emplace_back(type, std::move(value));
}

HostScope::HostScope(Instance& inst)
    : tracking_(&inst), host_(g_host), target_(g_error_target), active_(g_active) {
  g_host = &inst;
  g_error_target = &inst;
  g_active = &inst.rt;
}

HostScope::~HostScope() {
  g_host = host_;
  g_error_target = target_;
  g_active = active_;
}

HookHost& current_host() {
  if (g_host == nullptr) throw UiError("a hook was called outside a component's render");
  return *g_host;
}

}  // namespace detail

void Runtime::Impl::render_instance(Instance& inst, NodeId dom_parent, NodeId anchor) {
  // Leaving the dirty list before rendering lets a signal written during this render mark it dirty
  // again for another pass of settle.
  if (inst.dirty) {
    inst.dirty = false;
    std::erase(dirty, &inst);
  }
  // A render subscribes afresh to what it reads this time.
  inst.unsubscribe_all();
  Element out;
  {
    detail::HostScope scope(inst);
    // Hooks must match slots from the first one on each render.
    inst.cursor = 0;
    try {
      out = inst.spec->render();
    } catch (const std::exception& ex) {
      detail::report_to(&inst, ex.what());
      // A failed render yields an empty element, so the reconciler replaces the previous output
      // with nothing.
      out = Element{};
    } catch (...) {
      detail::report_to(&inst, "unknown error");
      out = Element{};
    }
    // Cleared after the render, so use_memo recomputes only in the render that the new props
    // caused.
    inst.props_changed_flag = false;
  }
  reconcile(inst.node.children[0], std::move(out), &inst, &inst.node, dom_parent, anchor);
}

void Runtime::Impl::patch_component(Node& n, Element&& e, NodeId dom_parent, NodeId anchor) {
  Instance& inst = *n.instance;
  // Only unequal props replace the spec. With equal props, a clean instance keeps its mounted
  // output untouched.
  if (!inst.spec->same_props(*e.component)) {
    inst.spec = std::move(e.component);
    inst.props_changed_flag = true;
    render_instance(inst, dom_parent, anchor);
  } else if (inst.dirty) {
    // Equal props: only a signal it read makes it render.
    render_instance(inst, dom_parent, anchor);
  }
}

void Runtime::Impl::settle() {
  // Top-down: a parent's render may re-render (or drop) a dirty child first.
  while (!dirty.empty()) {
    // A linear scan for the shallowest instance. Rendering a parent can render or destroy its
    // dirty descendants, which removes them from the list before they are picked.
    auto it =
        std::min_element(dirty.begin(), dirty.end(),
                         [](const Instance* a, const Instance* b) { return a->depth < b->depth; });
    Instance* inst = *it;
    // Past the limit every pending instance is dropped unrendered, and the pass ends.
    if (++renders_in_pass > kMaxRendersInPass) {
      for (Instance* d : dirty) d->dirty = false;
      dirty.clear();
      std::fprintf(stderr, "ui: rendering stopped: a component writes a signal it reads\n");
      return;
    }
    render_instance(*inst, detail::dom_parent_of(&inst->node), detail::anchor_after(&inst->node));
  }
}

}  // namespace ui
