/*
 * Implements TestDom, a back end that keeps its nodes in a map owned by id, linked by raw parent
 * and child pointers, and TestApp, which joins it to a Runtime. apply plays each batch onto that
 * tree, writing every mutation that does not fit into faults() instead of stopping, then checks
 * that each node other than body and head has a parent. Queries walk down from body in document
 * order. click, set_value, type_into and back turn user actions into Events for the sink, which
 * TestApp points at runtime.dispatch before it mounts.
 */
#include "ui/test_dom.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ui {
namespace {

// Runs of ASCII whitespace become one space; leading and trailing runs are dropped.
std::string collapse_whitespace(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A space is only pending once some text was written, so leading runs vanish, and a trailing
      // run is never flushed: "  a \n b  " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

// Void elements are printed with no closing tag and no children.
bool is_void(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// Text escapes &, < and >, while attribute values (always double-quoted) escape & and the quote:
// 'a<"b' gives a&lt;"b as text and a<&quot;b as a value.
std::string escape(std::string_view s, bool attribute) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += attribute ? "<" : "&lt;";
        break;
      case '>':
        out += attribute ? ">" : "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void write_html(const TestDom::Node& n, std::string& out) {
  if (n.is_text) {
    out += escape(n.text, false);
    return;
  }
  out += '<';
  out += n.tag;
  for (const Attribute& a : n.attrs) {
    out += ' ';
    out += a.name;
    // An empty value prints the bare name, so checked="" comes out as " checked".
    if (!a.value.empty()) out += fmt::format("=\"{}\"", escape(a.value, true));
  }
  out += '>';
  if (is_void(n.tag)) return;
  // Raw inner HTML is written verbatim, in place of the children.
  if (n.inner_html) {
    out += *n.inner_html;
  } else {
    for (const auto* c : n.children) write_html(*c, out);
  }
  out += "</";
  out += n.tag;
  out += '>';
}

void write_text(const TestDom::Node& n, std::string& out) {
  if (n.is_text) {
    out += n.text;
    return;
  }
  if (n.inner_html) {
    // Raw HTML: its text without the tags.
    bool in_tag = false;
    for (char c : *n.inner_html) {
      if (c == '<')
        in_tag = true;
      else if (c == '>')
        in_tag = false;
      else if (!in_tag)
        out.push_back(c);
    }
    return;
  }
  for (const auto* c : n.children) write_text(*c, out);
}

// Visits the descendants of `n` but not `n` itself, in preorder, so a query never returns body.
template <class Pred>
void collect(const TestDom::Node& n, Pred&& pred, std::vector<const TestDom::Node*>& out) {
  for (const auto* c : n.children) {
    if (c->is_text) continue;
    if (pred(*c)) out.push_back(c);
    collect(*c, pred, out);
  }
}

}  // namespace

std::optional<std::string> TestDom::Node::attr(std::string_view name) const {
  for (const Attribute& a : attrs) {
    if (a.name == name) return a.value;
  }
  return std::nullopt;
}

bool TestDom::Node::has_class(std::string_view cls) const {
  const auto list = attr("class");
  if (!list) return false;
  // Templates may break class lists over lines: any run of whitespace separates two classes.
  std::string_view rest = *list;
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t\n\r\f");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find_first_of(" \t\n\r\f");
    if (rest.substr(0, end) == cls) return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return false;
}

bool TestDom::Node::listens(std::string_view type) const {
  return std::find(listeners.begin(), listeners.end(), type) != listeners.end();
}

TestDom::TestDom() { reset_document(); }

// body_ and head_ are taken before the map takes ownership; the objects do not move, so the
// pointers stay valid until the next reset. History is kept.
void TestDom::reset_document() {
  nodes_.clear();
  title_.clear();
  focused_.reset();
  auto body = std::make_unique<Node>();
  body->id = kRootNode;
  body->tag = "main";
  body_ = body.get();
  nodes_[kRootNode] = std::move(body);
  auto head = std::make_unique<Node>();
  head->id = kHeadNode;
  head->tag = "head";
  head_ = head.get();
  nodes_[kHeadNode] = std::move(head);
}

TestDom::Node* TestDom::find(NodeId id) {
  const auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

const TestDom::Node* TestDom::node(NodeId id) const {
  const auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second.get();
}

void TestDom::fault(const Mutation& m, std::string_view what) {
  faults_.push_back(fmt::format("op {} on node {}: {}", static_cast<int>(m.op), m.id, what));
}

void TestDom::detach(Node* n) {
  if (n->parent == nullptr) return;
  auto& siblings = n->parent->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), n));
  n->parent = nullptr;
}

// Erases the whole subtree from the map but does not unlink `n` from its parent; the callers
// detach it first or clear the parent's list themselves.
void TestDom::drop(Node* n) {
  for (Node* c : n->children) drop(c);
  nodes_.erase(n->id);
}

