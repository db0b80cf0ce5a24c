/*
 * Tests how error boundaries catch failures from click handlers, renders and memos. The message
 * goes into an element of the error class with a dismiss control, while the surrounding page and
 * component state stay in place. Each test builds a TestApp from a render function, drives it by
 * clicking text or setting signals, and inspects its TestDom by class or text. One case checks
 * that a memo kept alive past its component cannot deliver its failure to a component mounted
 * after it in the same batch. Two more tests cover hooks called in a changed order and renders
 * that keep writing what they read.
 */
#include "ui/error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "ui/hooks.hpp"
#include "ui/test_dom.hpp"

namespace {

using namespace ui::html;
using ui::Element;

std::string error_message(const ui::TestDom& dom) {
  const auto found = dom.by_class(ui::kErrorMessageClass);
  return found.size() == 1 ? ui::TestDom::text_of(*found[0]) : std::string("<none>");
}

// Component with local state. The handler reads with peek, which does not subscribe, and the label
// shows whether the state survived an error shown beside it.
Element Counter() {
  auto n = ui::use_signal(0);
  return button({.onclick = [n] { n.set(n.peek() + 1); }}, text("n=" + std::to_string(n())));
}

TEST(ErrorBoundary, ShowsWhatAHandlerReportsOrThrowsAndDismisses) {
  struct Case {
    const char* name;
    ui::ClickHandler handler;
    const char* message;
  };
  // Four ways of failing: an explicit report, the library's own error type, a standard exception
  // whose what() becomes the message, and a thrown non-exception value that yields only "unknown
  // error".
  const Case table[] = {
      {"report_error", [] { ui::report_error("The folder could not be opened"); },
       "The folder could not be opened"},
      {"UiError", [] { throw ui::UiError("broken settings"); }, "broken settings"},
      {"std exception", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"anything else", [] { throw 42; }, "unknown error"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ui::TestApp app([&] {
      return div({.cls = "page"}, ui::error_boundary(button({.onclick = c.handler}, text("go")),
                                                     ui::component(Counter)));
    });
    // Clicking the counter first moves it to n=1, so the later checks can tell kept state from a
    // fresh render at n=0.
    ASSERT_TRUE(app.click_text("n=0"));
    ASSERT_TRUE(app.click_text("go"));
    EXPECT_EQ(error_message(app.dom), c.message);
    ASSERT_EQ(app.dom.by_class(ui::kErrorClass).size(), 1u);
    // The children stay, with their state.
    EXPECT_EQ(app.dom.by_text("n=1").size(), 1u);
    // Dismissing must remove both the message and the error container, leave the counter at n=1
    // and record no DOM faults.
    ASSERT_TRUE(app.click_text(ui::kErrorDismissText));
    EXPECT_EQ(error_message(app.dom), "<none>");
    EXPECT_TRUE(app.dom.by_class(ui::kErrorClass).empty());
    EXPECT_EQ(app.dom.by_text("n=1").size(), 1u);
    EXPECT_TRUE(app.dom.faults().empty());
  }
}

// Throws during render before returning any element, so the boundary has no child output to keep.
Element Failing() { throw std::runtime_error("render failed"); }

// The throwing component is caught by its own boundary, and the sibling paragraph outside it still
// renders.
TEST(ErrorBoundary, CatchesARenderErrorAndKeepsTheRestOfThePage) {
  ui::TestApp app(
      [] { return div({}, p({}, text("outside")), ui::error_boundary(ui::component(Failing))); });
  EXPECT_EQ(error_message(app.dom), "render failed");
  EXPECT_EQ(app.dom.by_text("outside").size(), 1u);
}

TEST(ErrorBoundary, TheNearestBoundaryTakesTheError) {
  ui::TestApp app([] {
    // The inner boundary wraps the button, so the report stops there and the outer boundary's
    // content stays visible.
    return ui::error_boundary(
        p({}, text("outer content")),
        ui::error_boundary(button({.onclick = [] { ui::report_error("inner"); }}, text("go"))));
  });
  ASSERT_TRUE(app.click_text("go"));
  EXPECT_EQ(error_message(app.dom), "inner");
  EXPECT_EQ(app.dom.by_text("outer content").size(), 1u);
}

// With no boundary anywhere, the runtime itself shows the error, and dismissing it brings the
// button back.
TEST(ErrorBoundary, TheRuntimeIsTheLastBoundary) {
  ui::TestApp app([] {
    return button({.onclick = [] { throw std::logic_error("nowhere to go"); }}, text("go"));
  });
  ASSERT_TRUE(app.click_text("go"));
  EXPECT_EQ(error_message(app.dom), "nowhere to go");
  ASSERT_TRUE(app.click_text(ui::kErrorDismissText));
  EXPECT_EQ(app.dom.by_text("go").size(), 1u);
}

TEST(ErrorBoundary, AMemoThatFailsLaterReportsToItsComponentsBoundary) {
  ui::Signal<int> n(1);
  ui::TestApp app([&] {
    // The memo captures the signal by copy. Copies share one value, so the later n.set still
    // reaches it.
    auto inverse = ui::use_memo([n] {
      if (n() == 0) throw std::domain_error("division by zero");
      return 100 / n();
    });
    return text(std::to_string(inverse()));
  });
  EXPECT_EQ(app.html(), "100");
  // The memo re-runs outside the render that made it and throws. The error goes to its component's
  // boundary, which here is the runtime.
  n.set(0);
  EXPECT_EQ(error_message(app.dom), "division by zero");
}

// A memo kept alive past its component (here by a test-global copy, in an app by a closure
// that captured it), and a component mounted in the same batch after the old one left, whose
// first render makes the old memo fail. The newcomer's instance may well take the address of
// the one that left.
std::optional<ui::Memo<int>> kept_memo;
ui::Signal<int> shared_model(1);
ui::Signal<bool> swapped(false);

Element Leaving() {
  auto memo = ui::use_memo([] {
    if (shared_model() == 0) throw std::runtime_error("the leaving component's memo failed");
    return shared_model();
  });
  // Copies the memo out so it outlives this component once the component is unmounted.
  kept_memo = memo;
  return text("leaving " + std::to_string(memo()));
}

Element Arriving() {
  auto first = ui::use_signal(true);
  // Writes only on the first render, because first is set to false. shared_model becomes 0, which
  // makes the kept Leaving memo throw.
  if (first.peek()) {
    first.set(false);
    shared_model.set(0);
  }
  return text("arriving");
}

// Rendered in this order when `swapped` changes: the left side drops its component first.
Element LeftSide() {
  return div({}, ui::when(!swapped(), [] { return ui::error_boundary(ui::component(Leaving)); }));
}
Element RightSide() {
  return div({}, ui::when(swapped(), [] { return ui::error_boundary(ui::component(Arriving)); }));
}

TEST(ErrorBoundary, AMemoErrorOfARemovedComponentNeverReachesItsSuccessor) {
  ui::TestApp app([] { return div({}, ui::component(LeftSide), ui::component(RightSide)); });
  EXPECT_EQ(app.html(), "<div><div>leaving 1</div><div></div></div>");
  // Unmounts Leaving and mounts Arriving in one update. Arriving's first render then makes the
  // kept memo fail.
  swapped.set(true);
  EXPECT_EQ(app.html(), "<div><div></div><div>arriving</div></div>");
  // Its own boundary is gone with it; no other one shows it.
  EXPECT_EQ(error_message(app.dom), "<none>");
  // Restores the globals so later tests in the same process start with no kept memo, model 1 and
  // nothing swapped.
  kept_memo.reset();
  shared_model.set(1);
  swapped.set(false);
}

}  // namespace

namespace {

TEST(ErrorBoundary, HooksInAnotherOrderAreReported) {
  ui::Signal<bool> flip(false);
  // Uses a signal hook before flip and a memo hook after it, so the second render's hook sequence
  // differs from the first.
  ui::TestApp changing([&] {
    if (flip()) {
      auto memo = ui::use_memo([] { return 1; });
      (void)memo();
    } else {
      auto s = ui::use_signal(0);
      (void)s();
    }
    return text("ok");
  });
  flip.set(true);
  EXPECT_EQ(error_message(changing.dom),
            "hooks were called in a different order than in the last render");
}

TEST(Runtime, ARenderThatWritesWhatItReadsIsStopped) {
  ui::Signal<int> n(0);
  ui::TestApp app([&] {
    const int v = n();
    // Each render raises n, which schedules another render, so the runtime has to cut the loop
    // off.
    if (v > 0) n.set(v + 1);  // never settles
    return text("x");
  });
  n.set(1);  // returns instead of hanging
  // A render at 1 writes at least 2, so n ends above 1. The exact value depends on where the
  // runtime stops.
  EXPECT_GT(n.peek(), 1);
  // At 0 the render no longer writes, so the app settles and renders normally again.
  n.set(0);
  EXPECT_EQ(app.html(), "x");
}

}  // namespace
