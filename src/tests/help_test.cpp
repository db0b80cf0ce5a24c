/*
 * Checks the manual's six markdown sections, both their content and their agreement with the
 * dictated-sentence lessons of the embedded library. It also checks the exact tree the `Help` view
 * renders and how the sections fold and unfold. `HelpTest` mounts the view on the screen fixture;
 * it finds the toggle buttons and the open section bodies by class, clicks toggles, and uses
 * `revisit()` to check the state after a fresh visit.
 */
#include "ludora/views/help.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ludora/embedded_library.hpp"
#include "ludora/links.hpp"
#include "ludora/unit_id.hpp"
#include "ludora/utils.hpp"
#include "support/screen_fixture.hpp"
#include "vantu/serialized_library.hpp"

namespace {

using ludora::views::help::Help;
using ludora::views::help::manual_sections;
using screen_test::Node;

constexpr const char* kToggle =
    "flex items-center justify-center w-8 h-8 p-2 bg-amber-600 text-amber-50 hover:bg-amber-900 "
    "shadow-md/30";
constexpr const char* kBody = "prose prose-l mt-1 mx-4 p-2 max-w-[50lvw] text-justify";

const std::vector<std::string> kTitles{"General Instructions", "User Interface",
                                       "Reading Break",        "Symbol Lessons",
                                       "Word Lessons",         "Sentence Lessons"};

class HelpTest : public screen_test::ScreenTest {
 protected:
  // Returns the toggle buttons in document order, one per section; their class list carries `w-8`.
  std::vector<const Node*> toggles() { return dom().by_class("w-8"); }
  // A body exists only while its section is open, so the size of this list counts the open
  // sections.
  std::vector<const Node*> bodies() { return dom().by_class("prose"); }
};

TEST_F(HelpTest, TheManualCarriesSixSectionsOfMarkdown) {
  const auto& sections = manual_sections();
  // Indexes `kTitles` by position, so the sections must come in the order listed there.
  for (std::size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].title, kTitles[i]);
    const std::string html = ludora::utils::markdown_to_html(sections[i].markdown);
    // Each section needs more than 500 characters of markdown and must render to at least one
    // paragraph.
    EXPECT_GT(sections[i].markdown.size(), 500u) << kTitles[i];
    EXPECT_NE(html.find("<p>"), std::string::npos) << kTitles[i];
  }
  // What the course content and the intervention warning rely on.
  const std::string words(sections[4].markdown);
  // Section 4 (Word Lessons) must contain tier headings 0 to 3. Section 5 (Sentence Lessons) must
  // contain tier 0, tier 1 and "Tier 2 and above".
  for (const char* tier : {"#### Tier 0", "#### Tier 1", "#### Tier 2", "#### Tier 3"}) {
    EXPECT_NE(words.find(tier), std::string::npos) << tier;
  }
  const std::string sentences(sections[5].markdown);
  for (const char* tier : {"#### Tier 0", "#### Tier 1", "#### Tier 2 and above"}) {
    EXPECT_NE(sentences.find(tier), std::string::npos) << tier;
  }
}

// Dictated sentences hold commas and end in ".", "?" or "!", so the manual and the
// dictated-sentence lessons must count the same thing right.
TEST(Manual, MarksADictatedSentenceAsItsLessonsDo) {
  // The manual and every dictated-sentence lesson must both contain this phrase, and the manual
  // must not contain "full stop are right".
  constexpr std::string_view kRule = "the capital letter, each comma and the end mark";
  const std::string sentences(manual_sections()[5].markdown);
  EXPECT_NE(sentences.find(kRule), std::string::npos);
  EXPECT_EQ(sentences.find("full stop are right"), std::string::npos);

  const auto bytes = ludora::context::embedded_library_bytes();
  const auto library = vantu::decode_library_from_slice(bytes);
  ASSERT_TRUE(library) << library.error().display();
  std::size_t dictated = 0;
  for (const auto& [id, lesson] : library->first.lessons) {
    const auto name = id.str();
    const auto unit = ludora::unit_id::parse(name);
    // Keeps only writing-track lessons named `sentences`. `dictated` counts them, so the test
    // fails if none match instead of passing with nothing checked.
    if (unit.track != ludora::unit_id::kWriting || unit.lesson != "sentences") continue;
    ++dictated;
    ASSERT_TRUE(lesson.instructions.has_value()) << name;
    // The instructions must be the inlined-text alternative, whose content is searched directly.
    const auto* text = std::get_if<vantu::data::InlinedAsset>(&*lesson.instructions);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_NE(text->content.find(kRule), std::string::npos) << name;
  }
  EXPECT_GT(dictated, 0u);
}

