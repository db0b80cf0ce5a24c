// The in-memory test DOM: a back end that applies the runtime's mutations to a tree that
// tests query (by tag, class or text), click, type into and print as HTML. Component tests
// run on it, so they exercise the real diff. A mutation that does not fit the tree (an
// unknown id, a second parent) is recorded in faults() rather than ignored.
// Single-threaded, like the runtime.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/runtime.hpp"

namespace ui {

class TestDom final : public Backend {
 public:
  struct Node {
    NodeId id = 0;
    bool is_text = false;
    std::string tag;   // element name
    std::string text;  // a text node's text
    std::vector<Attribute> attrs;
    std::optional<std::string> inner_html;
    std::vector<Node*> children;
    Node* parent = nullptr;
    std::vector<std::string> listeners;
    std::string value;     // an input's current value (what typing changed)
    bool checked = false;  // a checkbox's or radio button's current tick (what clicking changed)

    std::optional<std::string> attr(std::string_view name) const;
    bool has_class(std::string_view cls) const;
    bool listens(std::string_view type) const;
  };

  TestDom();
  TestDom(const TestDom&) = delete;
  TestDom& operator=(const TestDom&) = delete;
  void apply(const std::vector<Mutation>& batch) override;

  // Where events go (the runtime's dispatch, as TestApp sets it).
  void set_event_sink(std::function<void(const Event&)> sink) { sink_ = std::move(sink); }

  // Queries over the page body, in document order.
  std::vector<const Node*> by_tag(std::string_view tag) const;
  std::vector<const Node*> by_class(std::string_view cls) const;
  // The innermost elements whose text content is exactly `text`.
  std::vector<const Node*> by_text(std::string_view text) const;
  const Node* node(NodeId id) const;
  const Node& body() const { return *body_; }
  const Node& head() const { return *head_; }

  // The body's inner HTML; a node's outer HTML; its text content.
  std::string html() const;
  std::string head_html() const;
  static std::string html_of(const Node& node);
  static std::string text_of(const Node& node);

  // A click on `node`: a checkbox toggles its tick (a radio button gets it) as in a browser,
  // then the event goes to it and to each ancestor that listens, innermost first.
  // False when nothing listened.
  bool click(const Node* node);
  // Types `text` into an input one character at a time: one input event per character,
  // carrying the whole value so far. Appends to what the input holds.
  bool type_into(const Node* input, std::string_view text);
  // Replaces the input's value at once (one input event).
  bool set_value(const Node* input, std::string value);
  // The page's back button: pops the history and reports the new path.
  bool back();
  // A new, empty document, as after a reload (the history stays).
  void reload();

  const std::vector<std::string>& history() const { return history_; }
  const std::string& title() const { return title_; }
  const std::vector<std::string>& faults() const { return faults_; }
  // How many times the page was scrolled back to its top.
  std::size_t scrolls_to_top() const { return scrolls_to_top_; }
  // The element that took the keyboard focus last, while it is on the page; a Focus on a node
  // that is not there, or on a text, is a fault.
  const Node* focused() const;
  std::size_t batch_count() const { return batches_; }
  const std::vector<Mutation>& last_batch() const { return last_batch_; }

 private:
  void reset_document();
  Node* find(NodeId id);
  void fault(const Mutation& m, std::string_view what);
  void detach(Node* n);
  void drop(Node* n);

  std::map<NodeId, std::unique_ptr<Node>> nodes_;
  Node* body_;
  Node* head_;
  std::function<void(const Event&)> sink_;
  std::vector<std::string> history_;
  std::string title_;
  std::vector<std::string> faults_;
  std::size_t batches_ = 0;
  std::size_t scrolls_to_top_ = 0;
  std::optional<NodeId> focused_;
  std::vector<Mutation> last_batch_;
};

// A runtime mounted on a test DOM, for component tests. `title` is the application's name.
class TestApp {
 public:
  explicit TestApp(std::function<Element()> root, std::string path = "/", std::string title = {});
  TestDom dom;
  Runtime runtime;

  // Clicks the innermost element showing `text` (exactly, and only one may show it).
  bool click_text(std::string_view text);
  // Reloads the page: a new document, which the runtime fills with its tree at the same path.
  void reload();
  std::string html() const { return dom.html(); }
};

}  // namespace ui