void TestDom::apply(const std::vector<Mutation>& batch) {
  using Op = Mutation::Op;
  ++batches_;
  last_batch_ = batch;
  for (const Mutation& m : batch) {
    // History, title and scroll mutations touch no node.
    if (m.op == Op::PushHistory) {
      history_.push_back(m.value);
      continue;
    }
    if (m.op == Op::SetTitle) {
      title_ = m.value;
      continue;
    }
    if (m.op == Op::ScrollToTop) {
      ++scrolls_to_top_;
      continue;
    }
    if (m.op == Op::CreateElement || m.op == Op::CreateText) {
      // A create on an id in use is refused and the existing node kept.
      if (nodes_.count(m.id) != 0) {
        fault(m, "id already in use");
        continue;
      }
      auto n = std::make_unique<Node>();
      n->id = m.id;
      n->is_text = m.op == Op::CreateText;
      (n->is_text ? n->text : n->tag) = n->is_text ? m.value : m.name;
      nodes_[m.id] = std::move(n);
      continue;
    }
    Node* n = find(m.id);
    // Body and head may not be the node of any mutation; Insert gets through only to be refused
    // below, so they can appear only as an Insert's parent.
    if (n == nullptr || (m.op != Op::Insert && (n == body_ || n == head_))) {
      fault(m, "no such node");
      continue;
    }
    switch (m.op) {
      case Op::SetAttribute: {
        auto it = std::find_if(n->attrs.begin(), n->attrs.end(),
                               [&](const Attribute& a) { return a.name == m.name; });
        if (it == n->attrs.end()) {
          n->attrs.push_back({m.name, m.value});
        } else {
          it->value = m.value;
        }
        // Like a browser's form controls, the current value and tick follow the attributes.
        if (m.name == "value") n->value = m.value;
        // Any value, even an empty one, ticks the box.
        if (m.name == "checked") n->checked = true;
        break;
      }
      case Op::RemoveAttribute:
        std::erase_if(n->attrs, [&](const Attribute& a) { return a.name == m.name; });
        if (m.name == "value") n->value.clear();
        if (m.name == "checked") n->checked = false;
        break;
      case Op::SetText:
        // The text is still stored after the fault is recorded.
        if (!n->is_text) fault(m, "not a text node");
        n->text = m.value;
        break;
      case Op::SetInnerHtml:
        // The old children are unlinked and erased; an empty value clears inner_html, so children
        // may be inserted and written again.
        for (Node* c : n->children) {
          c->parent = nullptr;
          drop(c);
        }
        n->children.clear();
        n->inner_html = m.value.empty() ? std::nullopt : std::optional<std::string>(m.value);
        break;
      case Op::Insert: {
        Node* parent = find(m.parent);
        if (parent == nullptr || parent->is_text || n == body_ || n == head_) {
          fault(m, "bad parent");
          break;
        }
        // Detaching first keeps a node that moves within one parent from being listed twice.
        detach(n);
        auto& kids = parent->children;
        auto pos = kids.end();
        // Id 0 means append; a `before` that is not a child is recorded and the node appended at
        // the end.
        if (m.before != 0) {
          pos = std::find_if(kids.begin(), kids.end(),
                             [&](const Node* k) { return k->id == m.before; });
          if (pos == kids.end()) fault(m, "the node to insert before is not a child of the parent");
        }
        kids.insert(pos, n);
        n->parent = parent;
        break;
      }
      case Op::Remove:
        detach(n);
        drop(n);
        break;
      case Op::Listen:
        // A duplicate is recorded and still pushed, while Unlisten erases every copy of the type.
        if (n->listens(m.name)) fault(m, "listens already");
        n->listeners.push_back(m.name);
        break;
      case Op::Unlisten:
        if (!n->listens(m.name)) fault(m, "does not listen");
        std::erase(n->listeners, m.name);
        break;
      case Op::Focus:
        if (n->is_text) fault(m, "a text node takes no focus");
        focused_ = m.id;
        break;
      default:
        break;
    }
  }
  // Nodes created but never inserted would leak in the page.
  for (const auto& [id, node] : nodes_) {
    if (node.get() != body_ && node.get() != head_ && node->parent == nullptr) {
      faults_.push_back(fmt::format("node {} is not in the page after the batch", id));
    }
  }
}

const TestDom::Node* TestDom::focused() const {
  if (!focused_) return nullptr;
  const Node* n = node(*focused_);
  // A removed element takes the focus with it, as in a browser.
  for (const Node* up = n; up != nullptr; up = up->parent) {
    if (up == body_) return n;
  }
  return nullptr;
}

std::vector<const TestDom::Node*> TestDom::by_tag(std::string_view tag) const {
  std::vector<const Node*> out;
  collect(
      *body_, [&](const Node& n) { return n.tag == tag; }, out);
  return out;
}

