// Display helpers: Markdown, instructions, score labels, display names and course order.
#include "ludora/utils.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ludora/components/instructions.hpp"

namespace {

using ludora::utils::course_display_name;
using ludora::utils::course_id_less;
using ludora::utils::lesson_display_name;
using ludora::utils::score_label;
using vantu::InternedString;

// Raw HTML, inline or as a block, passes through unescaped, and a block's inside is not read as
// Markdown, so *raw* stays literal; text characters such as <, & and " are escaped; each block
// ends with a newline and empty input gives empty output.
TEST(MarkdownToHtml, RendersAsTheReferenceRendererDoes) {
  // Expected texts are what `cmark --unsafe` prints for each input.
  struct Case {
    std::string markdown;
    std::string html;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Hello *world*", "<p>Hello <em>world</em></p>\n"},
      {"<span class=\"x\">a</span> b", "<p><span class=\"x\">a</span> b</p>\n"},
      {"<div>\n*raw*\n</div>", "<div>\n*raw*\n</div>\n"},
      {"a < b & c", "<p>a &lt; b &amp; c</p>\n"},
      {"## Title\n\ntext", "<h2>Title</h2>\n<p>text</p>\n"},
      {"- one\n- two", "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n"},
      // No extensions: tables, strikethrough and smart punctuation stay plain text.
      {"| a | b |\n|---|---|\n| 1 | 2 |", "<p>| a | b |\n|---|---|\n| 1 | 2 |</p>\n"},
      {"~~gone~~ \"quoted\" -- dash", "<p>~~gone~~ &quot;quoted&quot; -- dash</p>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ludora::utils::markdown_to_html(c.markdown), c.html) << c.markdown;
  }
}

// With one text empty the other comes back unchanged, with no heading; with both, each gets an h2
// heading and a "---" rule between them, all separated by blank lines.
TEST(JoinInstructions, HeadingsOnlyWhenBothTextsArePresent) {
  using ludora::utils::join_instructions;
  EXPECT_EQ(join_instructions("", ""), "");
  EXPECT_EQ(join_instructions("", "Read *slowly*."), "Read *slowly*.");
  EXPECT_EQ(join_instructions("Point at each word.", ""), "Point at each word.");
  EXPECT_EQ(
      join_instructions("Course text", "Lesson text"),
      "## Course Instructions\n\nCourse text\n\n---\n\n## Lesson Instructions\n\nLesson text");
}

// Only inlined assets, plain or interned, give their text; a Markdown file asset gives an empty
// string.
TEST(InstructionsText, InlinedTextsOnly) {
  using ludora::components::instructions::instructions_text;
  using namespace vantu::data;
  EXPECT_EQ(instructions_text(InlinedAsset{"Say each sound."}), "Say each sound.");
  EXPECT_EQ(instructions_text(InlinedUniqueAsset{InternedString("Blend the sounds.")}),
            "Blend the sounds.");
  EXPECT_EQ(instructions_text(MarkdownAsset{"instructions.md"}), "");
}

// Marked wins over any score; otherwise exactly zero, -0 included since it compares equal to 0, is
// Not started; then at least 4.5 Mastered, 3.7 Good, 3.0 Ok, 2.0 Bad, and everything lower,
// negatives too, Very bad.
TEST(ScoreLabel, ThresholdsAndColumns) {
  struct Case {
    bool marked;
    float score;
    std::string label;
  };
  // NaN fails every comparison, so it falls past each threshold to the last band.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {true, 0.0f, "🔵🔒 Marked as mastered"},
      {true, 1.0f, "🔵🔒 Marked as mastered"},
      {true, 5.0f, "🔵🔒 Marked as mastered"},
      {false, 0.0f, "⭐ Not started"},
      {false, -0.0f, "⭐ Not started"},
      {false, 5.0f, "🔵 Mastered"},
      {false, 4.5f, "🔵 Mastered"},
      {false, 4.49f, "🟢 Good"},
      {false, 3.7f, "🟢 Good"},
      {false, 3.69f, "🟡 Ok"},
      {false, 3.0f, "🟡 Ok"},
      {false, 2.99f, "🟠 Bad"},
      {false, 2.0f, "🟠 Bad"},
      {false, 1.99f, "🔴 Very bad"},
      {false, 0.5f, "🔴 Very bad"},
      {false, -1.0f, "🔴 Very bad"},
      {false, nan, "🔴 Very bad"},
  };
  for (const Case& c : cases) {
    // The first argument true asks for the emoji and the words.
    EXPECT_EQ(score_label(true, c.marked, c.score), c.label) << c.score;
    // The emoji-only label is the part before the single space.
    const std::string emoji = c.label.substr(0, c.label.find(' '));
    EXPECT_EQ(score_label(false, c.marked, c.score), emoji) << c.score;
    EXPECT_EQ(emoji.find(' '), std::string::npos);
  }
  // 3.7 is the float nearest to 3.7, not the double.
  EXPECT_EQ(score_label(true, false, std::nextafter(3.7f, 0.0f)), "🟡 Ok");
}

// Words break at "_", "-" and spaces, runs of them collapsing; at a lower-to-upper change; before
// the last capital of a capital run followed by lower case (ABCBook gives ABC and Book); and at a
// capital after a digit (a1B gives A1 and B). Digits stay with the word before them, each word is
// capitalised with the rest lower-cased, and separators alone give "".
TEST(TitleCase, CutsAtSeparatorsAndCaseChanges) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"words", "Words"},
      {"the_little_house", "The Little House"},
      {"ABCBook", "Abc Book"},
      {"a1B", "A1 B"},
      {"camelCaseName", "Camel Case Name"},
      {"HTTPServer", "Http Server"},
      {"fox--and  the-HEN", "Fox And The Hen"},
      {"level10b", "Level10b"},
      {"__", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ludora::utils::title_case(c.in), c.out) << c.in;
}

