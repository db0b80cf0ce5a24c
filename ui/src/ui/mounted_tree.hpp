// Inside the runtime: the mounted tree, what the last renders produced, with the DOM node ids
// it owns. The reconciler (reconciler.cpp) builds and patches it; a component node holds its
// instance (instance.hpp) and the instance's output.
// Single-threaded: the UI thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"

namespace ui::detail {

struct Instance;

struct Node {
  using Kind = Element::Kind;

  Kind kind = Kind::Empty;
  NodeId dom = 0;   // Text and Tag
  std::string tag;  // tag name, the text, or the title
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
  ~Node();  // deepest first: an instance goes after everything it rendered
};

// Whether `e` may patch `n` in place (same kind, key, tag or component).
bool compatible(const Node& n, const Element& e);
// The first DOM node of `n`'s content, or 0 when it shows none.
NodeId first_dom(const Node& n);
// The DOM node `n`'s content sits in.
NodeId dom_parent_of(const Node* n);
// The DOM node before which `n`'s content ends (0: at the end of its DOM parent).
NodeId anchor_after(const Node* n);
// The first element in `n`'s content, in document order, whose id attribute is `id`, or 0.
// Head elements and inner HTML are not looked in.
NodeId element_with_id(const Node& n, std::string_view id);

}  // namespace ui::detail
