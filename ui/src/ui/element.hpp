// Elements: the small virtual DOM that components return. An element is a value: a tag with
// its attributes, handlers and children, a text, a component with its props, a fragment of
// several roots, a document head element, or nothing. The runtime diffs the element trees of
// two renders and sends the differences to the back end.
// Built and consumed on the UI thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

struct Element;

using ClickHandler = std::function<void()>;
// Called with the input's whole current value.
using InputHandler = std::function<void(const std::string& value)>;

struct Attribute {
  std::string name{};
  std::string value{};
  bool operator==(const Attribute&) const = default;
};

namespace detail {

// A component with its props, type-erased. Two specs are the same component when they wrap
// the same function; their props are then compared with the props' operator==.
class ComponentSpec {
 public:
  virtual ~ComponentSpec() = default;
  virtual bool same_component(const ComponentSpec& other) const = 0;
  // Only called when same_component(other).
  virtual bool same_props(const ComponentSpec& other) const = 0;
  virtual Element render() const = 0;
};

}  // namespace detail

struct Element {
  enum class Kind : std::uint8_t { Empty, Text, Tag, Fragment, Component, Head, Title };

  Kind kind = Kind::Empty;
  std::string tag;  // the tag name; the text of a Text or Title element
  std::string key;  // siblings with keys are matched by key, the others by position
  std::vector<Attribute> attrs;
  std::optional<std::string> inner_html;  // replaces the children when set
  ClickHandler onclick;
  InputHandler oninput;
  std::vector<Element> children;  // a Head element holds its one tag element here
  std::shared_ptr<const detail::ComponentSpec> component;
};

// The attributes of a tag, written with designated initializers in this order, e.g.
// div({.cls = "grow", .onclick = [=] { ... }}, ...). Unset members give no attribute.
struct Attrs {
  std::string key{};
  std::string cls{};
  std::optional<std::string> id{};
  std::optional<std::string> type{};
  std::optional<std::string> rel{};
  std::optional<std::string> href{};
  std::optional<std::string> src{};
  std::optional<std::string> alt{};
  std::optional<std::string> value{};
  std::optional<std::string> placeholder{};
  std::optional<std::string> spellcheck{};
  bool checked = false;  // boolean attributes: present only when true
  bool disabled = false;
  std::optional<std::string> dangerous_inner_html{};  // raw HTML, not escaped
  std::vector<Attribute> attrs{};                     // any other attribute
  ClickHandler onclick{};
  InputHandler oninput{};
};

// Nothing: renders no DOM node but keeps its place among its siblings.
inline Element empty() { return Element{}; }
Element text(std::string content);
Element tag(std::string name, Attrs attrs, std::vector<Element> children);
Element fragment(std::vector<Element> children);
Element keyed(std::string key, Element element);

namespace detail {

inline void add_child(std::vector<Element>& out, Element&& e) { out.push_back(std::move(e)); }
inline void add_child(std::vector<Element>& out, const Element& e) { out.push_back(e); }
inline void add_child(std::vector<Element>& out, std::vector<Element>&& list) {
  out.push_back(fragment(std::move(list)));
}
inline void add_child(std::vector<Element>& out, const std::vector<Element>& list) {
  out.push_back(fragment(list));
}
inline void add_child(std::vector<Element>& out, std::string s) {
  out.push_back(text(std::move(s)));
}
inline void add_child(std::vector<Element>& out, const char* s) { out.push_back(text(s)); }
inline void add_child(std::vector<Element>& out, std::string_view s) {
  out.push_back(text(std::string(s)));
}

// Integers other than bool and the character types, which would read as a number by surprise.
template <class I>
concept DecimalChild = std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char> &&
                       !std::same_as<I, wchar_t> && !std::same_as<I, char8_t> &&
                       !std::same_as<I, char16_t> && !std::same_as<I, char32_t>;

template <class I>
requires DecimalChild<I>
void add_child(std::vector<Element>& out, I n) { out.push_back(text(std::to_string(n))); }

template <class... C>
std::vector<Element> children(C&&... c) {
  std::vector<Element> out;
  out.reserve(sizeof...(C));
  (add_child(out, std::forward<C>(c)), ...);
  return out;
}

}  // namespace detail

