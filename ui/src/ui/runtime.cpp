#include "ui/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "ui/location.hpp"
#include "ui/signal.hpp"

namespace ui {
namespace {

using Kind = Element::Kind;
using Op = Mutation::Op;

struct Instance;

// A mounted element: what the last render produced, with the DOM node ids it owns.
struct Node {
  Kind kind = Kind::Empty;
  NodeId dom = 0;   // Text and Tag
  std::string tag;  // tag name, or the text
  std::string key;
  std::vector<Attribute> attrs;
  std::optional<std::string> inner_html;
  ClickHandler onclick;
  InputHandler oninput;
  std::vector<std::unique_ptr<Node>> children;  // a Component has its rendered output here
  std::unique_ptr<Instance> instance;           // Component
  Node* parent = nullptr;
  Instance* owner = nullptr;  // the instance whose render made this node

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();
};

// What an error boundary gives its subtree: where errors go.
struct BoundaryHandle {
  Signal<std::optional<std::string>> error;
};

std::unordered_set<const void*>& live_instances() {
  static std::unordered_set<const void*> live;
  return live;
}

Runtime::Impl* g_active = nullptr;  // the runtime that renders or dispatches, else the last one
struct Instance* g_host = nullptr;  // the instance that renders
struct Instance* g_error_target = nullptr;

void report_to(Instance* from, std::string message);

}  // namespace

class Runtime::Impl final : public detail::Settleable {
 public:
  Impl(Backend& b, std::function<Element()> r, std::string p)
      : backend(b), root_fn(std::move(r)), location{Signal<std::string>(std::move(p))} {}
  ~Impl() override;

  void settle() override;
  void after_settle() override {
    renders_in_pass = 0;
    send();
  }
  void send();

  void mount();
  void dispatch(const Event& event);
  void navigate(const std::string& path);

  NodeId new_id() { return next_id++; }
  void emit(Mutation m) { pending.push_back(std::move(m)); }

  void create(Node& n, Element&& e, Instance* owner, Node* parent);
  void reconcile(std::unique_ptr<Node>& slot, Element&& e, Instance* owner, Node* parent,
                 NodeId dom_parent, NodeId anchor);
  void patch(Node& n, Element&& e, NodeId dom_parent, NodeId anchor);
  void reconcile_children(Node& parent, std::vector<Element>&& next, Instance* owner,
                          NodeId dom_parent, NodeId anchor);
  void render_instance(Instance& inst, NodeId dom_parent, NodeId anchor);
  void patch_tag(Node& n, Element&& e);
  // Drops a subtree's ids; `remove` also removes its DOM roots from the page. Head elements
  // inside are always removed, as they sit in <head>.
  void forget(Node& n, bool remove);
  void insert_roots(Node& n, NodeId dom_parent, NodeId before);

  Backend& backend;
  std::function<Element()> root_fn;
  detail::Location location;
  std::unique_ptr<Node> root;
  NodeId next_id = kHeadNode + 1;
  std::unordered_map<NodeId, Node*> by_id;
  std::vector<Mutation> pending;
  std::vector<Instance*> dirty;
  bool is_mounted = false;
  // Renders since the last batch went out: a render that writes what it reads would
  // otherwise never end.
  std::size_t renders_in_pass = 0;
  static constexpr std::size_t kMaxRendersInPass = 100000;
};

namespace {

struct Instance final : detail::Observer, detail::HookHost {
  Instance(Runtime::Impl& r, Node& n, Instance* p, std::shared_ptr<const detail::ComponentSpec> s)
      : rt(r), node(n), parent(p), depth(p == nullptr ? 0 : p->depth + 1), spec(std::move(s)) {
    live_instances().insert(this);
  }
  ~Instance() override {
    live_instances().erase(this);
    if (dirty) std::erase(rt.dirty, this);
    if (g_error_target == this) g_error_target = nullptr;
    // The hook state goes before the subscriptions' bookkeeping in Observer's destructor.
    slots.clear();
    contexts.clear();
  }

