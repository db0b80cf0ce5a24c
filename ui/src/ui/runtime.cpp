// The runtime's life with its page: mounting, a new page taking the tree whole, events in,
// one batch out per flush, and form controls held to what the render says.
#include "ui/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <typeindex>
#include <utility>

#include "ui/error.hpp"
#include "ui/instance.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
namespace {

using Kind = Element::Kind;
using Op = Mutation::Op;

class RootSpec final : public detail::ComponentSpec {
 public:
  explicit RootSpec(const std::function<Element()>& fn) : fn_(fn) {}
  bool same_component(const ComponentSpec& other) const override { return &other == this; }
  bool same_props(const ComponentSpec&) const override { return true; }
  Element render() const override { return fn_(); }

 private:
  const std::function<Element()>& fn_;
};

const Attribute* find_attr(const detail::Node& n, std::string_view name) {
  const auto it = std::find_if(n.attrs.begin(), n.attrs.end(),
                               [&](const Attribute& a) { return a.name == name; });
  return it == n.attrs.end() ? nullptr : &*it;
}

// Makes a runtime the active one for a scope (navigate and report_error find it).
class ActiveScope {
 public:
  explicit ActiveScope(Runtime::Impl* rt) : saved_(detail::g_active), rt_(rt) {
    detail::g_active = rt;
  }
  // Outside every runtime, the last one stays active.
  ~ActiveScope() { detail::g_active = saved_ == nullptr ? rt_ : saved_; }
  ActiveScope(const ActiveScope&) = delete;
  ActiveScope& operator=(const ActiveScope&) = delete;

 private:
  Runtime::Impl* saved_;
  Runtime::Impl* rt_;
};

}  // namespace

Runtime::Impl::Impl(Backend& b, std::function<Element()> r, std::string p, std::string t)
    : backend(b),
      root_fn(std::move(r)),
      location{Signal<std::string>(std::move(p))},
      base_title(std::move(t)),
      titles_changed(!base_title.empty()) {}

Runtime::Impl::~Impl() {
  detail::dequeue_runtime(this);
  if (detail::g_active == this) detail::g_active = nullptr;
  // Instances unsubscribe as the tree goes; nothing is sent any more.
  root.reset();
}

void Runtime::Impl::after_settle() {
  renders_in_pass = 0;
  restore_control();
  send();
}

void Runtime::Impl::send() {
  send_title();
  // Last, so that the page scrolls over what the batch made of it.
  if (scroll_to_top) emit({.op = Op::ScrollToTop});
  scroll_to_top = false;
  // After the scroll, which would otherwise move the page off what took the focus.
  if (focus && root) {
    if (const NodeId target = detail::element_with_id(*root, *focus)) {
      emit({.op = Op::Focus, .id = target});
    } else {
      std::fprintf(stderr, "ui: no element has the id \"%s\" to take the focus\n", focus->c_str());
    }
  }
  focus.reset();
  if (pending.empty()) return;
  std::vector<Mutation> batch;
  batch.swap(pending);
  backend.apply(batch);
}

void Runtime::Impl::mount() {
  if (is_mounted) return;
  is_mounted = true;
  ActiveScope active(this);
  {
    Batch b;
    // The root instance holds the boundary of last resort and gives the tree its location.
    Element top =
        error_boundary(detail::component_element(std::make_shared<RootSpec>(root_fn), {}));
    root = std::make_unique<Node>();
    root->kind = Kind::Component;
    root->instance = std::make_unique<Instance>(*this, *root, nullptr, std::move(top.component));
    root->instance->set_context(std::type_index(typeid(detail::Location)),
                                std::make_shared<detail::Location>(location));
    root->children.push_back(std::make_unique<Node>());
    render_instance(*root->instance, kRootNode, 0);
  }
  send();
}