// Known tracks with a level show as "<Track> - Level <level>", texts adding the title-cased text
// name; the lesson name adds the fifth part as written, not title-cased, and drops any later
// parts. An id without that part is returned whole by lesson_display_name, and one without a level
// or with an unknown track is returned whole by both; every welcome_letter id, even
// welcome_letterhead, shows as "Welcome Letter".
TEST(DisplayNames, CourseAndLessonNames) {
  struct Case {
    std::string id, course, lesson;
  };
  const std::vector<Case> cases = {
      {"ludora::en::words::3", "Words - Level 3", "ludora::en::words::3"},
      {"ludora::en::words::3::short_a", "Words - Level 3", "Words - Level 3 - short_a"},
      {"ludora::en::sentences::12::questions::ex_1", "Sentences - Level 12",
       "Sentences - Level 12 - questions"},
      {"ludora::en::symbols::1::letter_a", "Symbols - Level 1", "Symbols - Level 1 - letter_a"},
      {"ludora::en::writing::2", "Writing - Level 2", "ludora::en::writing::2"},
      {"ludora::en::texts::the_fox::2", "Texts - The Fox - Level 2",
       "ludora::en::texts::the_fox::2"},
      {"ludora::en::texts::ABCBook::1::page_1", "Texts - Abc Book - Level 1",
       "Texts - Abc Book - Level 1 - page_1"},
      {"ludora::en::texts::the_fox", "ludora::en::texts::the_fox", "ludora::en::texts::the_fox"},
      {"ludora::en::welcome_letter", "Welcome Letter", "Welcome Letter"},
      {"ludora::en::welcome_letter::1::ex", "Welcome Letter", "Welcome Letter"},
      {"ludora::en::welcome_letterhead", "Welcome Letter", "Welcome Letter"},
      {"ludora::en::music::1::a", "ludora::en::music::1::a", "ludora::en::music::1::a"},
      {"ludora::en::words", "ludora::en::words", "ludora::en::words"},
      {"a::b", "a::b", "a::b"},
      {"", "", ""},
      // Empty parts are parts.
      {"ludora::en::words::::x", "Words - Level ", "Words - Level  - x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(course_display_name(InternedString(c.id)), c.course) << c.id;
    EXPECT_EQ(lesson_display_name(InternedString(c.id)), c.lesson) << c.id;
  }
}

// Interns the ids, sorts them with course_id_less and turns them back into strings; stable_sort
// keeps equal ids in input order.
std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::vector<InternedString> interned;
  for (const std::string& id : ids) interned.emplace_back(id);
  std::stable_sort(interned.begin(), interned.end(), course_id_less);
  std::vector<std::string> out;
  for (InternedString id : interned) out.push_back(id.to_string());
  return out;
}