TEST_F(HelpTest, LinksSectionsAndVersion) {
  mount(Help);
  const auto root = dom().body().children.at(0);
  // The root holds 8 children: the intro, the six sections and the updates block.
  EXPECT_EQ(cls(root), "flex flex-col items-left h-full m-5 p-2");
  EXPECT_EQ(
      ui::TestDom::html_of(*root->children.at(0)),
      std::string(
          R"(<div class="m-5 p2">A copy of the instruction manual has been included )"
          R"(below. It has been edited for clarity and brevity, and images have been )"
          R"(removed. For the full version, please refer to the <a class="underline" href=")") +
          std::string(ludora::links::kOnlineManual) + R"(">full manual</a>.</div>)");

  // Six folded sections in order, each a header alone.
  ASSERT_EQ(root->children.size(), 1u + 6u + 1u);
  // While folded, a section renders only its header row. That row holds the title, a growing
  // spacer, a `+` toggle and a `w-4` spacer, with no body.
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ui::TestDom::html_of(*root->children.at(1 + i)),
              R"(<div class="flex flex-col items-left"><div class="m-4 p-2 text-xl border-b-2">)"
              R"(<div class="flex flex-row items-left">)" +
                  kTitles[i] + R"(<div class="grow"></div><button class=")" + kToggle +
                  R"(">+</button><div class="w-4"></div></div></div></div>)");
  }

  EXPECT_EQ(
      ui::TestDom::html_of(*root->children.at(7)),
      std::string(R"(<div><div class="m-4 p-2 text-xl border-b-2">Software Updates</div>)"
                  R"(<div class="m-4 p-2 text-l"><p><i>Ludora</i> current version is 1.0.0.</p>)"
                  R"(<p>Regular updates are released to add new content, features, and bug )"
                  R"(fixes.</p><p>Check the <a class="underline" href=")") +
          std::string(ludora::links::kInstallationInstructions) +
          R"(">installation instructions</a> to download the latest version.</p></div></div>)");
  // The fixture must have recorded no faults during rendering.
  EXPECT_TRUE(dom().faults().empty());
}

// Opening section 4 shows only its body, equal to the rendered markdown, and flips that toggle to
// `-`. Opening section 0 leaves section 4 open, so each section folds on its own. Closing section
// 4 leaves section 0's body as the only one. `revisit()` must fold all six again.
TEST_F(HelpTest, EachSectionOpensOnItsOwnAndAllStartFoldedAtEveryVisit) {
  mount(Help);
  EXPECT_TRUE(bodies().empty());
  ASSERT_TRUE(dom().click(toggles().at(4)));
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_EQ(cls(bodies()[0]), kBody);
  EXPECT_EQ(bodies()[0]->inner_html,
            ludora::utils::markdown_to_html(manual_sections()[4].markdown));
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"+", "+", "+", "+", "-", "+"}));

  ASSERT_TRUE(dom().click(toggles().at(0)));
  EXPECT_EQ(bodies().size(), 2u);
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>{"-", "+", "+", "+", "-", "+"}));
  ASSERT_TRUE(dom().click(toggles().at(4)));
  ASSERT_EQ(bodies().size(), 1u);
  EXPECT_EQ(bodies()[0]->inner_html,
            ludora::utils::markdown_to_html(manual_sections()[0].markdown));

  revisit();
  EXPECT_TRUE(bodies().empty());
  EXPECT_EQ(texts_of(toggles()), (std::vector<std::string>(6, "+")));
  EXPECT_TRUE(dom().faults().empty());
}

}  // namespace
