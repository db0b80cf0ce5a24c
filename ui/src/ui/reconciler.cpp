// The reconciler: turns a render's elements into the mounted tree and DOM mutations. A new
// element is created; one compatible with the mounted node at its place (same kind, key, tag
// or component) patches it. Lists of children are matched in children.cpp.
#include <algorithm>
#include <cstddef>
#include <exception>

#include "ui/instance.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
using Kind = Element::Kind;
using Op = Mutation::Op;

// Text and Tag insert themselves, while Fragment and Component recurse so their roots keep their
// order before `before`. Empty, Title and Head insert nothing here; a Head inserts its child into
// kHeadNode in create and replay.
void Runtime::Impl::insert_roots(const Node& n, NodeId dom_parent, NodeId before) {
  switch (n.kind) {
    case Kind::Text:
    case Kind::Tag:
      emit({.op = Op::Insert, .id = n.dom, .parent = dom_parent, .before = before});
      break;
    case Kind::Fragment:
    case Kind::Component:
      for (const auto& c : n.children) insert_roots(*c, dom_parent, before);
      break;
    default:
      break;
  }
}

// Listen only announces that a handler exists; the handler itself stays in the node.
void Runtime::Impl::emit_tag(const Node& n) {
  emit({.op = Op::CreateElement, .id = n.dom, .name = n.tag});
  for (const Attribute& a : n.attrs) {
    emit({.op = Op::SetAttribute, .id = n.dom, .name = a.name, .value = a.value});
  }
  if (n.onclick) emit({.op = Op::Listen, .id = n.dom, .name = "click"});
  if (n.oninput) emit({.op = Op::Listen, .id = n.dom, .name = "input"});
  if (n.inner_html) emit({.op = Op::SetInnerHtml, .id = n.dom, .value = *n.inner_html});
}

// Builds DOM nodes but leaves n's own roots unattached for the caller. A Tag inserts its children
// into itself, while Fragment children stay uninserted because they belong to the caller's DOM
// parent.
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
      n.attrs = std::move(e.attrs);
      n.onclick = std::move(e.onclick);
      n.oninput = std::move(e.oninput);
      n.inner_html = std::move(e.inner_html);
      emit_tag(n);
      // With inner HTML the element's children are never mounted.
      if (n.inner_html) break;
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
      // at(0) throws std::out_of_range when a Head element has no child.
      create(*child, std::move(e.children.at(0)), owner, &n);
      insert_roots(*child, kHeadNode, 0);
      n.children.push_back(std::move(child));
      break;
    }
    case Kind::Title:
      n.tag = std::move(e.tag);
      add_title(n);
      break;
    case Kind::Component: {
      // The owning instance becomes the parent, so the new instance's depth is one below it.
      n.instance = std::make_unique<Instance>(*this, n, owner, std::move(e.component));
      n.children.push_back(std::make_unique<Node>());
      // A new instance renders into an empty slot: its output is created, not inserted; the
      // caller inserts the roots.
      Instance& inst = *n.instance;
      // A fresh instance starts with cursor 0 and a clear dirty flag, so none of render_instance's
      // resets apply. A failed render leaves `out` as an empty element.
      Element out;
      {
        detail::HostScope scope(inst);
        try {
          out = inst.spec->render();
        } catch (const std::exception& ex) {
          detail::report_to(&inst, ex.what());
        } catch (...) {
          detail::report_to(&inst, "unknown error");
        }
      }
      create(*n.children[0], std::move(out), &inst, &n);
      break;
    }
  }
}

// Re-emits creation and insertion ops for a mounted subtree with its existing DOM ids, leaving the
// tree unchanged. As with create, n's own roots are not inserted.
void Runtime::Impl::replay(const Node& n) {
  switch (n.kind) {
    case Kind::Text:
      emit({.op = Op::CreateText, .id = n.dom, .value = n.tag});
      break;
    case Kind::Tag:
      emit_tag(n);
      for (const auto& c : n.children) {
        replay(*c);
        insert_roots(*c, n.dom, 0);
      }
      break;
    case Kind::Head:
      replay(*n.children[0]);
      insert_roots(*n.children[0], kHeadNode, 0);
      break;
    case Kind::Fragment:
    case Kind::Component:
      for (const auto& c : n.children) replay(*c);
      break;
    default:
      break;
  }
}

// Drops by_id entries for the whole subtree but emits Remove only for the topmost DOM nodes, whose
// descendants leave the page with them. Head children are always removed, because they sit in
// kHeadNode rather than under any removed parent.
void Runtime::Impl::forget(Node& n, bool remove) {
  if (n.kind == Kind::Head) {
    for (auto& c : n.children) forget(*c, true);
    return;
  }
  if (n.kind == Kind::Title) {
    drop_title(n);
    return;
  }
  if (n.dom != 0) {
    by_id.erase(n.dom);
    if (remove) emit({.op = Op::Remove, .id = n.dom});
    remove = false;  // the rest goes with this node
  }
  for (auto& c : n.children) forget(*c, remove);
}

// For example, a Tag "div" slot given a Tag "span" element is incompatible. A span is created, the
// div is forgotten with a Remove op, the span's roots go before `anchor`, and reassigning the slot
// destroys the old node with its instances.
void Runtime::Impl::reconcile(std::unique_ptr<Node>& slot, Element&& e, Instance* owner,
                              Node* parent, NodeId dom_parent, NodeId anchor) {
  if (slot && detail::compatible(*slot, e)) {
    patch(*slot, std::move(e), dom_parent, anchor);
    return;
  }
  auto fresh = std::make_unique<Node>();
  create(*fresh, std::move(e), owner, parent);
  if (slot) forget(*slot, true);
  insert_roots(*fresh, dom_parent, anchor);
  slot = std::move(fresh);
}

void Runtime::Impl::patch_tag(Node& n, Element&& e) {
  // Attributes: most renders keep the same names in the same order.
  auto& old_attrs = n.attrs;
  auto& new_attrs = e.attrs;
  // Fast path: the same names in the same order are compared by position. For example, [class=a,
  // id=x] then [class=b, id=x] emits one SetAttribute for class.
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
    // Otherwise names that vanished are removed, and new or changed names are set.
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

  // Listen and Unlisten follow only the presence of a handler; a replaced handler just swaps the
  // function.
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
    // Clears the page's HTML. The children were emptied when the HTML was set, so
    // reconcile_children builds them afresh.
    emit({.op = Op::SetInnerHtml, .id = n.dom, .value = ""});
    n.inner_html.reset();
  }
  // Children live inside this tag, so they end at its end (anchor 0).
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
      // A fragment's children share the fragment's own DOM parent and anchor.
      reconcile_children(n, std::move(e.children), n.owner, dom_parent, anchor);
      break;
    case Kind::Head:
      reconcile(n.children[0], std::move(e.children.at(0)), n.owner, &n, kHeadNode, 0);
      break;
    case Kind::Title:
      // Equal titles emit nothing.
      if (n.tag != e.tag) retitle(n, std::move(e.tag));
      break;
    case Kind::Component:
      patch_component(n, std::move(e), dom_parent, anchor);
      break;
  }
}

}  // namespace ui
