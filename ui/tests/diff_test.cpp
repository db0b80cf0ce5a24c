/*
 * Checks the diff between two renders in two ways: by the mutations it sends and by comparing the
 * updated page with a fresh render of the second tree. Each DiffCase renders its before tree,
 * flips a signal so the same app renders after, and compares the op kinds and counts of the
 * resulting batch. A case with no ops expects no batch at all. Further tests cover where new nodes
 * are inserted, a seeded random walk through keyed lists, TestDom's class and text queries, and
 * how non-string children become text nodes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ui/signal.hpp"
#include "ui/test_dom.hpp"

namespace {

using namespace ui::html;
using ui::Element;
using Op = ui::Mutation::Op;

// A keyed list item per letter.
Element keyed_list(const std::string& letters) {
  // Each letter becomes an li keyed by that letter with one text child. Adding an item therefore
  // costs a CreateElement, a CreateText and two Inserts: text into li, li into ul.
  std::vector<Element> items;
  for (char c : letters) {
    std::string s(1, c);
    items.push_back(li({.key = s}, text(s)));
  }
  return ul({}, std::move(items));
}

// The same shape without keys, so items are matched by position.
Element unkeyed_list(const std::vector<std::string>& texts) {
  std::vector<Element> items;
  for (const auto& t : texts) items.push_back(li({}, text(t)));
  return ul({}, std::move(items));
}

struct DiffCase {
  const char* name;
  std::function<Element()> before;
  std::function<Element()> after;
  std::map<Op, int> ops;  // the ops of the update batch, by kind
};

// Counts each op kind, so the order of ops within the batch plays no part in the comparison.
std::map<Op, int> count_ops(const std::vector<ui::Mutation>& batch) {
  std::map<Op, int> out;
  for (const auto& m : batch) ++out[m.op];
  return out;
}

const std::vector<DiffCase>& cases() {
  // Worked counts: "reverse" (abc to cba) leaves one item in place and moves two, hence two
  // Inserts. "keyed move plus removal" (abcde to ebd) removes a and c and moves only e, since b
  // and d keep their order. "replace all keys" builds two items (four Inserts) and removes only
  // the two old li elements; their texts go with them.
  static const std::vector<DiffCase> table = {
      {"append keyed",
       [] { return keyed_list("ab"); },
       [] { return keyed_list("abc"); },
       {{Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}}},
      {"insert keyed at the front",
       [] { return keyed_list("bc"); },
       [] { return keyed_list("abc"); },
       {{Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}}},
      {"remove keyed in the middle",
       [] { return keyed_list("abc"); },
       [] { return keyed_list("ac"); },
       {{Op::Remove, 1}}},
      {"move last to front",
       [] { return keyed_list("abcd"); },
       [] { return keyed_list("dabc"); },
       {{Op::Insert, 1}}},
      {"move first to back",
       [] { return keyed_list("abcd"); },
       [] { return keyed_list("bcda"); },
       {{Op::Insert, 1}}},
      {"reverse",
       [] { return keyed_list("abc"); },
       [] { return keyed_list("cba"); },
       {{Op::Insert, 2}}},
      {"replace all keys",
       [] { return keyed_list("ab"); },
       [] { return keyed_list("xy"); },
       {{Op::CreateElement, 2}, {Op::CreateText, 2}, {Op::Insert, 4}, {Op::Remove, 2}}},
      {"keyed move plus removal",
       [] { return keyed_list("abcde"); },
       [] { return keyed_list("ebd"); },
       {{Op::Remove, 2}, {Op::Insert, 1}}},
      {"unkeyed text change",
       [] {
         // Only the second text differs and positions match, so one SetText is enough.
         return unkeyed_list({"x", "y"});
       },
       [] {
         return unkeyed_list({"x", "z"});
       },
       {{Op::SetText, 1}}},
      {"unkeyed shrink",
       [] {
         // The two trailing items are removed by position, with no text changes.
         return unkeyed_list({"x", "y", "z"});
       },
       [] { return unkeyed_list({"x"}); },
       {{Op::Remove, 2}}},
      {"unkeyed grow",
       [] { return unkeyed_list({"x"}); },
       [] {
         // The new second item is built and inserted like a keyed append.
         return unkeyed_list({"x", "y"});
       },
       {{Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}}},
      {"attribute changed",
       [] { return div({.cls = "a", .id = "k"}); },
       [] { return div({.cls = "b", .id = "k"}); },
       {{Op::SetAttribute, 1}}},
      {"attribute removed and added",
       [] { return div({.cls = "a", .id = "k"}); },
       [] { return div({.cls = "a", .src = "s"}); },
       {{Op::RemoveAttribute, 1}, {Op::SetAttribute, 1}}},
      {"boolean attribute",
       [] { return input({.type = "checkbox"}); },
       [] { return input({.type = "checkbox", .checked = true}); },
       {{Op::SetAttribute, 1}}},
      {"inner html changed",
       [] { return div({.dangerous_inner_html = "<b>1</b>"}); },
       [] { return div({.dangerous_inner_html = "<b>2</b>"}); },
       {{Op::SetInnerHtml, 1}}},
      {"inner html unchanged",
       [] { return div({.dangerous_inner_html = "<b>1</b>"}); },
       [] { return div({.dangerous_inner_html = "<b>1</b>"}); },
       {}},
      {"children to inner html",
       [] { return div({}, span({}, text("x"))); },
       [] { return div({.dangerous_inner_html = "<i>y</i>"}); },
       {{Op::SetInnerHtml, 1}}},
      {"inner html to children",
       [] { return div({.dangerous_inner_html = "<i>y</i>"}); },
       [] { return div({}, span({}, text("x"))); },
       {{Op::SetInnerHtml, 1}, {Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}}},
      {"tag changed",
       [] { return div({}, span({}, text("x"))); },
       [] { return div({}, p({}, text("x"))); },
       {{Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}, {Op::Remove, 1}}},
      {"element appears between siblings",
       [] { return div({}, text("a"), ui::empty(), text("c")); },
       [] { return div({}, text("a"), b({}, text("b")), text("c")); },
       {{Op::CreateElement, 1}, {Op::CreateText, 1}, {Op::Insert, 2}}},
      {"fragment grows between siblings",
       [] { return div({}, text("a"), ui::fragment(text("x")), text("c")); },
       [] { return div({}, text("a"), ui::fragment(text("x"), text("y")), text("c")); },
       {{Op::CreateText, 1}, {Op::Insert, 1}}},
      {"handler added and removed",
       [] { return div({}, button({.onclick = [] {}}), button({})); },
       [] { return div({}, button({}), button({.onclick = [] {}})); },
       {{Op::Listen, 1}, {Op::Unlisten, 1}}},
      {"nothing changed", [] { return keyed_list("abc"); }, [] { return keyed_list("abc"); }, {}},
  };
  return table;
}

// A second app renders only the after tree, giving the page the diff must reach.
TEST(Diff, YieldsMinimalMutationsAndTheSamePageAsAFreshRender) {
  for (const DiffCase& c : cases()) {
    SCOPED_TRACE(c.name);
    ui::Signal<bool> second(false);
    ui::TestApp app([&] { return second() ? c.after() : c.before(); });
    ui::TestApp fresh(c.after);
    const std::size_t batches = app.dom.batch_count();
    second.set(true);
    // An empty ops map means the diff found nothing, and the runtime must then send no batch.
    if (c.ops.empty()) {
      EXPECT_EQ(app.dom.batch_count(), batches);  // nothing to send
    } else {
      EXPECT_EQ(count_ops(app.dom.last_batch()), c.ops);
    }
    EXPECT_EQ(app.html(), fresh.html());
    EXPECT_TRUE(app.dom.faults().empty()) << app.dom.faults().front();
  }
}

// Showing b between texts a and c must insert it before c's node, whose id the Insert's before
// field names.
TEST(Diff, InsertsNewNodesBeforeTheirNextSibling) {
  ui::Signal<bool> show(false);
  ui::TestApp app([&] {
    return div({}, text("a"), ui::when(show(), [] { return b({}, text("b")); }), text("c"));
  });
  show.set(true);
  const auto& batch = app.dom.last_batch();
  // The Insert of b into the div comes last; the earlier ops build b and its text.
  const auto& insert = batch.back();
  ASSERT_EQ(insert.op, Op::Insert);
  const auto* c = app.dom.by_tag("div")[0]->children.back();
  EXPECT_EQ(insert.before, c->id);
}

// A random walk through keyed lists: every update must leave the page as a fresh render.
TEST(Diff, RandomKeyedUpdatesMatchAFreshRender) {
  // A fixed seed, so each run walks the same 200 lists. Each step is a linear congruential update,
  // shifted right by 8 to drop the low bits.
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  ui::Signal<std::string> letters("abcdef");
  ui::TestApp app([&] { return keyed_list(letters()); });
  for (int round = 0; round < 200; ++round) {
    std::string s = "abcdefghij";
    // A Fisher–Yates shuffle of ten letters, then cut to 0 to 7 letters. The list can be empty and
    // can hold keys the first render never had.
    for (std::size_t i = s.size(); i > 1; --i) std::swap(s[i - 1], s[next() % i]);
    s.resize(next() % 8);
    letters.set(s);
    ui::TestApp fresh([&] { return keyed_list(s); });
    ASSERT_EQ(app.html(), fresh.html()) << s;
    ASSERT_TRUE(app.dom.faults().empty()) << app.dom.faults().front();
  }
}

}  // namespace

namespace {

// by_class splits class lists on any whitespace, including newlines and tabs, and matches whole
// class names only. by_text collapses and trims whitespace and matches a node's whole text, so
// "Reveal" alone finds nothing.
TEST(TestDomQueries, ClassListsAndTextsBrokenOverLines) {
  ui::TestApp app([] {
    using namespace ui::html;
    return div({.cls = "flex\n      flex-col  items-left"},
               div({.cls = "\tgrow "}, ui::html::text("Reveal\n   example")));
  });
  EXPECT_EQ(app.dom.by_class("flex").size(), 1u);
  EXPECT_EQ(app.dom.by_class("flex-col").size(), 1u);
  EXPECT_EQ(app.dom.by_class("items-left").size(), 1u);
  EXPECT_EQ(app.dom.by_class("grow").size(), 1u);
  EXPECT_TRUE(app.dom.by_class("fle").empty());
  EXPECT_EQ(app.dom.by_text("Reveal example").size(), 1u);
  EXPECT_EQ(app.dom.by_text("  Reveal   example ").size(), 1u);
  EXPECT_TRUE(app.dom.by_text("Reveal").empty());
}

}  // namespace

namespace {

// Trace: view is "words", the text after offset 4 of "two words". The uint8_t 200 prints as a
// number rather than a character, and the largest size_t prints in full, giving twelve children in
// all.
TEST(Children, StringViewsAndIntegersRenderAsText) {
  const std::string owned = "two words";
  const std::string_view view = std::string_view(owned).substr(4);
  const std::uint8_t small = 200;
  ui::TestApp app([&] {
    return p({}, std::string_view("view "), view, " ", 42, " ", -7, " ",
             std::size_t{18446744073709551615u}, " ", small, " ", 0L);
  });
  EXPECT_EQ(app.html(), "<p>view words 42 -7 18446744073709551615 200 0</p>");
  // Each is a text node of its own, as a string child is.
  ASSERT_EQ(app.dom.by_tag("p").size(), 1u);
  EXPECT_EQ(app.dom.by_tag("p")[0]->children.size(), 12u);
  for (const auto* child : app.dom.by_tag("p")[0]->children) EXPECT_TRUE(child->is_text);
}

// A number child costs a single SetText when its signal changes.
TEST(Children, ANumberChildFollowsItsSignal) {
  ui::Signal<int> n(9);
  ui::TestApp app([&] { return span({}, "n = ", n()); });
  EXPECT_EQ(app.html(), "<span>n = 9</span>");
  n.set(10);
  EXPECT_EQ(app.html(), "<span>n = 10</span>");
  ASSERT_EQ(app.dom.last_batch().size(), 1u);
  EXPECT_EQ(app.dom.last_batch()[0].op, Op::SetText);
}

}  // namespace