  void on_change() override {
    if (dirty) return;
    dirty = true;
    rt.dirty.push_back(this);
    detail::enqueue_runtime(&rt);
  }

  detail::HookSlot* next_slot() override {
    if (cursor < slots.size()) return slots[cursor++].get();
    return nullptr;
  }
  void add_slot(std::unique_ptr<detail::HookSlot> slot) override {
    if (cursor != slots.size())
      throw UiError("hooks were called in a different order than in the last render");
    slots.push_back(std::move(slot));
    ++cursor;
  }
  bool props_changed() const override { return props_changed_flag; }
  const void* owner() const override { return this; }
  std::shared_ptr<void> find_context(std::type_index type) const override {
    for (const Instance* i = this; i != nullptr; i = i->parent) {
      for (const auto& [t, v] : i->contexts) {
        if (t == type) return v;
      }
    }
    return nullptr;
  }
  void set_context(std::type_index type, std::shared_ptr<void> value) override {
    for (auto& [t, v] : contexts) {
      if (t == type) {
        v = std::move(value);
        return;
      }
    }
    contexts.emplace_back(type, std::move(value));
  }

  Runtime::Impl& rt;
  Node& node;
  Instance* parent;
  int depth;
  std::shared_ptr<const detail::ComponentSpec> spec;
  std::vector<std::unique_ptr<detail::HookSlot>> slots;
  std::size_t cursor = 0;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts;
  bool dirty = false;
  bool props_changed_flag = false;
};

// Makes an instance the current renderer for a scope.
class HostScope {
 public:
  explicit HostScope(Instance& inst)
      : tracking_(&inst), host_(g_host), target_(g_error_target), active_(g_active) {
    g_host = &inst;
    g_error_target = &inst;
    g_active = &inst.rt;
  }
  ~HostScope() {
    g_host = host_;
    g_error_target = target_;
    g_active = active_;
  }
  HostScope(const HostScope&) = delete;
  HostScope& operator=(const HostScope&) = delete;

 private:
  detail::Tracking tracking_;
  Instance* host_;
  Instance* target_;
  Runtime::Impl* active_;
};

void report_to(Instance* from, std::string message) {
  if (from != nullptr) {
    if (auto handle = from->find_context(std::type_index(typeid(BoundaryHandle)))) {
      static_cast<BoundaryHandle*>(handle.get())->error.set(std::move(message));
      return;
    }
  }
  std::fprintf(stderr, "ui: unhandled error: %s\n", message.c_str());
}

// Deepest first: an instance goes after everything it rendered.
Node::~Node() {
  children.clear();
  instance.reset();
}

// The error boundary: the default display of the last error above its children. The
// children stay mounted, so dismissing the error loses no state (the root boundary holds the
// whole application).
class BoundarySpec final : public detail::ComponentSpec {
 public:
  explicit BoundarySpec(std::vector<Element> children) : children_(std::move(children)) {}
  bool same_component(const ComponentSpec& other) const override {
    return dynamic_cast<const BoundarySpec*>(&other) != nullptr;
  }
  // Children are elements, which do not compare: a boundary follows its parent's renders.
  bool same_props(const ComponentSpec&) const override { return false; }
  Element render() const override {
    auto error = use_signal<std::optional<std::string>>(std::nullopt);
    provide_context(BoundaryHandle{error});
    const std::optional<std::string>& message = error();
    return fragment(ui::when(message.has_value(),
                             [&] {
                               using namespace html;
                               return div({.cls = kErrorClass, .attrs = {{"role", "alert"}}},
                                          div({.cls = kErrorMessageClass}, text(*message)),
                                          button({.cls = kErrorDismissClass,
                                                  .onclick = [error] { error.set(std::nullopt); }},
                                                 text(kErrorDismissText)));
                             }),
                    fragment(children_));
  }

