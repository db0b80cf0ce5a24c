/*
 * Exercises the component runtime end to end through ui::TestApp, which renders a root component
 * into a TestDom and records each mutation batch the runtime flushes. The tests change state by
 * setting signals or by clicking and typing into the test DOM, then check the HTML, the render
 * counts and the shape of the last batch. Test components reach shared state through file-level
 * pointers (probe, pager, stepper). A fixture or the test points these at its own state before
 * building the app and clears them at the end, so a component rendered while its pointer is null
 * would dereference null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "ui/location.hpp"
#include "ui/runtime.hpp"
#include "ui/test_dom.hpp"

namespace {

using namespace ui::html;
using ui::Element;
using ui::Signal;

// Counters and signals the test components share with the tests (one test at a time).
struct Probe {
  // Counts each call of Parent and Child, so tests can tell a skipped render from one that ran.
  int parent_renders = 0;
  int child_renders = 0;
  // The label each Child render received, in render order.
  std::vector<std::string> rendered_labels;
  Signal<int> outer{0};
  Signal<std::string> label{"a"};
  Signal<bool> show{true};
  // The click signal of each Child render. front() belongs to the first mounted instance, so a
  // test can write that signal after its instance is gone.
  std::vector<Signal<int>> child_counters;
};
// Set by ComponentTest::SetUp and cleared by TearDown; Parent and Child read through it without a
// check.
Probe* probe = nullptr;

struct ChildProps {
  std::string label{};
  // The defaulted equality lets the runtime compare a child's old and new props and skip its
  // render when they match.
  bool operator==(const ChildProps&) const = default;
};

Element Child(const ChildProps& props) {
  ++probe->child_renders;
  probe->rendered_labels.push_back(props.label);
  // The signal lasts as long as the instance. The count survives the parent's re-render and a
  // props change, and a new instance after an unmount starts at 0.
  auto clicks = ui::use_signal(0);
  probe->child_counters.push_back(clicks);
  return button({.cls = "child", .onclick = [clicks] { clicks.set(clicks.peek() + 1); }},
                text(props.label + ":" + std::to_string(clicks())));
}

Element ClickCounter() {
  auto clicks = ui::use_signal(0);
  return button({.onclick = [clicks] { clicks.set(clicks.peek() + 1); }}, "clicks: ", clicks());
}

Element Parent() {
  ++probe->parent_renders;
  // Parent reads outer and show itself, while label is read inside the when callback to build the
  // child's props.
  return div({.cls = "parent"}, text(std::to_string(probe->outer())), ui::when(probe->show(), [] {
               return ui::component(Child, ChildProps{probe->label()});
             }));
}

class ComponentTest : public ::testing::Test {
 protected:
  // Points the shared probe at this fixture's own state, so each test starts with zeroed counts
  // and fresh signals.
  void SetUp() override { probe = &state; }
  void TearDown() override { probe = nullptr; }
  Probe state;
};

// Trace: the first render gives one Child render. When outer goes to 1, Parent renders again (2),
// but the child's props are still {"a"}, so child renders stay at 1. When label goes to "b", the
// props change and the child renders a second time.
TEST_F(ComponentTest, EqualPropsSkipTheChildsRender) {
  ui::TestApp app(Parent);
  EXPECT_EQ(app.html(), R"(<div class="parent">0<button class="child">a:0</button></div>)");
  ASSERT_EQ(state.child_renders, 1);
  state.outer.set(1);  // the parent re-renders with equal props for the child
  EXPECT_EQ(state.parent_renders, 2);
  EXPECT_EQ(state.child_renders, 1);
  EXPECT_EQ(app.html(), R"(<div class="parent">1<button class="child">a:0</button></div>)");
  state.label.set("b");  // unequal props
  EXPECT_EQ(state.child_renders, 2);
  EXPECT_EQ(app.html(), R"(<div class="parent">1<button class="child">b:0</button></div>)");
  EXPECT_TRUE(app.dom.faults().empty());
}

// A click writes only the child's own signal. The child renders again while Parent stays at one
// render, and the only DOM change is the button's text.
TEST_F(ComponentTest, ASignalReadRendersOnlyItsReader) {
  ui::TestApp app(Parent);
  ASSERT_TRUE(app.click_text("a:0"));
  EXPECT_EQ(app.html(), R"(<div class="parent">0<button class="child">a:1</button></div>)");
  EXPECT_EQ(state.parent_renders, 1);
  EXPECT_EQ(state.child_renders, 2);
  // One event, one flush, one batch: a SetText and nothing else.
  ASSERT_EQ(app.dom.last_batch().size(), 1u);
  EXPECT_EQ(app.dom.last_batch()[0].op, ui::Mutation::Op::SetText);
}

// After two clicks the count is 2, and it survives new props ("b:2"). Hiding the child unmounts
// it. Writing its old signal then changes nothing, and showing it again builds a new instance
// whose count starts at 0.
TEST_F(ComponentTest, HookStateIsKeptAcrossRendersAndDroppedOnUnmount) {
  ui::TestApp app(Parent);
  ASSERT_TRUE(app.click_text("a:0"));
  ASSERT_TRUE(app.click_text("a:1"));
  state.label.set("b");  // re-render with new props keeps the instance
  EXPECT_EQ(app.html(), R"(<div class="parent">0<button class="child">b:2</button></div>)");
  state.show.set(false);
  EXPECT_EQ(app.html(), R"(<div class="parent">0</div>)");
  // The dropped instance's signal no longer renders anything.
  state.child_counters.front().set(50);
  EXPECT_EQ(app.html(), R"(<div class="parent">0</div>)");
  state.show.set(true);  // a new instance starts afresh
  EXPECT_EQ(app.html(), R"(<div class="parent">0<button class="child">b:0</button></div>)");
  EXPECT_TRUE(app.dom.faults().empty());
}

struct Theme {
  std::string name;
  Signal<int> version;
};

Element ThemedLeaf() {
  // Finds the Theme by its type among the providers above this component. ThemedMiddle sits
  // between them, so the lookup crosses a component that provides nothing.
  const Theme& theme = ui::use_context<Theme>();
  return span({.cls = "leaf"}, text(theme.name + std::to_string(theme.version())));
}
Element ThemedMiddle() { return div({}, ui::component(ThemedLeaf)); }
// Counts calls of the provider's initialiser. The test resets it because it is a global.
int provider_inits = 0;
// A copy of the provider's signal, so the test can write it from outside. It is reset at the end
// because it outlives the app.
std::optional<Signal<int>> theme_version;
Element ThemeProvider() {
  // The initialiser runs on the provider's first render only. Later renders get the same Theme
  // back, so the version signal is the same one each time.
  const Theme& theme = ui::use_context_provider<Theme>([] {
    ++provider_inits;
    return Theme{"dark", Signal<int>(1)};
  });
  theme_version = theme.version;
  return div({.cls = std::to_string(theme.version())}, ui::component(ThemedMiddle));
}

// Setting the version to 2 renders both readers again, the provider's class and the leaf's text,
// while the initialiser stays at one call.
TEST_F(ComponentTest, ContextIsFoundByTypeAndKeptAcrossRenders) {
  provider_inits = 0;
  ui::TestApp app(ThemeProvider);
  EXPECT_EQ(app.html(), R"(<div class="1"><div><span class="leaf">dark1</span></div></div>)");
  // Both the provider and the leaf read the context's signal; the provider's second render
  // gets the same context back.
  theme_version->set(2);
  EXPECT_EQ(provider_inits, 1);
  EXPECT_EQ(app.html(), R"(<div class="2"><div><span class="leaf">dark2</span></div></div>)");
  theme_version.reset();
}

// With no provider the lookup fails. The failure shows as one error-boundary element whose text
// names the missing context, and the render goes on.
TEST_F(ComponentTest, MissingContextGoesToTheErrorBoundary) {
  ui::TestApp app([] { return ui::component(ThemedLeaf); });
  ASSERT_EQ(app.dom.by_class(ui::kErrorMessageClass).size(), 1u);
  EXPECT_NE(
      ui::TestDom::text_of(*app.dom.by_class(ui::kErrorMessageClass)[0]).find("no context value"),
      std::string::npos);
}

// Trace: n=1 gives parity 1 ("odd"). n=3 still gives 1, so the memo's value is unchanged and the
// reader does not render. n=4 gives 0, which changes the memo and causes the second render.
TEST_F(ComponentTest, MemoCutOffSkipsTheReadersRender) {
  Signal<int> n(1);
  int renders = 0;
  ui::TestApp app([&] {
    auto parity = ui::use_memo([n] { return n() % 2; });
    ++renders;
    return text(parity() == 0 ? "even" : "odd");
  });
  n.set(3);
  EXPECT_EQ(renders, 1);
  n.set(4);
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(app.html(), "even");
}

struct IndexProps {
  int index = 0;
  bool operator==(const IndexProps&) const = default;
};
Element Indexed(const IndexProps& props) {
  // The index is captured by value, yet new props recompute it: index 1 shows 10 and index 2 shows
  // 20, as the next test checks.
  auto shown = ui::use_memo([index = props.index] { return std::to_string(index * 10); });
  return span({}, text(shown()));
}

TEST_F(ComponentTest, MemoOfAPropFollowsNewProps) {
  Signal<int> index(1);
  ui::TestApp app([&] { return ui::component(Indexed, IndexProps{index()}); });
  EXPECT_EQ(app.html(), "<span>10</span>");
  index.set(2);
  EXPECT_EQ(app.html(), "<span>20</span>");
}

// type_into sends one input event per character. "cat" therefore yields three flushes and three
// renders, four counting the first.
TEST_F(ComponentTest, InputHandlerGetsTheValueAndWritesAreBatched) {
  Signal<std::string> word("");
  std::vector<std::string> seen;
  int renders = 0;
  ui::TestApp app([&] {
    ++renders;
    return div(
        {},
        input({.spellcheck = "false", .oninput = [word](const std::string& v) { word.set(v); }}),
        p({}, text(word())));
  });
  auto inputs = app.dom.by_tag("input");
  ASSERT_EQ(inputs.size(), 1u);
  const std::size_t before = app.dom.batch_count();
  ASSERT_TRUE(app.dom.type_into(inputs[0], "cat"));
  EXPECT_EQ(app.dom.batch_count(), before + 3);  // one flush per keystroke
  EXPECT_EQ(renders, 4);
  EXPECT_EQ(app.html(), R"(<div><input spellcheck="false"><p>cat</p></div>)");
}

// Three writes in one handler are flushed together as one render, which shows 3 + 2 = 5.
TEST_F(ComponentTest, OneHandlerWritingTwiceRendersOnce) {
  Signal<int> a(0);
  Signal<int> b(0);
  int renders = 0;
  ui::TestApp app([&] {
    ++renders;
    return button({.onclick =
                       [a, b] {
                         a.set(1);
                         b.set(2);
                         a.set(3);
                       }},
                  text(std::to_string(a() + b())));
  });
  ASSERT_TRUE(app.click_text("0"));
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(app.html(), "<button>5</button>");
}

// head:: elements go to the document head, not into the component's output, so the body shows only
// the text. Unmounting the when branch removes its style from the head, while the link stays.
TEST_F(ComponentTest, HeadElementsGoToTheHeadAndLeaveWithTheirComponent) {
  Signal<bool> show(true);
  ui::TestApp app([&] {
    return div({}, ui::head::link({.rel = "icon", .href = "/assets/favicon.ico"}),
               ui::when(show(), [] { return ui::head::style("p { color: red; }"); }), text("body"));
  });
  EXPECT_EQ(app.dom.head_html(),
            R"(<link rel="icon" href="/assets/favicon.ico"><style>p { color: red; }</style>)");
  EXPECT_EQ(app.html(), "<div>body</div>");
  show.set(false);
  EXPECT_EQ(app.dom.head_html(), R"(<link rel="icon" href="/assets/favicon.ico">)");
  EXPECT_TRUE(app.dom.faults().empty());
}

struct TitleProps {
  std::string title{};
  bool operator==(const TitleProps&) const = default;
};
Element Titled(const TitleProps& props) {
  return div({}, ui::head::title(props.title), text(props.title));
}

// The title passed to TestApp shows while no component title is mounted. The last mounted title
// wins, and a change to its text updates the document. Unmounting one brings back the title that
// was showing before it.
TEST_F(ComponentTest, HeadTitleSetsTheDocumentTitleAndRestoresThePreviousOne) {
  Signal<bool> show_scores(false);
  Signal<bool> show_help(false);
  Signal<std::string> help_title("Help");
  ui::TestApp app(
      [&] {
        return div(
            {}, ui::when(show_scores(), [] { return ui::component(Titled, {"Scores"}); }),
            ui::when(show_help(), [&] { return ui::component(Titled, TitleProps{help_title()}); }));
      },
      "/", "Ludora");
  EXPECT_EQ(app.dom.title(), "Ludora");  // the application's name
  show_scores.set(true);
  EXPECT_EQ(app.dom.title(), "Scores");
  show_help.set(true);  // mounted last, shown
  EXPECT_EQ(app.dom.title(), "Help");
  help_title.set("Help: marking");
  EXPECT_EQ(app.dom.title(), "Help: marking");
  show_help.set(false);
  EXPECT_EQ(app.dom.title(), "Scores");
  show_scores.set(false);
  EXPECT_EQ(app.dom.title(), "Ludora");
  // A title is no element of the page.
  EXPECT_EQ(app.dom.head_html(), "");
  EXPECT_TRUE(app.dom.faults().empty());
}

// A page of its own: "Next" shows another item and asks for the top of the page, twice over;
// "Mark" changes the item only. The render scrolls up when the item's serial changes.
struct Pager {
  // Incremented by Next; PagedItem scrolls when it sees a new value here.
  Signal<int> serial{0};
  // Incremented by Mark; it changes the text but never asks for a scroll.
  Signal<int> marks{0};
  // How many renders asked for a scroll, apart from the handler's requests.
  int render_scrolls = 0;
};
Pager* pager = nullptr;

Element PagedItem() {
  // Holds the serial seen by the last render. It starts empty, so the first render also counts as
  // a change and scrolls.
  auto& seen = ui::use_ref<std::optional<int>>(std::nullopt);
  if (seen != pager->serial()) {
    seen = pager->serial();
    ++pager->render_scrolls;
    ui::scroll_to_top();
  }
  return div({},
             span({}, text("item " + std::to_string(pager->serial()) + ", marks " +
                           std::to_string(pager->marks()))),
             button({.onclick = [] { pager->marks.set(pager->marks.peek() + 1); }}, "Mark"),
             button({.onclick =
                         [] {
                           // The handler asks for the scroll twice, and the render that follows
                           // asks once more. The test expects a single ScrollToTop, at the end of
                           // the batch.
                           pager->serial.set(pager->serial.peek() + 1);
                           ui::scroll_to_top();
                           ui::scroll_to_top();
                         }},
                    "Next"));
}

// Trace: the first render scrolls once. Mark changes only marks, so there is no scroll. Next
// changes serial, so three requests collapse into one scroll, the second overall, placed after the
// batch's SetText.
TEST_F(ComponentTest, ScrollingToTheTopComesOnceAfterTheBatchsChanges) {
  Pager state;
  pager = &state;
  ui::TestApp app(PagedItem);
  // The first render asked for it: the new page starts at its top.
  EXPECT_EQ(app.dom.scrolls_to_top(), 1u);
  EXPECT_EQ(state.render_scrolls, 1);
  ASSERT_EQ(app.dom.last_batch().back().op, ui::Mutation::Op::ScrollToTop);

  ASSERT_TRUE(app.click_text("Mark"));
  EXPECT_EQ(app.dom.by_text("item 0, marks 1").size(), 1u);
  EXPECT_EQ(app.dom.scrolls_to_top(), 1u);
  EXPECT_EQ(state.render_scrolls, 1);

  // The handler and the render both asked: one scroll, after the new text.
  ASSERT_TRUE(app.click_text("Next"));
  EXPECT_EQ(app.dom.by_text("item 1, marks 1").size(), 1u);
  EXPECT_EQ(app.dom.scrolls_to_top(), 2u);
  EXPECT_EQ(state.render_scrolls, 2);
  const auto& batch = app.dom.last_batch();
  ASSERT_GE(batch.size(), 2u);
  EXPECT_EQ(batch.back().op, ui::Mutation::Op::ScrollToTop);
  EXPECT_EQ(
      std::count_if(batch.begin(), batch.end(),
                    [](const ui::Mutation& m) { return m.op == ui::Mutation::Op::ScrollToTop; }),
      1);
  EXPECT_EQ(batch.front().op, ui::Mutation::Op::SetText);

  ASSERT_TRUE(app.click_text("Mark"));
  EXPECT_EQ(app.dom.scrolls_to_top(), 2u);
  EXPECT_TRUE(app.dom.faults().empty());
  pager = nullptr;
}

// A step that puts a new item on screen hands the keyboard focus to its heading, so that the
// key that pressed the step does not go on to press what stands where the step's button was.
struct Stepper {
  // Incremented by Next; the heading shows it.
  Signal<int> item{0};
  // Set by Finish; it replaces the whole item with a paragraph.
  Signal<bool> done{false};
};
Stepper* stepper = nullptr;

Element SteppedItem() {
  // Once done, the heading and all buttons leave the page, including the Finish button if it has
  // the focus.
  if (stepper->done()) return p({}, "done");
  return div({},
             h2({.id = "item-heading", .attrs = {{"tabindex", "-1"}}},
                text("item " + std::to_string(stepper->item()))),
             button({.onclick =
                         [] {
                           // A later focus call in the same handler replaces this request. The
                           // test checks that the batch holds one Focus, on the heading.
                           ui::focus("elsewhere");
                           stepper->item.set(stepper->item.peek() + 1);
                           ui::scroll_to_top();
                           ui::focus("item-heading");
                         }},
                    "Next"),
             button({.id = "finish", .onclick = [] { stepper->done.set(true); }}, "Finish"),
             button({.onclick = [] { ui::focus("finish"); }}, "To finish"));
}

// Trace for Next: the batch starts with the heading's SetText and ends with the ScrollToTop, then
// one Focus naming the heading's node id. The focused text is then "item 1".
TEST_F(ComponentTest, FocusMovesLastInItsBatchToTheElementNamedLast) {
  Stepper state;
  stepper = &state;
  ui::TestApp app(SteppedItem);
  EXPECT_EQ(app.dom.focused(), nullptr);
  ASSERT_TRUE(app.click_text("Next"));
  const auto& batch = app.dom.last_batch();
  ASSERT_GE(batch.size(), 3u);
  // After the new text and the scroll, once, to the one asked for last.
  EXPECT_EQ(batch.front().op, ui::Mutation::Op::SetText);
  EXPECT_EQ(batch[batch.size() - 2].op, ui::Mutation::Op::ScrollToTop);
  const auto headings = app.dom.by_tag("h2");
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(batch.back(), (ui::Mutation{.op = ui::Mutation::Op::Focus, .id = headings[0]->id}));
  EXPECT_EQ(std::count_if(batch.begin(), batch.end(),
                          [](const ui::Mutation& m) { return m.op == ui::Mutation::Op::Focus; }),
            1);
  ASSERT_NE(app.dom.focused(), nullptr);
  EXPECT_EQ(ui::TestDom::text_of(*app.dom.focused()), "item 1");
  // A handler that changes nothing else still moves the focus.
  ASSERT_TRUE(app.click_text("To finish"));
  ASSERT_EQ(app.dom.last_batch().size(), 1u);
  ASSERT_NE(app.dom.focused(), nullptr);
  EXPECT_EQ(ui::TestDom::text_of(*app.dom.focused()), "Finish");
  // The focused element leaves the page, and the focus with it; nothing asks for it again.
  ASSERT_TRUE(app.click_text("Finish"));
  EXPECT_EQ(app.dom.focused(), nullptr);
  EXPECT_TRUE(std::none_of(app.dom.last_batch().begin(), app.dom.last_batch().end(),
                           [](const ui::Mutation& m) { return m.op == ui::Mutation::Op::Focus; }));
  EXPECT_TRUE(app.dom.faults().empty());
  stepper = nullptr;
}

// focus() names an id attribute; the element that takes the focus is the first the components
// rendered with it. A name that only an inner HTML, the head or nothing holds moves nothing.
TEST_F(ComponentTest, FocusGoesToTheFirstRenderedElementWithTheId) {
  struct Case {
    const char* id;
    const char* focused;  // the text of what has the focus afterwards
  };
  // The cases run in order, and the last three rely on the focus that "later" left. An id found
  // only inside inner HTML, only on a head element, or nowhere moves nothing, so the focus stays
  // on "later".
  const Case table[] = {
      {"twice", "first"}, {"later", "later"},   {"inside", "later"},
      {"sheet", "later"}, {"nowhere", "later"},
  };
  Signal<std::string> wanted("");
  ui::TestApp app([&] {
    return div({}, ui::head::link({.id = "sheet", .rel = "stylesheet", .href = "/app.css"}),
               button({.id = "twice", .onclick = [&] { ui::focus(wanted.peek()); }}, "first"),
               div({.dangerous_inner_html = "<p id=\"inside\">inner</p>"}),
               button({.id = "twice"}, "second"), button({.id = "later"}, "later"));
  });
  for (const Case& c : table) {
    wanted.set(c.id);
    // Each case clicks the same button, which focuses whatever id wanted holds at that moment.
    ASSERT_TRUE(app.click_text("first"));
    ASSERT_NE(app.dom.focused(), nullptr) << c.id;
    EXPECT_EQ(ui::TestDom::text_of(*app.dom.focused()), c.focused) << c.id;
  }
  EXPECT_TRUE(app.dom.faults().empty());
}

// After each handler, the checkbox's tick and the field's value return to what the latest render
// produced. While writes is false, clicks and typing are undone. Once it is true, the box follows
// agreed and the field keeps only all-digit input.
TEST_F(ComponentTest, FormControlsShowTheRenderedStateAfterTheirHandler) {
  Signal<bool> agreed(false);
  Signal<std::string> digits("12");
  bool writes = false;  // whether the handlers write their signals
  ui::TestApp app([&] {
    return div(
        {},
        input({.type = "checkbox",
               .checked = agreed(),
               .onclick =
                   [&, agreed] {
                     if (writes) agreed.set(!agreed.peek());
                   }}),
        // Takes only digits.
        input({.type = "text", .value = digits(), .oninput = [&, digits](const std::string& v) {
                 // Refuses the whole value if any character is not a digit, leaving the signal
                 // unchanged.
                 if (writes && v.find_first_not_of("0123456789") == std::string::npos)
                   digits.set(v);
               }}));
  });
  const auto* box = app.dom.by_tag("input").at(0);
  const auto* field = app.dom.by_tag("input").at(1);
  ASSERT_TRUE(app.dom.click(box));
  EXPECT_FALSE(box->checked);  // the model has no tick
  ASSERT_TRUE(app.dom.click(box));
  EXPECT_FALSE(box->checked);
  ASSERT_TRUE(app.dom.type_into(field, "3"));
  EXPECT_EQ(field->value, "12");

  writes = true;
  ASSERT_TRUE(app.dom.click(box));
  EXPECT_TRUE(box->checked);
  EXPECT_TRUE(agreed.peek());
  ASSERT_TRUE(app.dom.click(box));
  EXPECT_FALSE(box->checked);
  // Typed one key at a time: "3" makes "123", which is kept. "123x" is then refused, so the field
  // goes back to "123".
  ASSERT_TRUE(app.dom.type_into(field, "3x"));
  EXPECT_EQ(field->value, "123");
  EXPECT_EQ(digits.peek(), "123");
  // A render that changed the value sends it once.
  ASSERT_TRUE(app.dom.type_into(field, "4"));
  EXPECT_EQ(std::count_if(app.dom.last_batch().begin(), app.dom.last_batch().end(),
                          [](const ui::Mutation& m) { return m.name == "value"; }),
            1);
  EXPECT_TRUE(app.dom.faults().empty());
}

// No value is rendered, so nothing resets the field. The typed text stays, and the handler sees
// the full value.
TEST_F(ComponentTest, AnUncontrolledFieldKeepsWhatWasTyped) {
  std::string seen;
  ui::TestApp app([&] { return input({.oninput = [&](const std::string& v) { seen = v; }}); });
  const auto* field = app.dom.by_tag("input").at(0);
  ASSERT_TRUE(app.dom.type_into(field, "free"));
  EXPECT_EQ(field->value, "free");
  EXPECT_EQ(seen, "free");
}

struct NoteProps {
  int n = 0;
  bool operator==(const NoteProps&) const = default;
};
Element Note(const NoteProps& props) {
  auto open = ui::use_signal(false);
  // The li is keyed by n. The button toggles open, which shows a span whose content is raw inner
  // HTML.
  return li({.key = std::to_string(props.n)},
            button({.onclick = [open] { open.set(!open.peek()); }}, "note ", props.n),
            ui::when(open(), [] { return span({.dangerous_inner_html = "<b>open</b>"}); }));
}

// Trace: note 1 is opened and the counter clicked to 1. The reload then brings back an identical
// body, head, title and path. Afterwards the counter reaches 2, and a fourth note can be added and
// opened, giving two "open" texts, so the instances' state and handlers outlived the reload.
TEST_F(ComponentTest, AReloadKeepsTheTreeAndItsState) {
  Signal<int> notes(3);
  ui::TestApp app(
      [&] {
        std::vector<Element> items;
        for (int n = 0; n < notes(); ++n)
          items.push_back(ui::component(Note, NoteProps{n}, std::to_string(n)));
        return div({.cls = "page"}, ui::head::style("li { margin: 0; }"), ui::head::title("Notes"),
                   ui::component(ClickCounter), ul({}, std::move(items)));
      },
      "/notes", "Ludora");
  ASSERT_TRUE(app.click_text("note 1"));
  ASSERT_TRUE(app.click_text("clicks: 0"));
  const std::string body = app.html();
  const std::string head = app.dom.head_html();

  app.reload();
  EXPECT_EQ(app.html(), body);
  EXPECT_EQ(app.dom.head_html(), head);
  EXPECT_EQ(app.dom.title(), "Notes");
  EXPECT_EQ(app.runtime.path(), "/notes");
  // The handlers still answer, and the diff goes on from the same tree.
  ASSERT_TRUE(app.click_text("clicks: 1"));
  EXPECT_EQ(app.dom.by_text("clicks: 2").size(), 1u);
  notes.set(4);
  ASSERT_TRUE(app.click_text("note 3"));
  EXPECT_EQ(app.dom.by_text("open").size(), 2u);
  EXPECT_TRUE(app.dom.faults().empty()) << app.dom.faults().front();
}

// The DOM is reloaded and the runtime remounted at a new path. The Location context then reports
// that path.
TEST_F(ComponentTest, APageLoadedAtAnotherPathShowsThatPath) {
  ui::TestApp app([] {
    const auto& location = ui::use_context<ui::detail::Location>();
    return p({}, location.path());
  });
  EXPECT_EQ(app.html(), "<p>/</p>");
  app.dom.reload();
  app.runtime.remount("/second");
  EXPECT_EQ(app.html(), "<p>/second</p>");
  EXPECT_TRUE(app.dom.faults().empty()) << app.dom.faults().front();
}

// use_signal needs a render in progress, so calling it from the test body throws UiError.
TEST_F(ComponentTest, HooksOutsideARenderFail) { EXPECT_THROW(ui::use_signal(1), ui::UiError); }

}  // namespace

namespace {

struct RowProps {
  std::string name{};
  bool operator==(const RowProps&) const = default;
};
// The click count lives in the instance, which the test keys by name.
Element Row(const RowProps& props) {
  auto clicks = ui::use_signal(0);
  return li({.onclick = [clicks] { clicks.set(clicks.peek() + 1); }},
            text(props.name + std::to_string(clicks())));
}

// Trace: clicking c gives c1. When the list becomes {c, a}, c's instance moves first and keeps 1,
// a keeps 0, and b's instance is dropped.
TEST(KeyedComponents, InstancesMoveWithTheirKeysAndKeepTheirState) {
  Signal<std::vector<std::string>> names(std::vector<std::string>{"a", "b", "c"});
  ui::TestApp app([&] {
    std::vector<Element> rows;
    for (const auto& n : names()) rows.push_back(ui::component(Row, RowProps{n}, n));
    return ul({}, std::move(rows));
  });
  ASSERT_TRUE(app.click_text("c0"));
  names.set({"c", "a"});
  EXPECT_EQ(app.html(), "<ul><li>c1</li><li>a0</li></ul>");
  EXPECT_TRUE(app.dom.faults().empty());
}

// After the button is unmounted, a click on its old id and an input on an id that never existed
// are both dropped. The handler is not called and no batch is sent.
TEST(Runtime, EventsForNodesThatAreGoneAreIgnored) {
  Signal<bool> show(true);
  int clicks = 0;
  ui::TestApp app([&] {
    return div({},
               ui::when(show(), [&] { return button({.onclick = [&] { ++clicks; }}, text("x")); }));
  });
  const ui::NodeId id = app.dom.by_tag("button").at(0)->id;
  show.set(false);
  const std::size_t batches = app.dom.batch_count();
  app.runtime.dispatch({.target = id, .type = "click", .value = ""});
  app.runtime.dispatch({.target = 9999, .type = "input", .value = "v"});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(app.dom.batch_count(), batches);
}

}  // namespace
