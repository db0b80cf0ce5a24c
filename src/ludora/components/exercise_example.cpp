/*
 * Renders one example of the current exercise by its index. Memos pick the size class from the
 * length of the HTML and the font class from the settings. The item itself is read at each render,
 * so its hidden and correct flags show as soon as they change. Both buttons write through
 * ctx.current and check the index again, so a list that has shrunk is left as it is.
 */
#include "ludora/components/exercise_example.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::exercise_example {

// Example: 150 bytes gives prose-lg, or prose-xl with the larger font; exactly 100 bytes falls in
// the second band, and 200 falls in the last.
std::string example_size_class(bool index_valid, std::size_t html_bytes, bool use_larger_font) {
  // Short examples are shown larger; the larger font moves every band one size up.
  if (!index_valid) return "prose prose-lg max-w-5xl";
  if (html_bytes < 100) return use_larger_font ? "prose prose-2xl" : "prose prose-xl";
  if (html_bytes < 200) return use_larger_font ? "prose prose-xl" : "prose prose-lg";
  return use_larger_font ? "prose prose-lg max-w-5xl" : "prose prose-base max-w-5xl";
}

std::string example_font_class(bool use_dyslexia_font) {
  return use_dyslexia_font ? "font-[OpenDyslexic] tracking-wider" : "font-[Spectral]";
}

ui::Element ExerciseExample(const ExerciseExampleProps& props) {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  const std::size_t index = props.index;
  auto index_valid = ui::use_memo([ctx, index] { return index < ctx.current().items.size(); });
  auto size_class = ui::use_memo([ctx, index] {
    const auto& items = ctx.current().items;
    const bool valid = index < items.size();
    return example_size_class(valid, valid ? items[index].html.size() : 0,
                              ctx.settings().use_larger_font);
  });
  auto font_class =
      ui::use_memo([ctx] { return example_font_class(ctx.settings().use_dyslexia_font); });

  // Guards items[index] below: an index past the end of the list shows a notice instead of reading
  // out of range.
  if (!index_valid()) return div({.cls = kNoticeText}, text("Invalid example"));
  // Read with subscription: the flags change while the memos above stay the same.
  const context::ExampleItem& item = ctx.current().items[index];
  // Takes a write hold on current for the whole change and checks the index inside it, because the
  // list may have changed between this render and the click.
  auto update = [ctx, index](auto change) {
    auto current = ctx.current.write();
    if (index < current->items.size()) change(current->items[index]);
  };

  ui::Element content =
      item.hidden
          ? button({.cls = kActionButton,
                    .onclick = [update] { update([](auto& it) { it.hidden = false; }); }},
                   text("Reveal example"))
          : div({.cls = size_class() + " " + font_class(), .dangerous_inner_html = item.html});
  // One handler serves both mark buttons: the flag flips, so a second click undoes the first.
  auto toggle = [update] { update([](auto& it) { it.correct = !it.correct; }); };
  ui::Element mark = item.correct
                         ? button({.cls = "ml-6 p-2 bg-amber-900 text-amber-50 hover:bg-amber-400 "
                                          "hover:text-amber-900 shadow-md/30",
                                   .onclick = toggle},
                                  text("✓"))
                         : button({.cls = "ml-6 p-2 bg-amber-400 text-amber-900 hover:bg-amber-900 "
                                          "hover:text-amber-50 shadow-md/30",
                                   .onclick = toggle},
                                  text("✗"));
  return div({.cls = "flex flex-row items-center m-4 p-2 w-full"}, div({.cls = kGrow}),
             std::move(content), std::move(mark), div({.cls = kGrow}));
}

}  // namespace ludora::components::exercise_example