 private:
  std::vector<Element> children_;
};

class RootSpec final : public detail::ComponentSpec {
 public:
  explicit RootSpec(const std::function<Element()>& fn) : fn_(fn) {}
  bool same_component(const ComponentSpec& other) const override { return &other == this; }
  bool same_props(const ComponentSpec&) const override { return true; }
  Element render() const override { return fn_(); }

 private:
  const std::function<Element()>& fn_;
};

bool compatible(const Node& n, const Element& e) {
  if (n.kind != e.kind || n.key != e.key) return false;
  switch (e.kind) {
    case Kind::Tag:
      return n.tag == e.tag;
    case Kind::Component:
      return n.instance->spec->same_component(*e.component);
    default:
      return true;
  }
}

NodeId first_dom(const Node& n) {
  switch (n.kind) {
    case Kind::Text:
    case Kind::Tag:
      return n.dom;
    case Kind::Fragment:
    case Kind::Component:
      for (const auto& c : n.children) {
        if (NodeId id = first_dom(*c)) return id;
      }
      return 0;
    default:
      return 0;
  }
}

NodeId dom_parent_of(const Node* n) {
  for (const Node* p = n->parent; p != nullptr; p = p->parent) {
    if (p->kind == Kind::Tag) return p->dom;
    if (p->kind == Kind::Head) return kHeadNode;
  }
  return kRootNode;
}

// The DOM node before which `n`'s content ends (0: at the end of its DOM parent).
NodeId anchor_after(const Node* n) {
  while (n->parent != nullptr) {
    const Node* p = n->parent;
    auto it = std::find_if(p->children.begin(), p->children.end(),
                           [&](const auto& c) { return c.get() == n; });
    for (++it; it != p->children.end(); ++it) {
      if (NodeId id = first_dom(**it)) return id;
    }
    if (p->kind != Kind::Fragment && p->kind != Kind::Component) return 0;
    n = p;
  }
  return 0;
}

// The longest increasing subsequence of `seq` (entries < 0 skipped), as a mask.
std::vector<bool> lis_mask(const std::vector<int>& seq) {
  std::vector<int> tails;  // indices into seq
  std::vector<int> prev(seq.size(), -1);
  for (int i = 0; i < static_cast<int>(seq.size()); ++i) {
    if (seq[i] < 0) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), seq[i],
                               [&](int idx, int v) { return seq[idx] < v; });
    if (it != tails.begin()) prev[i] = *(it - 1);
    if (it == tails.end()) {
      tails.push_back(i);
    } else {
      *it = i;
    }
  }
  std::vector<bool> mask(seq.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = prev[i]) mask[i] = true;
  return mask;
}

}  // namespace

Runtime::Impl::~Impl() {
  detail::dequeue_runtime(this);
  if (g_active == this) g_active = nullptr;
  // Instances unsubscribe as the tree goes; nothing is sent any more.
  root.reset();
}

void Runtime::Impl::send() {
  if (pending.empty()) return;
  std::vector<Mutation> batch;
  batch.swap(pending);
  backend.apply(batch);
}

void Runtime::Impl::insert_roots(Node& n, NodeId dom_parent, NodeId before) {
  switch (n.kind) {
    case Kind::Text:
    case Kind::Tag:
      emit({.op = Op::Insert, .id = n.dom, .parent = dom_parent, .before = before});
      break;
    case Kind::Fragment:
    case Kind::Component:
      for (auto& c : n.children) insert_roots(*c, dom_parent, before);
      break;
    default:
      break;
  }
}

