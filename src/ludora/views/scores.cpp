/*
 * Builds the Scores screen from the shared context: a legend of every score label, then one
 * SectionScores list each for the symbol, word and sentence course lists the context holds, in
 * that order.
 */
#include "ludora/views/scores.hpp"

#include <array>
#include <vector>

#include "ludora/components/section_scores.hpp"
#include "ludora/context.hpp"
#include "ui/hooks.hpp"

namespace ludora::views::scores {

ui::Element Scores() {
  using namespace ui::html;
  using components::section_scores::SectionScores;
  using components::section_scores::SectionScoresProps;
  const auto& ctx = ui::use_context<context::AppContext>();
  // Always in words, whatever the score-label setting.
  static constexpr std::array<const char*, 7> kLegend{
      "⭐ Not started", "🔵🔒 Marked as mastered", "🔵 Mastered", "🟢 Good", "🟡 Ok", "🟠 Bad",
      "🔴 Very bad"};
  // The legend repeats score_label's emoji and words by hand, from not started down to Very bad,
  // so a label changed there needs changing here too.
  std::vector<ui::Element> legend;
  for (const char* label : kLegend) legend.push_back(div({.cls = "ml-3 mr-3"}, text(label)));
  return fragment(
      div({.cls = "flex flex-col items-left text-l mx-8 mt-5 p-2"},
          div({.cls = "flex flex-row m-2 p-2 text-xl border-b-2"}, text("Legend")),
          div({.cls = "flex flex-row m-2 p-2 text-sm"}, std::move(legend))),
      div({.cls = "flex flex-col items-left text-l mx-8 mb-10 p-2"},
          ui::component(SectionScores, SectionScoresProps{"Symbol Courses", ctx.symbol_courses()}),
          ui::component(SectionScores, SectionScoresProps{"Word Courses", ctx.word_courses()}),
          ui::component(SectionScores,
                        SectionScoresProps{"Sentence Courses", ctx.sentence_courses()})));
}

}  // namespace ludora::views::scores
