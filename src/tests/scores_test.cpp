/*
 * Checks the Scores screen through the screen fixture: mount renders the view into a test DOM,
 * clicks on the fold buttons open and close the symbol, word and sentence sections, and helpers
 * read back the rows. The course scores are written through the fixture's engine before mounting,
 * and the label setting is changed on the live context afterwards. Fold state lives in the view,
 * so revisiting starts all sections folded again.
 */
#include "ludora/views/scores.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ludora/utils.hpp"
#include "support/screen_fixture.hpp"

namespace {

using ludora::views::scores::Scores;
using screen_test::Node;
using vantu::InternedString;
using vantu::data::MasteryScore;

// The exact class string of each fold button, compared literally in the expected HTML.
constexpr const char* kToggle =
    "flex items-center justify-center w-8 h-8 p-2 bg-amber-600 text-amber-50 hover:bg-amber-900 "
    "shadow-md/30";

// A folded section, as every section starts.
std::string folded_section(const std::string& title) {
  return R"(<div class="flex flex-col items-left"><div class="mx-2 my-4 p-2 text-xl border-b-2">)"
         R"(<div class="flex flex-row items-left">)" +
         title + R"(<div class="grow"></div><button class=")" + kToggle +
         R"(">+</button><div class="w-6"></div></div></div></div>)";
}

// The legend's labels in display order; a row without labels shows the icon part alone.
const std::vector<std::string> kLegend{
    "⭐ Not started", "🔵🔒 Marked as mastered", "🔵 Mastered", "🟢 Good", "🟡 Ok", "🟠 Bad",
    "🔴 Very bad"};

class ScoresTest : public screen_test::ScreenTest {
 protected:
  // Tests index these as 0 for symbol, 1 for word and 2 for sentence courses, the order the
  // sections render.
  std::vector<const Node*> toggles() { return dom().by_tag("button"); }
  // The rows of the open sections: name and label of each.
  std::vector<std::pair<std::string, std::string>> rows() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Node* row : dom().by_class("flex-row")) {
      // Only a course row's class is exactly "flex flex-row": the column header and the section
      // title row carry extra classes and are skipped; child 0 is the name and child 2 the score
      // label, with a spacer between.
      if (cls(row) != "flex flex-row") continue;
      out.emplace_back(ui::TestDom::text_of(*row->children.at(0)),
                       ui::TestDom::text_of(*row->children.at(2)));
    }
    return out;
  }
};

TEST_F(ScoresTest, WithoutALibraryTheLegendAndThreeEmptyFoldedSections) {
  // With no library loaded the course lists are empty, yet the legend and all three folded
  // sections still render.
  mount(Scores);
  std::string legend = R"(<div class="flex flex-col items-left text-l mx-8 mt-5 p-2">)"
                       R"(<div class="flex flex-row m-2 p-2 text-xl border-b-2">Legend</div>)"
                       R"(<div class="flex flex-row m-2 p-2 text-sm">)";
  for (const std::string& label : kLegend)
    legend += R"(<div class="ml-3 mr-3">)" + label + "</div>";
  legend += "</div></div>";
  EXPECT_EQ(html(), legend + R"(<div class="flex flex-col items-left text-l mx-8 mb-10 p-2">)" +
                        folded_section("Symbol Courses") + folded_section("Word Courses") +
                        folded_section("Sentence Courses") + "</div>");

  // Opening an empty section shows the column header alone.
  ASSERT_TRUE(dom().click(toggles().at(1)));
  // Only the opened word section has a body, and it holds the header row alone.
  const auto bodies = dom().by_class("mx-6");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(ui::TestDom::html_of(*bodies[0]),
            R"(<div class="mx-6"><div class="flex flex-row m-2 p-2 text-xl border-b-1">)"
            R"(<div>Course</div><div class="grow"></div><div>Score</div><div class="w-6"></div>)"
            R"(</div></div>)");
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"+", "-", "+"}));
  EXPECT_TRUE(dom().faults().empty());
}

TEST_F(ScoresTest, SectionsOpenAndFoldOnTheirOwnAndStartFoldedAtEveryVisit) {
  open_library();
  mount(Scores);
  EXPECT_TRUE(rows().empty());

  ASSERT_TRUE(dom().click(toggles().at(0)));
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"-", "+", "+"}));
  // No course has been scored, so every row shows the not-started star.
  const auto& symbols = host_.ctx.symbol_courses.peek();
  ASSERT_FALSE(symbols.empty());
  std::vector<std::pair<std::string, std::string>> expected;
  for (InternedString id : symbols) {
    expected.emplace_back(ludora::utils::course_display_name(id), "⭐");
  }
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(rows().front().first, "Symbols - Level 1");

  ASSERT_TRUE(dom().click(toggles().at(2)));
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"-", "+", "-"}));
  // Two open sections list their rows together; opening the sentence section does not fold the
  // symbol one.
  EXPECT_EQ(rows().size(), symbols.size() + host_.ctx.sentence_courses.peek().size());

  ASSERT_TRUE(dom().click(toggles().at(0)));
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"+", "+", "-"}));
  EXPECT_EQ(rows().size(), host_.ctx.sentence_courses.peek().size());

  // The remount drops the fold state, so every section is folded again and no rows are shown.
  revisit();
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"+", "+", "+"}));
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(dom().faults().empty());
}

TEST_F(ScoresTest, RowsShowStoredScoresAndTheMasteredMarkAndFollowTheLabelSetting) {
  open_library();
  const auto& symbols = host_.ctx.symbol_courses.peek();
  ASSERT_GE(symbols.size(), 3u);
  // Expected rows: symbols[0] scored Five shows blue, symbols[1] scored One shows red, symbols[2]
  // scored Five but blacklisted shows the locked mark, and symbols[3], never scored, shows the
  // star.
  score_course(symbols[0], MasteryScore::Five);
  // Marked as mastered wins over a high score.
  score_course(symbols[2], MasteryScore::Five);
  ASSERT_TRUE(engine().write()->add_to_blacklist(symbols[2]));
  // Last, so that no later score rewards it.
  score_course(symbols[1], MasteryScore::One);

  mount(Scores);
  ASSERT_TRUE(dom().click(toggles().at(0)));
  auto shown = rows();
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0].second, "🔵");
  EXPECT_EQ(shown[1].second, "🔴");
  EXPECT_EQ(shown[2].second, "🔵🔒");
  EXPECT_EQ(shown[3].second, "⭐");

  // Changing the setting re-renders the open rows without a remount, appending each label after
  // its icon.
  host_.ctx.settings.set({.show_score_labels = true});
  shown = rows();
  EXPECT_EQ(shown[0].second, "🔵 Mastered");
  EXPECT_EQ(shown[1].second, "🔴 Very bad");
  EXPECT_EQ(shown[2].second, "🔵🔒 Marked as mastered");
  EXPECT_EQ(shown[3].second, "⭐ Not started");

  // The legend keeps its words either way.
  for (bool labels : {true, false}) {
    host_.ctx.settings.set({.show_score_labels = labels});
    const auto legend = dom().by_class("ml-3");
    EXPECT_EQ(texts_of(legend), kLegend);
  }
  EXPECT_TRUE(dom().faults().empty());
}

}  // namespace