void Runtime::Impl::create(Node& n, Element&& e, Instance* owner, Node* parent) {
  n.kind = e.kind;
  n.key = std::move(e.key);
  n.parent = parent;
  n.owner = owner;
  switch (e.kind) {
    case Kind::Empty:
      break;
    case Kind::Text:
      n.dom = new_id();
      n.tag = std::move(e.tag);
      by_id[n.dom] = &n;
      emit({.op = Op::CreateText, .id = n.dom, .value = n.tag});
      break;
    case Kind::Tag: {
      n.dom = new_id();
      n.tag = std::move(e.tag);
      by_id[n.dom] = &n;
      emit({.op = Op::CreateElement, .id = n.dom, .name = n.tag});
      n.attrs = std::move(e.attrs);
      for (const Attribute& a : n.attrs) {
        emit({.op = Op::SetAttribute, .id = n.dom, .name = a.name, .value = a.value});
      }
      n.onclick = std::move(e.onclick);
      n.oninput = std::move(e.oninput);
      if (n.onclick) emit({.op = Op::Listen, .id = n.dom, .name = "click"});
      if (n.oninput) emit({.op = Op::Listen, .id = n.dom, .name = "input"});
      if (e.inner_html) {
        n.inner_html = std::move(e.inner_html);
        emit({.op = Op::SetInnerHtml, .id = n.dom, .value = *n.inner_html});
        break;
      }
      n.children.reserve(e.children.size());
      for (Element& c : e.children) {
        auto child = std::make_unique<Node>();
        create(*child, std::move(c), owner, &n);
        insert_roots(*child, n.dom, 0);
        n.children.push_back(std::move(child));
      }
      break;
    }
    case Kind::Fragment:
      n.children.reserve(e.children.size());
      for (Element& c : e.children) {
        auto child = std::make_unique<Node>();
        create(*child, std::move(c), owner, &n);
        n.children.push_back(std::move(child));
      }
      break;
    case Kind::Head: {
      auto child = std::make_unique<Node>();
      create(*child, std::move(e.children.at(0)), owner, &n);
      insert_roots(*child, kHeadNode, 0);
      n.children.push_back(std::move(child));
      break;
    }
    case Kind::Component: {
      n.instance = std::make_unique<Instance>(*this, n, owner, std::move(e.component));
      n.children.push_back(std::make_unique<Node>());
      // A new instance renders into an empty slot: its output is created, not inserted; the
      // caller inserts the roots.
      Instance& inst = *n.instance;
      Element out;
      {
        HostScope scope(inst);
        try {
          out = inst.spec->render();
        } catch (const std::exception& ex) {
          report_to(&inst, ex.what());
        } catch (...) {
          report_to(&inst, "unknown error");
        }
      }
      create(*n.children[0], std::move(out), &inst, &n);
      break;
    }
  }
}

void Runtime::Impl::forget(Node& n, bool remove) {
  if (n.kind == Kind::Head) {
    for (auto& c : n.children) forget(*c, true);
    return;
  }
  if (n.dom != 0) {
    by_id.erase(n.dom);
    if (remove) emit({.op = Op::Remove, .id = n.dom});
    remove = false;  // the rest goes with this node
  }
  for (auto& c : n.children) forget(*c, remove);
}

void Runtime::Impl::reconcile(std::unique_ptr<Node>& slot, Element&& e, Instance* owner,
                              Node* parent, NodeId dom_parent, NodeId anchor) {
  if (slot && compatible(*slot, e)) {
    patch(*slot, std::move(e), dom_parent, anchor);
    return;
  }
  auto fresh = std::make_unique<Node>();
  create(*fresh, std::move(e), owner, parent);
  if (slot) forget(*slot, true);
  insert_roots(*fresh, dom_parent, anchor);
  slot = std::move(fresh);
}

void Runtime::Impl::render_instance(Instance& inst, NodeId dom_parent, NodeId anchor) {
  if (inst.dirty) {
    inst.dirty = false;
    std::erase(dirty, &inst);
  }
  inst.unsubscribe_all();
  Element out;
  {
    HostScope scope(inst);
    inst.cursor = 0;
    try {
      out = inst.spec->render();
    } catch (const std::exception& ex) {
      report_to(&inst, ex.what());
      out = Element{};
    } catch (...) {
      report_to(&inst, "unknown error");
      out = Element{};
    }
    inst.props_changed_flag = false;
  }
  reconcile(inst.node.children[0], std::move(out), &inst, &inst.node, dom_parent, anchor);
}

