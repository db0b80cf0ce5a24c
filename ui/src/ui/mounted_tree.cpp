/*
 * Helpers over the mounted Node tree: a test for whether an element may patch a node in place, and
 * queries for DOM positions. Fragment and Component nodes own no DOM node, so first_dom,
 * dom_parent_of and anchor_after look through them to the Text and Tag nodes they contain or sit
 * beside.
 */
#include "ui/mounted_tree.hpp"

#include <algorithm>

#include "ui/instance.hpp"

namespace ui::detail {

using Kind = Element::Kind;

Node::~Node() {
  children.clear();
  instance.reset();
}

bool compatible(const Node& n, const Element& e) {
  if (n.kind != e.kind || n.key != e.key) return false;
  switch (e.kind) {
    case Kind::Tag:
      return n.tag == e.tag;
    case Kind::Component:
      // Any two specs that same_component accepts match, whatever their props; for example, any
      // two error boundaries match.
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
    // Content under a Head goes to kHeadNode. With no Tag or Head ancestor, content goes to
    // kRootNode.
    if (p->kind == Kind::Head) return kHeadNode;
  }
  return kRootNode;
}

NodeId anchor_after(const Node* n) {
  while (n->parent != nullptr) {
    const Node* p = n->parent;
    auto it = std::find_if(p->children.begin(), p->children.end(),
                           [&](const auto& c) { return c.get() == n; });
    for (++it; it != p->children.end(); ++it) {
      if (NodeId id = first_dom(**it)) return id;
    }
    // Only Fragment and Component share their DOM parent with their siblings. At a Tag or Head,
    // n's content is last inside that DOM node, so 0 means append.
    if (p->kind != Kind::Fragment && p->kind != Kind::Component) return 0;
    n = p;
  }
  return 0;
}

NodeId element_with_id(const Node& n, std::string_view id) {
  // Head content lives in kHeadNode, outside the document body being searched.
  if (n.kind == Kind::Head) return 0;
  if (n.kind == Kind::Tag && std::any_of(n.attrs.begin(), n.attrs.end(), [&](const Attribute& a) {
        return a.name == "id" && a.value == id;
      })) {
    return n.dom;
  }
  for (const auto& c : n.children) {
    if (const NodeId found = element_with_id(*c, id)) return found;
  }
  return 0;
}

}  // namespace ui::detail
