/*
 * Builds an Element value of each kind. Texts and titles keep their string in tag. Tags turn the
 * set Attrs members into an ordered attribute list: class first, then the named optional
 * attributes, then the boolean ones, then the extra list. Fragments carry children, component
 * elements carry a spec, and head helpers wrap a single tag element as the only child of a
 * Head-kind element.
 */
#include "ui/element.hpp"

namespace ui {

Element text(std::string content) {
  Element e;
  e.kind = Element::Kind::Text;
  e.tag = std::move(content);
  return e;
}

Element tag(std::string name, Attrs a, std::vector<Element> children) {
  Element e;
  e.kind = Element::Kind::Tag;
  e.tag = std::move(name);
  e.key = std::move(a.key);
  auto add = [&](const char* attr, std::optional<std::string>& v) {
    if (v) e.attrs.push_back({attr, std::move(*v)});
  };
  std::size_t count = a.attrs.size() + (a.cls.empty() ? 0 : 1) + 10;
  e.attrs.reserve(count);
  if (!a.cls.empty()) e.attrs.push_back({"class", std::move(a.cls)});
  add("id", a.id);
  add("type", a.type);
  add("rel", a.rel);
  add("href", a.href);
  add("src", a.src);
  add("alt", a.alt);
  add("value", a.value);
  add("placeholder", a.placeholder);
  add("spellcheck", a.spellcheck);
  // A boolean attribute is present, with an empty value, only when it is true; a false one gives
  // no attribute at all.
  if (a.checked) e.attrs.push_back({"checked", ""});
  if (a.disabled) e.attrs.push_back({"disabled", ""});
  for (Attribute& extra : a.attrs) e.attrs.push_back(std::move(extra));
  e.inner_html = std::move(a.dangerous_inner_html);
  e.onclick = std::move(a.onclick);
  e.oninput = std::move(a.oninput);
  // When inner HTML is set, the given children are dropped: tag("div", {.dangerous_inner_html =
  // "<b>x</b>"}, {text("y")}) has no children.
  if (!e.inner_html) e.children = std::move(children);
  return e;
}

Element fragment(std::vector<Element> children) {
  Element e;
  e.kind = Element::Kind::Fragment;
  e.children = std::move(children);
  return e;
}

Element keyed(std::string key, Element element) {
  element.key = std::move(key);
  return element;
}

namespace head {

namespace {
Element in_head(Element tag_element) {
  Element e;
  e.kind = Element::Kind::Head;
  e.children.push_back(std::move(tag_element));
  return e;
}
}  // namespace

Element link(Attrs attrs) {
  // Handlers are cleared, so a head link carries no click or input handler.
  attrs.onclick = nullptr;
  attrs.oninput = nullptr;
  return in_head(tag("link", std::move(attrs), {}));
}

Element style(std::string css) {
  std::vector<Element> children;
  children.push_back(text(std::move(css)));
  // The CSS becomes the style tag's single text child rather than inner HTML.
  return in_head(tag("style", {}, std::move(children)));
}

Element title(std::string title) {
  Element e;
  // A title keeps its text in tag and has no children.
  e.kind = Element::Kind::Title;
  e.tag = std::move(title);
  return e;
}

}  // namespace head

namespace detail {

Element component_element(std::shared_ptr<const ComponentSpec> spec, std::string key) {
  Element e;
  e.kind = Element::Kind::Component;
  e.key = std::move(key);
  e.component = std::move(spec);
  return e;
}

}  // namespace detail
}  // namespace ui