void Runtime::Impl::patch_tag(Node& n, Element&& e) {
  // Attributes: most renders keep the same names in the same order.
  auto& old_attrs = n.attrs;
  auto& new_attrs = e.attrs;
  const bool same_names =
      old_attrs.size() == new_attrs.size() &&
      std::equal(old_attrs.begin(), old_attrs.end(), new_attrs.begin(),
                 [](const Attribute& a, const Attribute& b) { return a.name == b.name; });
  if (same_names) {
    for (std::size_t i = 0; i < new_attrs.size(); ++i) {
      if (old_attrs[i].value != new_attrs[i].value) {
        emit({.op = Op::SetAttribute,
              .id = n.dom,
              .name = new_attrs[i].name,
              .value = new_attrs[i].value});
      }
    }
  } else {
    for (const Attribute& a : old_attrs) {
      if (std::none_of(new_attrs.begin(), new_attrs.end(),
                       [&](const Attribute& b) { return b.name == a.name; })) {
        emit({.op = Op::RemoveAttribute, .id = n.dom, .name = a.name});
      }
    }
    for (const Attribute& a : new_attrs) {
      const auto it = std::find_if(old_attrs.begin(), old_attrs.end(),
                                   [&](const Attribute& b) { return b.name == a.name; });
      if (it == old_attrs.end() || it->value != a.value) {
        emit({.op = Op::SetAttribute, .id = n.dom, .name = a.name, .value = a.value});
      }
    }
  }
  n.attrs = std::move(new_attrs);

  if (static_cast<bool>(n.onclick) != static_cast<bool>(e.onclick)) {
    emit({.op = e.onclick ? Op::Listen : Op::Unlisten, .id = n.dom, .name = "click"});
  }
  if (static_cast<bool>(n.oninput) != static_cast<bool>(e.oninput)) {
    emit({.op = e.oninput ? Op::Listen : Op::Unlisten, .id = n.dom, .name = "input"});
  }
  n.onclick = std::move(e.onclick);
  n.oninput = std::move(e.oninput);

  if (e.inner_html) {
    if (!n.inner_html) {
      // The inner HTML replaces the mounted children in the page.
      for (auto& c : n.children) forget(*c, false);
      n.children.clear();
    }
    if (n.inner_html != e.inner_html)
      emit({.op = Op::SetInnerHtml, .id = n.dom, .value = *e.inner_html});
    n.inner_html = std::move(e.inner_html);
    return;
  }
  if (n.inner_html) {
    emit({.op = Op::SetInnerHtml, .id = n.dom, .value = ""});
    n.inner_html.reset();
  }
  reconcile_children(n, std::move(e.children), n.owner, n.dom, 0);
}

void Runtime::Impl::patch(Node& n, Element&& e, NodeId dom_parent, NodeId anchor) {
  switch (n.kind) {
    case Kind::Empty:
      break;
    case Kind::Text:
      if (n.tag != e.tag) {
        n.tag = std::move(e.tag);
        emit({.op = Op::SetText, .id = n.dom, .value = n.tag});
      }
      break;
    case Kind::Tag:
      patch_tag(n, std::move(e));
      break;
    case Kind::Fragment:
      reconcile_children(n, std::move(e.children), n.owner, dom_parent, anchor);
      break;
    case Kind::Head:
      reconcile(n.children[0], std::move(e.children.at(0)), n.owner, &n, kHeadNode, 0);
      break;
    case Kind::Component: {
      Instance& inst = *n.instance;
      if (!inst.spec->same_props(*e.component)) {
        inst.spec = std::move(e.component);
        inst.props_changed_flag = true;
        render_instance(inst, dom_parent, anchor);
      } else if (inst.dirty) {
        render_instance(inst, dom_parent, anchor);
      }
      break;
    }
  }
}