void Runtime::Impl::remount(const std::string& path) {
  if (!is_mounted) {
    if (path != location.path.peek()) location.path.set(path);
    mount();
    return;
  }
  ActiveScope active(this);
  // The new page has nothing: what the old one had not received yet is in the tree anyway.
  pending.clear();
  scroll_to_top = false;
  focus.reset();
  shown_title.reset();
  titles_changed = true;
  {
    Batch b;
    replay(*root);
    insert_roots(*root, kRootNode, 0);
    // The page may have been loaded at another path than the one the tree shows.
    if (path != location.path.peek()) location.path.set(path);
  }
  send();
}

void Runtime::Impl::navigate(const std::string& path) {
  if (path == location.path.peek()) return;
  emit({.op = Op::PushHistory, .value = path});
  location.path.set(path);
}

void Runtime::Impl::dispatch(const Event& event) {
  if (!is_mounted) return;
  ActiveScope active(this);
  detail::Instance* saved_target = detail::g_error_target;
  {
    Batch b;
    if (event.type == "popstate") {
      if (event.value != location.path.peek()) location.path.set(event.value);
    } else if (auto it = by_id.find(event.target); it != by_id.end()) {
      Node& n = *it->second;
      detail::g_error_target = n.owner;
      try {
        if (event.type == "click" && n.onclick) {
          control = event.target;
          ClickHandler handler = n.onclick;
          handler();
        } else if (event.type == "input" && n.oninput) {
          control = event.target;
          InputHandler handler = n.oninput;
          handler(event.value);
        }
      } catch (const std::exception& ex) {
        detail::report_to(detail::g_error_target, ex.what());
      } catch (...) {
        detail::report_to(detail::g_error_target, "unknown error");
      }
    }
  }
  // Nothing rendered, so nothing settled: the control is held here.
  restore_control();
  send();
  detail::g_error_target = saved_target;
}

void Runtime::Impl::restore_control() {
  if (!control) return;
  const NodeId id = *control;
  control.reset();
  const auto it = by_id.find(id);
  if (it == by_id.end() || it->second->kind != Kind::Tag) return;
  const Node& n = *it->second;
  // A change the render made is on its way already.
  const auto sent = [&](std::string_view name) {
    return std::any_of(pending.begin(), pending.end(), [&](const Mutation& m) {
      return m.id == id && (m.op == Op::SetAttribute || m.op == Op::RemoveAttribute) &&
             m.name == name;
    });
  };
  const Attribute* type = find_attr(n, "type");
  if (n.tag == "input" && type != nullptr &&
      (type->value == "checkbox" || type->value == "radio")) {
    if (sent("checked")) return;
    if (const Attribute* checked = find_attr(n, "checked")) {
      emit({.op = Op::SetAttribute, .id = id, .name = "checked", .value = checked->value});
    } else {
      emit({.op = Op::RemoveAttribute, .id = id, .name = "checked"});
    }
    return;
  }
  if (n.tag != "input" && n.tag != "textarea") return;
  // Only a controlled field: one whose render gives its value.
  if (const Attribute* value = find_attr(n, "value"); value != nullptr && !sent("value")) {
    emit({.op = Op::SetAttribute, .id = id, .name = "value", .value = value->value});
  }
}

Runtime::Runtime(Backend& backend, std::function<Element()> root, std::string initial_path,
                 std::string title)
    : impl_(std::make_unique<Impl>(backend, std::move(root), std::move(initial_path),
                                   std::move(title))) {}

Runtime::~Runtime() = default;

void Runtime::mount() { impl_->mount(); }
void Runtime::remount(const std::string& path) { impl_->remount(path); }
void Runtime::dispatch(const Event& event) { impl_->dispatch(event); }
void Runtime::flush() {
  { Batch b; }
  impl_->send();
}
const std::string& Runtime::path() const { return impl_->location.path.peek(); }
bool Runtime::mounted() const { return impl_->is_mounted; }

void navigate(const std::string& path) {
  if (detail::g_active != nullptr) detail::g_active->navigate(path);
}

void scroll_to_top() {
  if (detail::g_active != nullptr) detail::g_active->scroll_to_top = true;
}

void focus(std::string element_id) {
  if (detail::g_active != nullptr) detail::g_active->focus = std::move(element_id);
}

}  // namespace ui
