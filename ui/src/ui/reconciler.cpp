// The reconciler: turns a render's elements into the mounted tree and DOM mutations. A new
// element is created; one compatible with the mounted node at its place (same kind, key, tag
// or component) patches it. Children are matched by key where they have one, by order where
// not, and only the nodes that leave their relative order move.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "ui/instance.hpp"
#include "ui/runtime_impl.hpp"

namespace ui {
namespace {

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

using Kind = Element::Kind;
using Op = Mutation::Op;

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

void Runtime::Impl::emit_tag(const Node& n) {
  emit({.op = Op::CreateElement, .id = n.dom, .name = n.tag});
  for (const Attribute& a : n.attrs) {
    emit({.op = Op::SetAttribute, .id = n.dom, .name = a.name, .value = a.value});
  }
  if (n.onclick) emit({.op = Op::Listen, .id = n.dom, .name = "click"});
  if (n.oninput) emit({.op = Op::Listen, .id = n.dom, .name = "input"});
  if (n.inner_html) emit({.op = Op::SetInnerHtml, .id = n.dom, .value = *n.inner_html});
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
      n.attrs = std::move(e.attrs);
      n.onclick = std::move(e.onclick);
      n.oninput = std::move(e.oninput);
      n.inner_html = std::move(e.inner_html);
      emit_tag(n);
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
      n.instance = std::make_unique<Instance>(*this, n, owner, std::move(e.component));
      n.children.push_back(std::make_unique<Node>());
      // A new instance renders into an empty slot: its output is created, not inserted; the
      // caller inserts the roots.
      Instance& inst = *n.instance;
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
    case Kind::Title:
      if (n.tag != e.tag) retitle(n, std::move(e.tag));
      break;
    case Kind::Component:
      patch_component(n, std::move(e), dom_parent, anchor);
      break;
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
  while (start < old_n && start < new_n && detail::compatible(*old[start], next[start])) ++start;
  std::size_t old_end = old_n;
  std::size_t new_end = new_n;
  while (old_end > start && new_end > start &&
         detail::compatible(*old[old_end - 1], next[new_end - 1])) {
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
      if (j && !used[*j] && detail::compatible(*old[*j], next[i])) {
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
    if (NodeId id = detail::first_dom(*node)) anchor = id;
    result[k] = std::move(node);
  }
  old = std::move(result);
}

}  // namespace ui