void Runtime::Impl::reconcile_children(Node& parent, std::vector<Element>&& next, Instance* owner,
                                       NodeId dom_parent, NodeId end_anchor) {
  auto& old = parent.children;
  const std::size_t old_n = old.size();
  const std::size_t new_n = next.size();

  // Match: common prefix and suffix in place, then the middle by key (keyed children) or by
  // order (the others).
  std::size_t start = 0;
  while (start < old_n && start < new_n && compatible(*old[start], next[start])) ++start;
  std::size_t old_end = old_n;
  std::size_t new_end = new_n;
  while (old_end > start && new_end > start && compatible(*old[old_end - 1], next[new_end - 1])) {
    --old_end;
    --new_end;
  }

  // match[i]: the old index for new child i, or -1.
  std::vector<int> match(new_n, -1);
  for (std::size_t i = 0; i < start; ++i) match[i] = static_cast<int>(i);
  for (std::size_t i = new_end, j = old_end; i < new_n; ++i, ++j) match[i] = static_cast<int>(j);
  std::vector<bool> used(old_n, false);
  for (std::size_t i = 0; i < start; ++i) used[i] = true;
  for (std::size_t j = old_end; j < old_n; ++j) used[j] = true;
  if (start < new_end && start < old_end) {
    std::unordered_map<std::string_view, std::size_t> keyed;
    std::vector<std::size_t> unkeyed;
    for (std::size_t j = start; j < old_end; ++j) {
      if (old[j]->key.empty()) {
        unkeyed.push_back(j);
      } else {
        keyed.emplace(old[j]->key, j);
      }
    }
    std::size_t next_unkeyed = 0;
    for (std::size_t i = start; i < new_end; ++i) {
      std::optional<std::size_t> j;
      if (next[i].key.empty()) {
        if (next_unkeyed < unkeyed.size()) j = unkeyed[next_unkeyed++];
      } else if (auto it = keyed.find(next[i].key); it != keyed.end()) {
        j = it->second;
      }
      if (j && !used[*j] && compatible(*old[*j], next[i])) {
        match[i] = static_cast<int>(*j);
        used[*j] = true;
      }
    }
  }
  for (std::size_t j = 0; j < old_n; ++j) {
    if (!used[j]) forget(*old[j], true);
  }

  // Nodes that keep their relative order stay; the others move.
  std::vector<int> middle(match.begin() + static_cast<std::ptrdiff_t>(start),
                          match.begin() + static_cast<std::ptrdiff_t>(new_end));
  std::vector<bool> stays = lis_mask(middle);

  // Place from the end, so that the anchor (the next sibling's first node) is always final.
  std::vector<std::unique_ptr<Node>> result(new_n);
  NodeId anchor = end_anchor;
  for (std::size_t k = new_n; k-- > 0;) {
    std::unique_ptr<Node> node;
    if (match[k] >= 0) node = std::move(old[static_cast<std::size_t>(match[k])]);
    const bool in_middle = k >= start && k < new_end;
    if (node) {
      patch(*node, std::move(next[k]), dom_parent, anchor);
      if (in_middle && !stays[k - start]) insert_roots(*node, dom_parent, anchor);
    } else {
      node = std::make_unique<Node>();
      create(*node, std::move(next[k]), owner, &parent);
      insert_roots(*node, dom_parent, anchor);
    }
    if (NodeId id = first_dom(*node)) anchor = id;
    result[k] = std::move(node);
  }
  old = std::move(result);
}

void Runtime::Impl::settle() {
  // Top-down: a parent's render may re-render (or drop) a dirty child first.
  while (!dirty.empty()) {
    auto it =
        std::min_element(dirty.begin(), dirty.end(),
                         [](const Instance* a, const Instance* b) { return a->depth < b->depth; });
    Instance* inst = *it;
    if (++renders_in_pass > kMaxRendersInPass) {
      for (Instance* d : dirty) d->dirty = false;
      dirty.clear();
      std::fprintf(stderr, "ui: rendering stopped: a component writes a signal it reads\n");
      return;
    }
    render_instance(*inst, dom_parent_of(&inst->node), anchor_after(&inst->node));
  }
}

