// Render and diff of a screen shaped like the exercise view (about 40 elements, 10 example
// items) on the test DOM, after one signal write: marking one example right.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/hooks.hpp"
#include "ui/test_dom.hpp"

namespace {

using namespace ui::html;
using ui::Element;

// Class list shared by the reveal button and the lesson button.
constexpr const char* kButton =
    "m-2 p-2 bg-amber-600 text-amber-50 hover:bg-amber-900 shadow-md/30";

// State of one example row. The defaulted equality compares html, hidden and correct together.
struct Item {
  std::string html;
  bool hidden = true;
  bool correct = false;
  bool operator==(const Item&) const = default;
};

// Context value shared by Exercise and every Example: one signal that holds all the rows.
struct Screen {
  ui::Signal<std::vector<Item>> current;
};

// Props carry only the row index, and equality is defaulted so props can be compared.
struct ItemProps {
  std::size_t index = 0;
  bool operator==(const ItemProps&) const = default;
};

// Renders one row: a reveal button or the example's HTML, followed by a toggle. Both handlers
// capture the signal and the index by value and write through current.write(), so they change the
// shared vector, not a copy of the row.
Element Example(const ItemProps& props) {
  const Screen& screen = ui::use_context<Screen>();
  auto current = screen.current;
  const std::size_t index = props.index;
  // The memo reads current() and copies the row at index. at() throws if the index is past the
  // end.
  auto item = ui::use_memo([current, index] { return current().at(index); });
  const Item& it = item();
  return div(
      {.cls = "flex flex-row items-center justify-center m-2"},
      it.hidden
          ? button({.cls = kButton,
                    .onclick = [current, index] { current.write()->at(index).hidden = false; }},
                   text("Reveal example"))
          : div({.cls = "text-2xl font-[Spectral]", .dangerous_inner_html = it.html}),
      button({.cls = it.correct ? "ml-6 p-2 bg-amber-900" : "ml-6 p-2 bg-amber-400",
              .onclick =
                  [current, index] {
                    // A single write guard serves both the read and the flip, so each click is one
                    // write of the signal.
                    auto w = current.write();
                    w->at(index).correct = !w->at(index).correct;
                  }},
             text(it.correct ? "\u2713" : "\u2717")));
}

// Rendered as its own component. Its click handler does nothing.
Element LessonButton() {
  return button({.cls = kButton, .onclick = [] {}}, text("Next lesson"));
}

Element Exercise() {
  // Seeds ten rows with none correct. Even indices start hidden, so rows 0, 2, 4, 6 and 8 show a
  // reveal button, while 1, 3, 5, 7 and 9 show their HTML.
  const Screen& screen = ui::use_context_provider<Screen>([] {
    std::vector<Item> items;
    for (int i = 0; i < 10; ++i)
      items.push_back({"<p>word " + std::to_string(i) + "</p>", i % 2 == 0, false});
    return Screen{ui::Signal<std::vector<Item>>(std::move(items))};
  });
  auto current = screen.current;
  // marked and count are memos over the same signal. Flipping one row's correct changes marked but
  // leaves count at 10.
  auto marked = ui::use_memo([current] {
    int n = 0;
    for (const Item& i : current()) n += i.correct ? 1 : 0;
    return n;
  });
  auto count = ui::use_memo([current] { return current().size(); });
  std::vector<Element> items;
  // Each row is a component keyed by its index as text, with props ItemProps{i}.
  for (std::size_t i = 0; i < count(); ++i)
    items.push_back(ui::component(Example, ItemProps{i}, std::to_string(i)));
  return div({.cls = "flex flex-col items-center h-full m-5 p-2"},
             div({.cls = "flex flex-row text-2xl mt-4 w-[90%] items-center"}, div({.cls = "grow"}),
                 i({}, text("Lesson 3: short vowels")), div({.cls = "grow"})),
             div({.cls = "flex flex-row text-l w-[90%] mt-4 mb-2"}, div({.cls = "grow"}),
                 div({.cls = "p-2", .dangerous_inner_html = "Lesson type: <b> Reading </b>"}),
                 div({.cls = "basis-6"}), div({.cls = "p-2"}, text("Lesson score: 4.5")),
                 div({.cls = "grow"})),
             div({.cls = "flex flex-col m-2 p-2 border-b-2 border-t-2 items-center w-[90%]"},
                 std::move(items)),
             div({.cls = "m-2 p-2"}, text("Mastered " + std::to_string(marked()) + " of " +
                                          std::to_string(count()) + " examples")),
             div({.cls = "flex flex-row items-center w-full m-2 pb-6"}, div({.cls = "basis-16"}),
                 ui::component(LessonButton), div({.cls = "grow"}), div({.cls = "basis-16"})),
             div({.cls = "grow"}));
}

// Clicks the toggle at toggles[3] on every iteration. Each click flips that row's correct, so
// iterations alternate between marking it right and marking it wrong.
void BM_ExerciseViewAfterOneWrite(benchmark::State& state) {
  ui::TestApp app(Exercise);
  const auto toggles = app.dom.by_text("\u2717");
  // All rows start not correct, so the screen must show exactly ten cross toggles; any other count
  // skips the benchmark.
  if (toggles.size() != 10) {
    state.SkipWithError("unexpected screen");
    return;
  }
  const ui::NodeId target = toggles[3]->id;
  for (auto _ : state) {
    // One click: the handler writes `current`, the memos settle, the dirty components render,
    // the diff goes to the test DOM.
    app.runtime.dispatch({.target = target, .type = "click", .value = ""});
  }
  // Taken after the loop: the element count of the final DOM, and the mutations in the last batch
  // the test DOM received.
  state.counters["elements"] = static_cast<double>(
      app.dom.by_tag("div").size() + app.dom.by_tag("button").size() + app.dom.by_tag("i").size());
  state.counters["mutations"] = static_cast<double>(app.dom.last_batch().size());
}
BENCHMARK(BM_ExerciseViewAfterOneWrite)->Unit(benchmark::kMicrosecond);

// Each iteration builds a new TestApp, so the first render and its diff are inside the timing.
// DoNotOptimize keeps that work from being discarded.
void BM_ExerciseViewMount(benchmark::State& state) {
  for (auto _ : state) {
    ui::TestApp app(Exercise);
    benchmark::DoNotOptimize(app.dom.batch_count());
  }
}
BENCHMARK(BM_ExerciseViewMount)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
