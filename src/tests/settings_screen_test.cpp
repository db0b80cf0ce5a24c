/*
 * Checks the Settings screen: three checkboxes toggle the accessibility flags held in the context,
 * and with a library open each click rewrites the settings file at once, showing an error if the
 * write fails while keeping the flag in memory. The mastered list shows the engine's blacklist
 * sorted by identifier bytes, with display names, and each Remove button takes an entry out of
 * both list and store. open_library must run before mount for the file and blacklist to take part.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ludora/components/mastered_list.hpp"
#include "ludora/settings.hpp"
#include "ludora/utils.hpp"
#include "ludora/views/settings.hpp"
#include "support/screen_fixture.hpp"
#include "ui/error.hpp"

namespace {

using ludora::views::settings::Settings;
using screen_test::Node;
using screen_test::read_file;
using vantu::InternedString;

// The checkbox and Remove button class strings are compared literally against the rendered HTML.
constexpr const char* kCheckbox =
    "ml-2 m-1 size-4 border border-amber-950 text-amber-900 hover:bg-amber-400 shadow-md/30";
constexpr const char* kRemove =
    "p-2 text-l bg-amber-600 text-amber-50 hover:bg-amber-900 shadow-md/30";

// A checked box carries checked="" and an unchecked one has no checked attribute at all.
std::string checkbox_row(const std::string& label, bool checked) {
  return R"(<div class="flex flex-row m-4 p-2 text-l">)" + label + R"(<input class=")" + kCheckbox +
         R"(" type="checkbox")" + (checked ? R"( checked="")" : "") + "></div>";
}

class SettingsScreenTest : public screen_test::ScreenTest {
 protected:
  // Index 0 is the larger font flag, 1 the dyslexia font and 2 the score labels, in render order.
  std::vector<const Node*> checkboxes() { return dom().by_tag("input"); }
  std::filesystem::path settings_file() { return ludora::settings::settings_path(folder_.path()); }
  // The names on the mastered list, in the order shown.
  std::vector<std::string> mastered_names() {
    std::vector<std::string> out;
    for (const Node* row : dom().by_class("mt-2"))
      out.push_back(ui::TestDom::text_of(*row->children.at(0)));
    return out;
  }
};

TEST_F(SettingsScreenTest, WithoutALibraryTheFlagsToggleInMemoryAndNothingIsWritten) {
  mount(Settings);
  EXPECT_EQ(
      html(),
      R"(<div class="flex flex-col items-left text-l m-5 p-2">)"
      R"(<div><div class="m-4 p-2 text-xl border-b-2">Accessibility</div>)" +
          checkbox_row("Larger font size for examples", false) +
          checkbox_row("Dyslexia-friendly font for examples", false) +
          checkbox_row("Show score labels (useful to colorblind users)", false) +
          R"(</div><div><div class="m-4 p-2 text-xl border-b-2">Mastered courses and lessons</div>)"
          R"(<div class="m-4 p-2 text-l"><div class="flex flex-row items-left text-l mt-2 mb-2">)"
          R"(<div class="text-l">No mastered lessons or courses</div></div></div></div></div>)");

  // Only use_dyslexia_font changes and the other flags keep their false defaults; the empty folder
  // proves no file was written without a library.
  ASSERT_TRUE(dom().click(checkboxes().at(1)));
  EXPECT_EQ(host_.ctx.settings.peek(), (ludora::settings::Settings{.use_dyslexia_font = true}));
  EXPECT_TRUE(checkboxes().at(1)->attr("checked").has_value());
  EXPECT_FALSE(checkboxes().at(0)->attr("checked").has_value());
  EXPECT_TRUE(dom().by_class(ui::kErrorClass).empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(SettingsScreenTest, EveryClickRewritesTheSettingsFileAtOnce) {
  open_library();
  mount(Settings);
  struct Step {
    std::size_t box;
    const char* file;
  };
  // Each write holds all three flags in a fixed key order, so one click changes exactly one value
  // in the file.
  const Step steps[] = {
      {0, R"({"use_larger_font":true,"use_dyslexia_font":false,"show_score_labels":false})"},
      {1, R"({"use_larger_font":true,"use_dyslexia_font":true,"show_score_labels":false})"},
      {2, R"({"use_larger_font":true,"use_dyslexia_font":true,"show_score_labels":true})"},
      {0, R"({"use_larger_font":false,"use_dyslexia_font":true,"show_score_labels":true})"},
      {1, R"({"use_larger_font":false,"use_dyslexia_font":false,"show_score_labels":true})"},
      {2, R"({"use_larger_font":false,"use_dyslexia_font":false,"show_score_labels":false})"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(dom().click(checkboxes().at(step.box)));
    EXPECT_EQ(read_file(settings_file()), step.file) << "after a click on box " << step.box;
    const auto& s = host_.ctx.settings.peek();
    // After each click the boxes must mirror the flags in memory, one by one.
    const bool flags[] = {s.use_larger_font, s.use_dyslexia_font, s.show_score_labels};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(checkboxes().at(i)->attr("checked").has_value(), flags[i]) << "box " << i;
    }
  }
  EXPECT_TRUE(dom().by_class(ui::kErrorClass).empty());
  EXPECT_TRUE(dom().faults().empty());
}

TEST_F(SettingsScreenTest, AFailedSaveIsShownAndTheNextSaveWritesTheFlagKeptInMemory) {
  open_library();
  mount(Settings);
  // A folder where the file should be: the rename over it fails.
  std::filesystem::remove(settings_file());
  // The directory stands where the settings file is renamed to, so the save fails.
  std::filesystem::create_directory(settings_file());
  ASSERT_TRUE(dom().click(checkboxes().at(0)));
  EXPECT_EQ(dom().by_class(ui::kErrorClass).size(), 1u);
  // The failed save still leaves the flag set in memory and its box checked.
  EXPECT_TRUE(host_.ctx.settings.peek().use_larger_font);
  EXPECT_TRUE(checkboxes().at(0)->attr("checked").has_value());

  // With the directory gone, the next save writes both the earlier flag and the new one.
  std::filesystem::remove(settings_file());
  ASSERT_TRUE(dom().click(checkboxes().at(2)));
  EXPECT_EQ(read_file(settings_file()),
            R"({"use_larger_font":true,"use_dyslexia_font":false,"show_score_labels":true})");
}

TEST_F(SettingsScreenTest, TheMasteredListIsInTheByteOrderOfTheIdentifiers) {
  open_library();
  {
    auto vantu = engine().write();
    // "a_unit" sorts before "ludora::..." by identifier, after "Words - Level 3" by name.
    for (const char* unit : {"ludora::en::words::3", "a_unit", "ludora::en::symbols::2::sounds"}) {
      ASSERT_TRUE(vantu->add_to_blacklist(InternedString(unit)));
    }
  }
  mount(Settings);
  EXPECT_EQ(mastered_names(),
            (std::vector<std::string>{"a_unit", "Symbols - Level 2 - sounds", "Words - Level 3"}));
  for (const Node* button : dom().by_text("Remove")) EXPECT_EQ(cls(button), kRemove);
  EXPECT_TRUE(dom().faults().empty());
}

TEST_F(SettingsScreenTest, MasteredOnThePracticeScreenListedByDisplayNameAndRemovedAgain) {
  open_library();
  // Mastering the current course and moving on makes the next exercise come from a different
  // course, whose lesson is then mastered.
  const auto course = host_.ctx.current.peek().course_id;
  ASSERT_TRUE(host_.ctx.master_current_course());
  ASSERT_TRUE(host_.ctx.next_exercise(false));
  // The exercise shown next is of a course that depended on the first; master its lesson.
  const auto lesson = host_.ctx.current.peek().lesson_id;
  ASSERT_NE(host_.ctx.current.peek().course_id, course);
  ASSERT_TRUE(host_.ctx.master_current_lesson());
  (void)host_.ctx.next_exercise(false);

  mount(Settings);
  std::vector<std::string> expected{ludora::utils::lesson_display_name(lesson),
                                    ludora::utils::course_display_name(course)};
  // The list follows the identifiers' byte order, not the display names, so the expected pair is
  // swapped when the course id sorts first.
  if (course.str() < lesson.str()) std::swap(expected[0], expected[1]);
  EXPECT_EQ(mastered_names(), expected);

  // Remove the lesson: it leaves the list and the store, and a fresh exercise is drawn.
  const auto lesson_row = dom().by_text(ludora::utils::lesson_display_name(lesson));
  ASSERT_EQ(lesson_row.size(), 1u);
  // The row holding the name has its Remove button as child 2.
  const Node* remove = lesson_row[0]->parent->children.at(2);
  // The current exercise is cleared so that a non-empty id after the click proves a new exercise
  // was drawn.
  host_.ctx.current.set({});
  ASSERT_TRUE(dom().click(remove));
  EXPECT_EQ(mastered_names(),
            (std::vector<std::string>{ludora::utils::course_display_name(course)}));
  EXPECT_FALSE(engine().read()->blacklisted(lesson));
  EXPECT_TRUE(engine().read()->blacklisted(course));
  EXPECT_FALSE(host_.ctx.current.peek().exercise_id.str().empty());

  // Only the course's Remove button is left.
  ASSERT_TRUE(dom().click(only_text("Remove")));
  EXPECT_EQ(mastered_names(), (std::vector<std::string>{"No mastered lessons or courses"}));
  // The exercise drawn anew is not on this screen: the list stays where the tutor scrolled it.
  EXPECT_EQ(dom().scrolls_to_top(), 0u);
  // Removing both entries empties the stored blacklist as well as the shown list.
  auto entries = engine().read()->get_blacklist_entries();
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
  EXPECT_TRUE(dom().by_class(ui::kErrorClass).empty());
}

}  // namespace