void Runtime::Impl::mount() {
  if (is_mounted) return;
  is_mounted = true;
  Runtime::Impl* saved = g_active;
  g_active = this;
  {
    Batch b;
    std::vector<Element> children;
    children.push_back(detail::component_element(std::make_shared<RootSpec>(root_fn), {}));
    root = std::make_unique<Node>();
    // The root instance holds the boundary of last resort and gives the tree its location.
    Element top =
        detail::component_element(std::make_shared<BoundarySpec>(std::move(children)), {});
    root->kind = Kind::Component;
    root->instance = std::make_unique<Instance>(*this, *root, nullptr, std::move(top.component));
    root->instance->set_context(std::type_index(typeid(detail::Location)),
                                std::make_shared<detail::Location>(location));
    root->children.push_back(std::make_unique<Node>());
    render_instance(*root->instance, kRootNode, 0);
  }
  send();
  g_active = saved == nullptr ? this : saved;
}

void Runtime::Impl::navigate(const std::string& path) {
  if (path == location.path.peek()) return;
  emit({.op = Op::PushHistory, .value = path});
  location.path.set(path);
}

void Runtime::Impl::dispatch(const Event& event) {
  if (!is_mounted) return;
  Runtime::Impl* saved_active = g_active;
  Instance* saved_target = g_error_target;
  g_active = this;
  {
    Batch b;
    if (event.type == "popstate") {
      if (event.value != location.path.peek()) location.path.set(event.value);
    } else if (auto it = by_id.find(event.target); it != by_id.end()) {
      Node& n = *it->second;
      g_error_target = n.owner;
      try {
        if (event.type == "click" && n.onclick) {
          ClickHandler handler = n.onclick;
          handler();
        } else if (event.type == "input" && n.oninput) {
          InputHandler handler = n.oninput;
          handler(event.value);
        }
      } catch (const std::exception& ex) {
        report_to(g_error_target, ex.what());
      } catch (...) {
        report_to(g_error_target, "unknown error");
      }
    }
  }
  send();
  g_error_target = saved_target;
  g_active = saved_active == nullptr ? this : saved_active;
}

Runtime::Runtime(Backend& backend, std::function<Element()> root, std::string initial_path)
    : impl_(std::make_unique<Impl>(backend, std::move(root), std::move(initial_path))) {}

Runtime::~Runtime() = default;

void Runtime::mount() { impl_->mount(); }
void Runtime::dispatch(const Event& event) { impl_->dispatch(event); }
void Runtime::flush() {
  { Batch b; }
  impl_->send();
}
const std::string& Runtime::path() const { return impl_->location.path.peek(); }
bool Runtime::mounted() const { return impl_->is_mounted; }

void navigate(const std::string& path) {
  if (g_active != nullptr) g_active->navigate(path);
}

void report_error(std::string message) {
  Instance* target = g_error_target;
  if (target == nullptr && g_active != nullptr && g_active->root)
    target = g_active->root->instance.get();
  report_to(target, std::move(message));
}

Element error_boundary(std::vector<Element> children) {
  return detail::component_element(std::make_shared<BoundarySpec>(std::move(children)), {});
}

namespace detail {

HookHost& current_host() {
  if (g_host == nullptr) throw UiError("a hook was called outside a component's render");
  return *g_host;
}

void report_memo_error(const void* owner, std::string message) {
  if (owner != nullptr && live_instances().count(owner) != 0) {
    report_to(static_cast<Instance*>(const_cast<void*>(owner)), std::move(message));
    return;
  }
  report_error(std::move(message));
}

}  // namespace detail
}  // namespace ui