// course_id_less compares track place first, then for texts the text name, then the numeric level,
// then the whole id as text; words::9 comes before words::10 because 9 < 10, although "10" sorts
// before "9" as text.
TEST(CourseOrder, TrackThenTextNameThenLevelThenText) {
  EXPECT_EQ(sorted({"ludora::en::words::10", "ludora::en::symbols::2", "ludora::en::words::9"}),
            (std::vector<std::string>{"ludora::en::symbols::2", "ludora::en::words::9",
                                      "ludora::en::words::10"}));
  // "x" has an empty track, so place 5 like music, and no level, so 0; level 0 beats music's 1,
  // putting "x" before music.
  EXPECT_EQ(
      sorted({"ludora::en::writing::1", "ludora::en::music::1", "ludora::en::texts::b::1",
              "ludora::en::sentences::1", "ludora::en::words::1", "ludora::en::symbols::1", "x"}),
      (std::vector<std::string>{"ludora::en::symbols::1", "ludora::en::words::1",
                                "ludora::en::sentences::1", "ludora::en::texts::b::1",
                                "ludora::en::writing::1", "x", "ludora::en::music::1"}));
  // Texts: grouped by the text's name (a prefix first), then by level.
  EXPECT_EQ(
      sorted({"ludora::en::texts::fox::10", "ludora::en::texts::foxes::1",
              "ludora::en::texts::fox::2", "ludora::en::texts::ant::3"}),
      (std::vector<std::string>{"ludora::en::texts::ant::3", "ludora::en::texts::fox::2",
                                "ludora::en::texts::fox::10", "ludora::en::texts::foxes::1"}));
  // Same level: the whole text decides, a prefix first.
  EXPECT_EQ(sorted({"ludora::en::words::3::b", "ludora::en::words::3", "ludora::en::words::3::a"}),
            (std::vector<std::string>{"ludora::en::words::3", "ludora::en::words::3::a",
                                      "ludora::en::words::3::b"}));
  // Unknown tracks share one place after the known ones, ordered by level, then text.
  EXPECT_EQ(sorted({"z::z::music::2", "a::a::art::3", "m::m::music::1"}),
            (std::vector<std::string>{"m::m::music::1", "z::z::music::2", "a::a::art::3"}));
}

// A level that level_value cannot read counts as 0 and sorts before level 1; "+3" does read, as 3,
// so it falls between 2 and 4.
TEST(CourseOrder, LevelsThatAreNotNumbersCountAsZero) {
  auto level_zero = [](const std::string& level) {
    // Sorts with level 0: before level 1, and among level 0 by the text.
    return sorted({"ludora::en::words::1", "ludora::en::words::" + level}).front() ==
           "ludora::en::words::" + level;
  };
  // Each literal is copied into a std::string to build the id.
  for (const std::string level :
       {"a", "-1", "-0", "", "1x", "4294967296", "99999999999999999999", "+", " 1"}) {
    EXPECT_TRUE(level_zero(level)) << level;
  }
  EXPECT_EQ(sorted({"ludora::en::words::+3", "ludora::en::words::2", "ludora::en::words::4"}),
            (std::vector<std::string>{"ludora::en::words::2", "ludora::en::words::+3",
                                      "ludora::en::words::4"}));
  // Neighbours at the top of the 32-bit range still compare by value.
  EXPECT_EQ(
      sorted({"ludora::en::words::4294967295", "ludora::en::words::4294967294"}),
      (std::vector<std::string>{"ludora::en::words::4294967294", "ludora::en::words::4294967295"}));
  const InternedString missing("ludora::en::words"), zero("ludora::en::words::0");
  EXPECT_TRUE(course_id_less(missing, zero));  // both level 0; a prefix is smaller
  // Irreflexive, as std::stable_sort needs of its comparator.
  EXPECT_FALSE(course_id_less(zero, zero));
}

}  // namespace