// Children may be elements, lists of elements (kept together as one fragment), strings and
// string views (texts) and integers (texts in decimal).
template <class... C>
Element element(std::string name, Attrs attrs, C&&... children) {
  return tag(std::move(name), std::move(attrs), detail::children(std::forward<C>(children)...));
}

template <class... C>
Element fragment(C&&... children) {
  return fragment(detail::children(std::forward<C>(children)...));
}

// `f()` when `condition` holds, nothing otherwise.
template <class F>
Element when(bool condition, F&& f) {
  if (condition) return Element(std::forward<F>(f)());
  return Element{};
}

namespace html {

using ui::empty;
using ui::fragment;
using ui::text;
using ui::when;

#define UI_HTML_TAG(name)                                                      \
  template <class... C>                                                        \
  Element name(Attrs attrs, C&&... children) {                                 \
    return ui::element(#name, std::move(attrs), std::forward<C>(children)...); \
  }
UI_HTML_TAG(div)
UI_HTML_TAG(span)
UI_HTML_TAG(p)
UI_HTML_TAG(a)
UI_HTML_TAG(b)
UI_HTML_TAG(i)
UI_HTML_TAG(em)
UI_HTML_TAG(strong)
UI_HTML_TAG(button)
UI_HTML_TAG(input)
UI_HTML_TAG(label)
UI_HTML_TAG(img)
UI_HTML_TAG(iframe)
UI_HTML_TAG(ul)
UI_HTML_TAG(ol)
UI_HTML_TAG(li)
UI_HTML_TAG(h1)
UI_HTML_TAG(h2)
UI_HTML_TAG(h3)
UI_HTML_TAG(section)
UI_HTML_TAG(nav)
UI_HTML_TAG(pre)
UI_HTML_TAG(code)
UI_HTML_TAG(table)
UI_HTML_TAG(tr)
UI_HTML_TAG(td)
UI_HTML_TAG(th)
UI_HTML_TAG(br)
UI_HTML_TAG(hr)
#undef UI_HTML_TAG

}  // namespace html

// Document head elements: placed into <head> wherever in the tree they are rendered, and
// removed when they leave it.
namespace head {
Element link(Attrs attrs);       // e.g. link({.rel = "stylesheet", .href = asset_url(...)})
Element style(std::string css);  // a <style> element with this text
// The document's title while this element is mounted; when it leaves, the title it covered
// comes back (in the end the application's name). The one mounted last shows.
Element title(std::string title);
}  // namespace head

namespace detail {

template <class P>
class PropsComponent final : public ComponentSpec {
 public:
  using Fn = Element (*)(const P&);
  PropsComponent(Fn fn, P props) : fn_(fn), props_(std::move(props)) {}
  bool same_component(const ComponentSpec& other) const override {
    const auto* o = dynamic_cast<const PropsComponent*>(&other);
    return o != nullptr && o->fn_ == fn_;
  }
  bool same_props(const ComponentSpec& other) const override {
    return static_cast<const PropsComponent&>(other).props_ == props_;
  }
  Element render() const override { return fn_(props_); }

 private:
  Fn fn_;
  P props_;
};

class PlainComponent final : public ComponentSpec {
 public:
  using Fn = Element (*)();
  explicit PlainComponent(Fn fn) : fn_(fn) {}
  bool same_component(const ComponentSpec& other) const override {
    const auto* o = dynamic_cast<const PlainComponent*>(&other);
    return o != nullptr && o->fn_ == fn_;
  }
  bool same_props(const ComponentSpec&) const override { return true; }
  Element render() const override { return fn_(); }

 private:
  Fn fn_;
};

Element component_element(std::shared_ptr<const ComponentSpec> spec, std::string key);

}  // namespace detail

// A component instance in the tree: `fn` renders `props`. The instance keeps its hook state
// while it stays at its place (same function, same key); it re-renders when a signal it read
// changes or when new props are not equal to the last ones.
template <class P>
Element component(Element (*fn)(const P&), P props, std::string key = {}) {
  static_assert(std::is_same_v<decltype(props == props), bool>, "props need an operator==");
  return detail::component_element(
      std::make_shared<detail::PropsComponent<P>>(fn, std::move(props)), std::move(key));
}

// A component without props: its parent's re-renders never re-render it.
inline Element component(Element (*fn)(), std::string key = {}) {
  return detail::component_element(std::make_shared<detail::PlainComponent>(fn), std::move(key));
}

}  // namespace ui
