/*
 * Shows the engine's blacklist entries as rows, each with a Remove button. A memo reruns the query
 * when the engine or engine_writes changes and sorts the result, and the rows are rebuilt from it.
 * A removal writes through the context, then resets and draws a fresh exercise.
 */
#include "ludora/components/mastered_list.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ui/error.hpp"
#include "ui/hooks.hpp"
#include "vantu/interned_string.hpp"

namespace ludora::components::mastered_list {
namespace {

constexpr const char* kRow = "flex flex-row items-left text-l mt-2 mb-2";

// Takes `unit` off the mastered list and starts a new batch, in which it can take part again.
void remove_unit(const context::AppContext& ctx, vantu::InternedString unit) {
  // With no engine open, nothing is removed and nothing is reset.
  if (!ctx.engine.peek()) return;
  // A failed removal throws, so the reset below never runs.
  if (auto removed = ctx.remove_from_mastered(unit); !removed) {
    throw ui::UiError(removed.error().display());
  }
  // Dropping the pending batch lets the next batch include the unit again. Failing to get an
  // exercise is ignored here.
  ctx.reset_exercise();
  (void)ctx.next_exercise(/*score=*/false);
}

}  // namespace

ui::Element MasteredList() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  auto mastered_units = ui::use_memo([ctx] {
    (void)ctx.engine_writes();
    std::vector<vantu::InternedString> units;
    if (const std::optional<context::Engine> engine = ctx.engine()) {
      const auto vantu = engine->read();
      // A failed query leaves the list empty, which shows as the no-mastered message.
      if (auto entries = vantu->get_blacklist_entries()) units = std::move(*entries);
    }
    // InternedString's < compares the texts' bytes.
    std::stable_sort(units.begin(), units.end());
    return units;
  });

  const std::vector<vantu::InternedString>& units = mastered_units();
  if (units.empty()) {
    return div({.cls = kRow}, div({.cls = "text-l"}, text("No mastered lessons or courses")));
  }
  std::vector<ui::Element> rows;
  rows.reserve(units.size());
  for (const vantu::InternedString& unit : units) {
    rows.push_back(
        div({.cls = kRow}, div({.cls = "text-l"}, text(ctx.unit_display_name(unit))),
            div({.cls = kGrow}),
            button({.cls = "p-2 text-l bg-amber-600 text-amber-50 hover:bg-amber-900 shadow-md/30",
                    .onclick = [ctx, unit] { remove_unit(ctx, unit); }},
                   text("Remove"))));
  }
  return fragment(std::move(rows));
}

}  // namespace ludora::components::mastered_list