std::vector<const TestDom::Node*> TestDom::by_class(std::string_view cls) const {
  std::vector<const Node*> out;
  collect(
      *body_, [&](const Node& n) { return n.has_class(cls); }, out);
  return out;
}

std::vector<const TestDom::Node*> TestDom::by_text(std::string_view text) const {
  // Texts may be broken over lines too: runs of whitespace compare as one space.
  const std::string wanted = collapse_whitespace(text);
  std::vector<const Node*> matching;
  collect(
      *body_, [&](const Node& n) { return collapse_whitespace(text_of(n)) == wanted; }, matching);
  // Keep the innermost: drop a match whose descendant matches too.
  std::vector<const Node*> out;
  for (const Node* n : matching) {
    // The p is dropped because b has it as an ancestor; this compares every match with every
    // other.
    const bool has_inner = std::any_of(matching.begin(), matching.end(), [&](const Node* m) {
      for (const Node* p = m->parent; p != nullptr; p = p->parent) {
        if (p == n) return true;
      }
      return false;
    });
    if (!has_inner) out.push_back(n);
  }
  return out;
}

std::string TestDom::html() const {
  std::string out;
  for (const auto* c : body_->children) write_html(*c, out);
  return out;
}

std::string TestDom::head_html() const {
  std::string out;
  for (const auto* c : head_->children) write_html(*c, out);
  return out;
}

std::string TestDom::html_of(const Node& node) {
  std::string out;
  write_html(node, out);
  return out;
}

std::string TestDom::text_of(const Node& node) {
  std::string out;
  write_text(node, out);
  return out;
}

bool TestDom::click(const Node* node) {
  if (node == nullptr || !sink_) return false;
  // The const node is looked up again by id for a mutable one; the tick changes before any event,
  // so handlers read the new state, and it changes even when nothing listens.
  if (Node* n = find(node->id); n != nullptr && n->tag == "input") {
    const auto type = n->attr("type");
    if (type == "checkbox") n->checked = !n->checked;
    if (type == "radio") n->checked = true;
  }
  std::vector<NodeId> path;
  // The listening path is gathered before any event is sent, so the targets are fixed at the
  // click.
  for (const Node* n = node; n != nullptr; n = n->parent) {
    if (n->listens("click")) path.push_back(n->id);
  }
  for (NodeId id : path) sink_(Event{.target = id, .type = "click", .value = ""});
  return !path.empty();
}

bool TestDom::set_value(const Node* input, std::string value) {
  if (input == nullptr || !sink_) return false;
  Node* n = find(input->id);
  if (n == nullptr) return false;
  // The value is stored even when nothing listens, and false is returned then.
  n->value = std::move(value);
  if (!n->listens("input")) return false;
  sink_(Event{.target = n->id, .type = "input", .value = n->value});
  return true;
}

bool TestDom::type_into(const Node* input, std::string_view text) {
  if (input == nullptr) return false;
  const NodeId id = input->id;
  // Empty text delivers nothing and returns false.
  bool delivered = !text.empty();
  std::size_t i = 0;
  while (i < text.size()) {
    // One keystroke is one character: a lead byte with its continuation bytes.
    std::size_t len = 1;
    while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
      ++len;
    // The node is looked up by id for each keystroke, since a handler's batch may have replaced or
    // removed it.
    const Node* n = node(id);
    if (n == nullptr) return false;
    // set_value comes first so each keystroke is still sent after one went undelivered. Typing
    // "aé" into an empty input sends "a", then "aé", the two bytes of é forming one keystroke.
    delivered = set_value(n, n->value + std::string(text.substr(i, len))) && delivered;
    i += len;
  }
  return delivered;
}

bool TestDom::back() {
  if (history_.empty() || !sink_) return false;
  history_.pop_back();
  // With history ["/a", "/b"], "/b" is popped and "/a" reported; with one entry left to pop, "/"
  // is reported.
  sink_(Event{.target = 0,
              .type = "popstate",
              .value = history_.empty() ? std::string("/") : history_.back()});
  return true;
}

void TestDom::reload() { reset_document(); }

TestApp::TestApp(std::function<Element()> root, std::string path, std::string title)
    : runtime(dom, std::move(root), std::move(path), std::move(title)) {
  // The sink is set before mount, so events from the first page reach the runtime.
  dom.set_event_sink([this](const Event& e) { runtime.dispatch(e); });
  runtime.mount();
}

void TestApp::reload() {
  dom.reload();
  // The runtime refills the fresh document at the path it was showing.
  runtime.remount(runtime.path());
}

bool TestApp::click_text(std::string_view text) {
  const auto found = dom.by_text(text);
  // Zero or several matches return false without clicking.
  if (found.size() != 1) return false;
  return dom.click(found.front());
}

}  // namespace ui
