// Inside the runtime: its state and the steps it is made of, each in the file of its concept:
// runtime.cpp (mount, remount, dispatch, controlled inputs, sending), reconciler.cpp (create
// and patch the mounted tree, replay to a new page), children.cpp (keyed and unkeyed
// children), mounted_tree.cpp (finding places in the tree), instance.cpp (components:
// instances, when and how they render, the settling of dirty ones), document_title.cpp (the
// title stack), error_boundary.cpp (where errors go).
// Single-threaded: the UI thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/location.hpp"
#include "ui/mounted_tree.hpp"
#include "ui/runtime.hpp"
#include "ui/signal.hpp"

namespace ui {

class Runtime::Impl final : public detail::Settleable {
 public:
  using Node = detail::Node;
  using Instance = detail::Instance;

  Impl(Backend& b, std::function<Element()> r, std::string p, std::string t);
  ~Impl() override;

  // --- runtime.cpp
  void after_settle() override;
  void send();
  void mount();
  void remount(const std::string& path);
  void dispatch(const Event& event);
  void navigate(const std::string& path);
  // After a form control's handler: its value and tick as the render says.
  void restore_control();

  NodeId new_id() { return next_id++; }
  void emit(Mutation m) { pending.push_back(std::move(m)); }

  // --- reconciler.cpp
  void create(Node& n, Element&& e, Instance* owner, Node* parent);
  void reconcile(std::unique_ptr<Node>& slot, Element&& e, Instance* owner, Node* parent,
                 NodeId dom_parent, NodeId anchor);
  void patch(Node& n, Element&& e, NodeId dom_parent, NodeId anchor);
  // children.cpp
  void reconcile_children(Node& parent, std::vector<Element>&& next, Instance* owner,
                          NodeId dom_parent, NodeId anchor);
  void patch_tag(Node& n, Element&& e);
  // A tag's own node: created, with its attributes, listeners and inner HTML.
  void emit_tag(const Node& n);
  // Drops a subtree's ids; `remove` also removes its DOM roots from the page. Head elements
  // inside are always removed, as they sit in <head>.
  void forget(Node& n, bool remove);
  void insert_roots(const Node& n, NodeId dom_parent, NodeId before);
  // Creates a mounted subtree anew in an empty page (its roots are not inserted).
  void replay(const Node& n);

  // --- instance.cpp
  // Renders the dirty instances, top-down.
  void settle() override;
  void render_instance(Instance& inst, NodeId dom_parent, NodeId anchor);
  void patch_component(Node& n, Element&& e, NodeId dom_parent, NodeId anchor);

  // --- document_title.cpp
  void add_title(Node& n);
  void retitle(Node& n, std::string title);
  void drop_title(const Node& n);
  // Emits the title to show when it is not the one the page shows.
  void send_title();

  Backend& backend;
  std::function<Element()> root_fn;
  detail::Location location;
  std::string base_title;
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
  // The form control whose handler runs in the current dispatch.
  std::optional<NodeId> control;
  // Mounted titles, the one to show last; what the page shows (none: unknown).
  std::vector<const Node*> titles;
  std::optional<std::string> shown_title;
  bool titles_changed = false;
  // scroll_to_top was asked for since the last batch went out.
  bool scroll_to_top = false;
  // The id attribute focus() named last since the last batch went out; the element is looked
  // up when the batch goes out, once the tree is what the page will show.
  std::optional<std::string> focus;
};

}  // namespace ui
