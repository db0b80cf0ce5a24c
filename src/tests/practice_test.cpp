#include "ludora/views/practice.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ludora/components/exercise.hpp"
#include "ludora/components/exercise_example.hpp"
#include "ludora/components/instructions.hpp"
#include "ludora/components/intervention_warning.hpp"
#include "ludora/components/lesson_step.hpp"
#include "ludora/utils.hpp"
#include "support/practice_fixture.hpp"
#include "ui/error.hpp"

namespace ludora {
namespace {

using components::exercise_example::example_font_class;
using components::exercise_example::example_size_class;
using components::intervention_warning::intervention_level;
namespace lesson_step = components::lesson_step;
using testing::PracticeTest;
using testing::Provide;
using vantu::InternedString;

constexpr const char* kWordExercise = "ludora::en::words::1::cvc::reading";
constexpr const char* kSentenceExercise = "ludora::en::sentences::1::sentences::reading";
constexpr const char* kSymbolExercise = "ludora::en::symbols::3::sounds::reading";

ui::Element Exercise() { return ui::component(components::exercise::Exercise); }
ui::Element Instructions() { return ui::component(components::instructions::Instructions); }
ui::Element FirstExample() {
  return ui::component(components::exercise_example::ExerciseExample,
                       components::exercise_example::ExerciseExampleProps{0});
}
ui::Element SecondExample() {
  return ui::component(components::exercise_example::ExerciseExample,
                       components::exercise_example::ExerciseExampleProps{1});
}

std::string bytes(std::size_t n) { return std::string(n, 'a'); }

// The class of the revealed example's content (the div holding its HTML), or none.
std::optional<std::string> content_class(const ui::TestDom& dom) {
  for (const auto* div : dom.by_tag("div")) {
    if (div->inner_html) return div->attr("class");
  }
  return std::nullopt;
}

TEST(ExampleClasses, SizeBandsMoveUpWithTheLargerFont) {
  struct Case {
    bool valid;
    std::size_t length;
    const char* normal;
    const char* larger;
  };
  const std::vector<Case> cases = {
      {true, 0, "prose prose-xl", "prose prose-2xl"},
      {true, 99, "prose prose-xl", "prose prose-2xl"},
      {true, 100, "prose prose-lg", "prose prose-xl"},
      {true, 199, "prose prose-lg", "prose prose-xl"},
      {true, 200, "prose prose-base max-w-5xl", "prose prose-lg max-w-5xl"},
      {false, 10, "prose prose-lg max-w-5xl", "prose prose-lg max-w-5xl"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(example_size_class(c.valid, c.length, false), c.normal) << c.length;
    EXPECT_EQ(example_size_class(c.valid, c.length, true), c.larger) << c.length;
  }
  EXPECT_EQ(example_font_class(false), "font-[Spectral]");
  EXPECT_EQ(example_font_class(true), "font-[OpenDyslexic] tracking-wider");
}

TEST_F(PracticeTest, ARevealedExampleTakesItsClassesFromItsLengthAndTheSettings) {
  struct Case {
    std::size_t length;
    bool larger;
    bool dyslexia;
    const char* cls;
  };
  const std::vector<Case> cases = {
      {99, false, false, "prose prose-xl font-[Spectral]"},
      {99, true, false, "prose prose-2xl font-[Spectral]"},
      {99, false, true, "prose prose-xl font-[OpenDyslexic] tracking-wider"},
      {100, false, false, "prose prose-lg font-[Spectral]"},
      {100, true, true, "prose prose-xl font-[OpenDyslexic] tracking-wider"},
      {200, false, false, "prose prose-base max-w-5xl font-[Spectral]"},
      {200, true, false, "prose prose-lg max-w-5xl font-[Spectral]"},
      {200, false, true, "prose prose-base max-w-5xl font-[OpenDyslexic] tracking-wider"},
  };
  for (const auto& c : cases) {
    ctx.settings.set({.use_larger_font = c.larger, .use_dyslexia_font = c.dyslexia});
    show(kWordExercise, {bytes(c.length)});
    ui::TestApp app(Provide<FirstExample>);
    EXPECT_EQ(content_class(app.dom), std::nullopt);
    ASSERT_TRUE(app.click_text("Reveal example"));
    EXPECT_EQ(content_class(app.dom), c.cls) << c.length << c.larger << c.dyslexia;
  }
}

TEST_F(PracticeTest, TheExamplesClassesFollowTheSettingsWhileShown) {
  show(kWordExercise, {bytes(99)});
  ui::TestApp app(Provide<FirstExample>);
  ASSERT_TRUE(app.click_text("Reveal example"));
  EXPECT_EQ(content_class(app.dom), "prose prose-xl font-[Spectral]");
  ctx.settings.set({.use_larger_font = true, .use_dyslexia_font = true});
  EXPECT_EQ(content_class(app.dom), "prose prose-2xl font-[OpenDyslexic] tracking-wider");
  // The HTML is set as it stands, not escaped.
  ctx.current.write()->items[0].html = "<p><em>cat</em></p>";
  EXPECT_NE(app.html().find("<p><em>cat</em></p>"), std::string::npos) << app.html();
}

TEST_F(PracticeTest, AnExampleMarkedWhileHiddenKeepsItsMarkWhenRevealed) {
  show(kWordExercise, {"<p>cat</p>\n", "<p>dog</p>\n"});
  ui::TestApp app(Provide<FirstExample>);
  ASSERT_TRUE(app.click_text("✗"));
  EXPECT_TRUE(ctx.current.peek().items[0].correct);
  EXPECT_TRUE(ctx.current.peek().items[0].hidden);
  EXPECT_FALSE(ctx.current.peek().items[1].correct);
  ASSERT_TRUE(app.click_text("Reveal example"));
  EXPECT_FALSE(app.dom.by_text("✓").empty());
  EXPECT_FALSE(app.dom.by_text("cat").empty());
  EXPECT_TRUE(ctx.current.peek().items[0].correct);
  EXPECT_FALSE(ctx.current.peek().items[0].hidden);
  // The toggle goes back, and the reveal is for good.
  ASSERT_TRUE(app.click_text("✓"));
  EXPECT_FALSE(ctx.current.peek().items[0].correct);
  EXPECT_TRUE(app.dom.by_text("Reveal example").empty());
  EXPECT_TRUE(app.dom.faults().empty());
}

TEST_F(PracticeTest, TheMarkButtonsSwapTheirColours) {
  show(kWordExercise, {"<p>cat</p>\n"});
  ui::TestApp app(Provide<FirstExample>);
  const auto wrong = app.dom.by_text("✗");
  ASSERT_EQ(wrong.size(), 1u);
  EXPECT_EQ(wrong[0]->attr("class"),
            "ml-6 p-2 bg-amber-400 text-amber-900 hover:bg-amber-900 hover:text-amber-50 "
            "shadow-md/30");
  ASSERT_TRUE(app.click_text("✗"));
  const auto right = app.dom.by_text("✓");
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0]->attr("class"),
            "ml-6 p-2 bg-amber-900 text-amber-50 hover:bg-amber-400 hover:text-amber-900 "
            "shadow-md/30");
}

TEST_F(PracticeTest, AnIndexPastTheItemsIsAnInvalidExample) {
  show(kWordExercise, {"<p>cat</p>\n"});
  ui::TestApp app(Provide<SecondExample>);
  EXPECT_EQ(app.dom.by_text("Invalid example").size(), 1u);
  show(kWordExercise, {"<p>cat</p>\n", "<p>dog</p>\n"});
  EXPECT_TRUE(app.dom.by_text("Invalid example").empty());
  EXPECT_EQ(app.dom.by_text("Reveal example").size(), 1u);
}

TEST(InterventionLevel, ThresholdsOfTheTwoTiers) {
  struct Case {
    float score;
    std::size_t count;
    int level;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {3.0F, 3, 1}, {3.0F, 2, 0}, {3.01F, 3, 0}, {2.5F, 6, 2},  {2.51F, 6, 1},
      {2.5F, 5, 1}, {0.0F, 0, 0}, {0.0F, 2, 0},  {1.0F, 10, 2}, {nan, 10, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(intervention_level(c.score, c.count), c.level) << c.score << " " << c.count;
  }
}

class WarningTest : public PracticeTest {
 protected:
  void SetUp() override {
    PracticeTest::SetUp();
    open();
  }
  void score(const char* exercise, vantu::data::MasteryScore s, int times) {
    const auto& engine = *ctx.engine.peek();
    ASSERT_EQ(engine.read()->get_unit_type(InternedString(exercise)),
              vantu::data::UnitType::Exercise)
        << exercise;
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(engine.read()->score_exercise(InternedString(exercise), s, vantu::unix_now()));
    }
  }
  // The warning box's class in the exercise view, or "" when none is shown.
  std::string warning(const char* exercise) {
    show(exercise, {"<p>cat</p>\n"});
    ui::TestApp app(Provide<Exercise>);
    const auto boxes = app.dom.by_class("bg-red-600");
    const auto darker = app.dom.by_class("bg-red-700");
    if (boxes.empty() && darker.empty()) return "";
    EXPECT_EQ(boxes.size() + darker.size(), 1u);
    const auto* box = boxes.empty() ? darker[0] : boxes[0];
    EXPECT_EQ(ui::TestDom::text_of(*box->children.at(0)), "⚠️");
    return *box->attr("class");
  }
};

TEST_F(WarningTest, ThreeScoresAtThreeOnAWordExerciseAskForTierTwo) {
  score(kWordExercise, vantu::data::MasteryScore::Three, 3);
  EXPECT_EQ(ctx.unit_score_or_zero(InternedString(kWordExercise)), 3.0F);
  EXPECT_EQ(warning(kWordExercise),
            "flex flex-row bg-red-600 text-amber-100 text-l mx-20 my-6 p-4 shadow-md/30 "
            "max-w-[60lvw]");
  show(kWordExercise, {});
  ui::TestApp app(Provide<Exercise>);
  EXPECT_EQ(app.dom
                .by_text("If the student performs poorly on this exercise, consider providing "
                         "a Tier 2 intervention to detect and correct deficits in phonemic "
                         "awareness. See the manual for detailed instructions.")
                .size(),
            1u);
}

TEST_F(WarningTest, SixScoresAtMostTwoAndAHalfAskForTierThree) {
  score(kWordExercise, vantu::data::MasteryScore::Two, 6);
  EXPECT_LE(ctx.unit_score_or_zero(InternedString(kWordExercise)), 2.5F);
  EXPECT_EQ(warning(kWordExercise),
            "flex flex-row bg-red-700 text-amber-100 text-l mx-20 my-6 p-4 shadow-lg/30 "
            "max-w-[60lvw]");
  ui::TestApp app(Provide<Exercise>);
  EXPECT_EQ(app.dom
                .by_text("If the student performs poorly on this exercise, consider providing "
                         "a Tier 3 intervention to detect and correct deficits in phonemic "
                         "awareness and include additional multisensory support. See the "
                         "manual for detailed instructions.")
                .size(),
            1u);
}

TEST_F(WarningTest, NoWarningWithFewScoresOrOutsideTheWordsTrack) {
  EXPECT_EQ(warning(kWordExercise), "");  // no score yet
  score(kWordExercise, vantu::data::MasteryScore::One, 2);
  EXPECT_EQ(warning(kWordExercise), "");
  for (const char* other : {kSentenceExercise, kSymbolExercise}) {
    score(other, vantu::data::MasteryScore::One, 6);
    EXPECT_EQ(warning(other), "") << other;
  }
}

TEST_F(WarningTest, TheWarningFollowsTheExerciseOnScreen) {
  score(kWordExercise, vantu::data::MasteryScore::One, 6);
  show(kSentenceExercise, {});
  ui::TestApp app(Provide<Exercise>);
  EXPECT_TRUE(app.dom.by_class("bg-red-700").empty());
  show(kWordExercise, {});
  EXPECT_EQ(app.dom.by_class("bg-red-700").size(), 1u);
}

using InstructionsTest = WarningTest;

void show_lesson(context::AppContext& ctx, const char* course, const char* lesson) {
  context::CurrentExercise current;
  current.course_id = InternedString(course);
  current.lesson_id = InternedString(lesson);
  current.exercise_id = InternedString(std::string(lesson) + "::reading");
  ctx.current.set(std::move(current));
}

TEST_F(InstructionsTest, NoButtonWithoutInstructions) {
  // Every unit of the library has instructions; units it does not know have none.
  show_lesson(ctx, "ludora::en::nothing", "ludora::en::nothing::here");
  ui::TestApp app(Provide<Instructions>);
  EXPECT_TRUE(app.dom.by_text("Open Instructions").empty());
  EXPECT_TRUE(app.dom.by_class("basis-6").empty());
  ctx.current.set({});
  EXPECT_TRUE(app.dom.by_text("Open Instructions").empty());
  show_lesson(ctx, "ludora::en::words::1", "ludora::en::words::1::cvc");
  EXPECT_EQ(app.dom.by_text("Open Instructions").size(), 1u);
  EXPECT_EQ(app.dom.by_class("basis-6").size(), 1u);
}

TEST_F(InstructionsTest, TheModalShowsTheCoursesTextFirstAndCloses) {
  show_lesson(ctx, "ludora::en::welcome_letter", "ludora::en::welcome_letter::letter");
  ui::TestApp app(Provide<Instructions>);
  EXPECT_TRUE(app.dom.by_text("Instructions").empty());
  ASSERT_TRUE(app.click_text("Open Instructions"));
  ASSERT_EQ(app.dom.by_text("Instructions").size(), 1u);
  const auto prose = app.dom.by_class("prose");
  ASSERT_EQ(prose.size(), 1u);
  const std::string html = prose[0]->inner_html.value_or("");
  const auto course = html.find("<h2>Course Instructions</h2>");
  const auto course_text = html.find("Read this letter yourself");
  const auto lesson = html.find("<h2>Lesson Instructions</h2>");
  const auto lesson_text = html.find("Reveal the letter");
  ASSERT_NE(course, std::string::npos) << html;
  ASSERT_NE(lesson, std::string::npos) << html;
  EXPECT_LT(course, course_text);
  EXPECT_LT(course_text, lesson);
  EXPECT_LT(lesson, lesson_text);
  EXPECT_NE(lesson_text, std::string::npos);
  EXPECT_EQ(app.dom.by_class("inset-0").size(), 1u);
  ASSERT_TRUE(app.click_text("Close"));
  EXPECT_TRUE(app.dom.by_class("inset-0").empty());
  EXPECT_EQ(app.dom.by_text("Open Instructions").size(), 1u);
}

// The page makes all around a dialog of the core's inert; the focus goes into it and back.
TEST_F(InstructionsTest, TheModalHoldsTheFocusAndGivesItBackToItsButton) {
  show_lesson(ctx, "ludora::en::welcome_letter", "ludora::en::welcome_letter::letter");
  ui::TestApp app(Provide<Instructions>);
  const auto opener = app.dom.by_text("Open Instructions");
  ASSERT_EQ(opener.size(), 1u);
  ASSERT_TRUE(app.dom.click(opener[0]));
  const auto modal = app.dom.by_class("inset-0");
  ASSERT_EQ(modal.size(), 1u);
  EXPECT_EQ(modal[0]->attr("aria-modal"), "true");
  EXPECT_EQ(modal[0]->attr("role"), "dialog");
  EXPECT_EQ(app.dom.focused(), modal[0]);
  // Its name is its heading.
  const auto heading = app.dom.by_text("Instructions");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading[0]->attr("id"), modal[0]->attr("aria-labelledby"));
  ASSERT_TRUE(app.click_text("Close"));
  EXPECT_EQ(app.dom.focused(), app.dom.by_text("Open Instructions").at(0));
  EXPECT_TRUE(app.dom.faults().empty());
}

class ExerciseViewTest : public WarningTest {
 protected:
  // Marks every example of the exercise on screen right.
  static void mark_all(ui::TestApp& app) {
    while (!app.dom.by_text("✗").empty()) ASSERT_TRUE(app.dom.click(app.dom.by_text("✗")[0]));
  }
  std::string count_line(const ui::TestDom& dom) {
    for (const auto* div : dom.by_class("m-2")) {
      const std::string text = ui::TestDom::text_of(*div);
      if (text.rfind("Mastered ", 0) == 0) return text;
    }
    return "no count line";
  }
};

TEST_F(ExerciseViewTest, TheCountLineFollowsTheMarks) {
  show(kWordExercise, {"<p>a</p>\n", "<p>b</p>\n", "<p>c</p>\n"});
  {
    auto current = ctx.current.write();
    current->items[0].correct = true;
    current->items[2].correct = true;
  }
  ui::TestApp app(Provide<Exercise>);
  EXPECT_EQ(count_line(app.dom), "Mastered 2 of 3 examples");
  EXPECT_EQ(app.dom.by_text("Reveal example").size(), 3u);
  ASSERT_TRUE(app.click_text("✗"));
  EXPECT_EQ(count_line(app.dom), "Mastered 3 of 3 examples");
}

TEST_F(ExerciseViewTest, NoItemsShowNothingWhileTheBatchLastsThenNoLessonsAvailable) {
  ctx.batch.set({vantu::data::ExerciseManifest{}});
  show(kWordExercise, {});
  ui::TestApp app(Provide<Exercise>);
  EXPECT_TRUE(app.dom.by_text("No lessons available").empty());
  EXPECT_EQ(count_line(app.dom), "Mastered 0 of 0 examples");
  ctx.batch.set({});
  EXPECT_EQ(app.dom.by_text("No lessons available").size(), 1u);
  EXPECT_EQ(count_line(app.dom), "Mastered 0 of 0 examples");
}

TEST_F(ExerciseViewTest, TitleTypeAndScoreOfTheExerciseOnScreen) {
  score(kWordExercise, vantu::data::MasteryScore::Five, 1);
  show(kWordExercise, {"<p>a</p>\n"});
  ui::TestApp app(Provide<Exercise>);
  EXPECT_EQ(app.dom.by_text("Words - Level 1 - cvc").size(), 1u);
  bool typed = false;
  for (const auto* div : app.dom.by_tag("div")) {
    typed = typed || div->inner_html == "Lesson type: <b> Reading </b>";
  }
  EXPECT_TRUE(typed);
  EXPECT_EQ(app.dom.by_text("Lesson score: 🔵").size(), 1u);
  ctx.settings.set({.show_score_labels = true});
  EXPECT_EQ(app.dom.by_text("Lesson score: 🔵 Mastered").size(), 1u);
  {
    auto current = ctx.current.write();
    current->exercise_id = InternedString("ludora::en::words::1::cvc::dictation");
    current->lesson_type = context::LiteracyLessonType::Dictation;
  }
  EXPECT_EQ(app.dom.by_text("Lesson score: ⭐ Not started").size(), 1u);
  bool dictation = false;
  for (const auto* div : app.dom.by_tag("div")) {
    dictation = dictation || div->inner_html == "Lesson type: <b> Dictation </b>";
  }
  EXPECT_TRUE(dictation);
}

TEST_F(ExerciseViewTest, AScoreWrittenBehindTheScreensBackIsShownAtTheNextEngineWrite) {
  struct Case {
    const char* exercise;
    const char* write;  // the next write the screen is told of
    std::function<void()> next_write;
  };
  const std::vector<Case> cases = {
      {kWordExercise, "a unit taken off the mastered list",
       [&] { ASSERT_TRUE(ctx.remove_from_mastered(InternedString("ludora::en::sentences::1"))); }},
      {"ludora::en::words::3::cvc::reading", "the signal alone",
       [&] { ctx.engine_writes.set(ctx.engine_writes.peek() + 1); }},
  };
  ctx.settings.set({.show_score_labels = true});
  for (const Case& c : cases) {
    show(c.exercise, {"<p>cat</p>\n"});
    ui::TestApp app(Provide<Exercise>);
    EXPECT_EQ(app.dom.by_text("Lesson score: ⭐ Not started").size(), 1u) << c.write;
    EXPECT_TRUE(app.dom.by_class("bg-red-600").empty()) << c.write;
    const context::CurrentExercise shown = ctx.current.peek();
    const std::uint64_t shown_count = ctx.exercises_shown.peek();
    // Straight through the engine: the screen is not told, and shows what it read.
    score(c.exercise, vantu::data::MasteryScore::Three, 3);
    EXPECT_EQ(app.dom.by_text("Lesson score: ⭐ Not started").size(), 1u) << c.write;

    c.next_write();
    EXPECT_EQ(app.dom.by_text("Lesson score: 🟡 Ok").size(), 1u) << c.write << app.html();
    EXPECT_EQ(app.dom.by_class("bg-red-600").size(), 1u) << c.write;
    EXPECT_EQ(ctx.current.peek(), shown) << c.write;
    EXPECT_EQ(ctx.exercises_shown.peek(), shown_count) << c.write;
  }
}

TEST_F(ExerciseViewTest, NextLessonScoresTheMarksAndShowsTheNextExercise) {
  ui::TestApp app(Provide<Exercise>);
  const auto first = ctx.current.peek();
  ASSERT_FALSE(first.items.empty());
  mark_all(app);
  ASSERT_TRUE(app.click_text("Next lesson"));
  const auto trials = ctx.engine.peek()->read()->get_scores(first.exercise_id, 10);
  ASSERT_TRUE(trials.has_value());
  ASSERT_EQ(trials->size(), 1u);
  EXPECT_EQ((*trials)[0].score, 5.0F);
  // A freshly prepared exercise: every item hidden and unmarked.
  const auto& next = ctx.current.peek();
  ASSERT_FALSE(next.items.empty());
  EXPECT_EQ(app.dom.by_text("Reveal example").size(), next.items.size());
  EXPECT_TRUE(app.dom.by_text("✓").empty());
}

TEST_F(ExerciseViewTest, SkipAndMasterMoveOnWithoutAScore) {
  ui::TestApp app(Provide<Exercise>);
  // Past the welcome letter first, which opens the rest of the library.
  mark_all(app);
  ASSERT_TRUE(app.click_text("Next lesson"));
  struct Step {
    const char* button;
    bool marks_lesson;
    bool marks_course;
  };
  // The course before the lesson: a course whose one lesson is mastered holds back the ones
  // after it.
  for (const Step step : {Step{"Skip lesson", false, false}, Step{"Master course", false, true},
                          Step{"Master lesson", true, false}}) {
    const auto shown = ctx.current.peek();
    ASSERT_FALSE(shown.items.empty()) << step.button;
    const auto trials = [&] {
      const auto scores = ctx.engine.peek()->read()->get_scores(shown.exercise_id, 10);
      return scores ? scores->size() : 99;
    };
    const std::size_t before = trials();
    ASSERT_TRUE(app.dom.click(app.dom.by_text("✗").at(0)));
    ASSERT_TRUE(app.click_text(step.button));
    const auto& engine = *ctx.engine.peek();
    EXPECT_EQ(trials(), before) << step.button;
    EXPECT_EQ(engine.read()->blacklisted(shown.lesson_id), step.marks_lesson) << step.button;
    EXPECT_EQ(engine.read()->blacklisted(shown.course_id), step.marks_course) << step.button;
    const auto& next = ctx.current.peek();
    EXPECT_NE(next.exercise_id, shown.exercise_id) << step.button;
    EXPECT_EQ(app.dom.by_text("Reveal example").size(), next.items.size()) << step.button;
  }
}

TEST_F(ExerciseViewTest, EveryNewExerciseStartsAtTheTopOfThePageWithItsTitleFocused) {
  ui::TestApp app(Provide<Exercise>);
  EXPECT_EQ(app.dom.scrolls_to_top(), 1u);  // the view's first exercise
  const auto* title = app.dom.focused();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->tag, "i");
  // Revealing and marking leave the page where the tutor scrolled it, and the focus.
  ASSERT_TRUE(app.click_text("Reveal example"));
  mark_all(app);
  EXPECT_EQ(app.dom.scrolls_to_top(), 1u);
  EXPECT_EQ(app.dom.focused(), title);
  std::size_t scrolls = 1;
  // Past the welcome letter first, then each button; the course before the lesson, as above.
  for (const char* button :
       {"Next lesson", "Skip lesson", "Master course", "Master lesson", "Next lesson"}) {
    const auto shown = ctx.exercises_shown.peek();
    ASSERT_TRUE(app.click_text(button));
    ASSERT_GT(ctx.exercises_shown.peek(), shown) << button;
    EXPECT_EQ(app.dom.scrolls_to_top(), ++scrolls) << button;
    const auto& batch = app.dom.last_batch();
    ASSERT_GE(batch.size(), 2u) << button;
    EXPECT_EQ(batch[batch.size() - 2].op, ui::Mutation::Op::ScrollToTop) << button;
    // The new exercise's title has the focus, not the button that stands where it was.
    ASSERT_NE(app.dom.focused(), nullptr) << button;
    EXPECT_EQ(app.dom.focused()->tag, "i") << button;
    EXPECT_EQ(app.dom.focused()->attr("tabindex"), "-1") << button;
    EXPECT_EQ(ui::TestDom::text_of(*app.dom.focused()),
              utils::lesson_display_name(ctx.current.peek().exercise_id))
        << button;
  }
  EXPECT_TRUE(app.dom.faults().empty());
  // The same exercise shown again is a new one too (the welcome letter can come twice).
  ctx.show_exercise(ctx.current.peek());
  EXPECT_EQ(app.dom.scrolls_to_top(), ++scrolls);
}

// Another program's connection to one store of the library folder, holding what `hold` took
// there until released.
class OtherProgram {
 public:
  OtherProgram(const std::filesystem::path& store, const char* hold, const char* release)
      : release_(release) {
    EXPECT_EQ(sqlite3_open_v2(store.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK)
        << store;
    exec(hold);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  ~OtherProgram() {
    release();
    sqlite3_close(db_);
  }
  void release() {
    if (release_ != nullptr) exec(std::exchange(release_, nullptr));
  }

 private:
  void exec(const char* sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message != nullptr ? message : "");
    sqlite3_free(message);
  }
  sqlite3* db_ = nullptr;
  const char* release_;
};

// A write lock, as a sync tool or a second copy of the program holds it: the engine's write
// waits out its busy timeout (5 s) and fails.
constexpr const char* kLock = "BEGIN IMMEDIATE";
constexpr const char* kUnlock = "ROLLBACK";

// One lesson button pressed while a store of the folder cannot do what the press needs.
struct FailedStep {
  const char* button;
  const char* store;  // in .vantu
  const char* hold;
  const char* release;
  std::string_view lead;  // what the tutor reads first
  const char* message;    // part of the engine's message, shown after it
};

void PrintTo(const FailedStep& step, std::ostream* out) {
  *out << step.button << " " << step.store;
}

class FailedStepTest : public ExerciseViewTest, public ::testing::WithParamInterface<FailedStep> {};

TEST_P(FailedStepTest, IsShownAndTheExerciseStaysUntilTheStoreIsBack) {
  const FailedStep& step = GetParam();
  ui::TestApp app(Provide<Exercise>);
  // Past the welcome letter, so the rest of the library is open to every button.
  mark_all(app);
  ASSERT_TRUE(app.click_text("Next lesson"));
  for (int i = 0; i < 10 && ctx.current.peek().items.empty(); ++i) {
    ASSERT_TRUE(app.click_text("Skip lesson"));
  }
  ASSERT_TRUE(app.dom.click(app.dom.by_text("Reveal example").at(0)));
  ASSERT_TRUE(app.dom.click(app.dom.by_text("✗").at(0)));
  const context::CurrentExercise shown = ctx.current.peek();
  const std::uint64_t shown_count = ctx.exercises_shown.peek();
  const auto& engine = *ctx.engine.peek();
  const std::size_t trials = ctx.recent_score_count(shown.exercise_id);

  OtherProgram other(folder() / ".vantu" / step.store, step.hold, step.release);
  ASSERT_TRUE(app.click_text(step.button));
  const auto errors = testing::texts_of_class(app.dom, ui::kErrorMessageClass);
  ASSERT_EQ(errors.size(), 1u) << app.html();
  EXPECT_TRUE(errors[0].starts_with(step.lead)) << errors[0];
  EXPECT_NE(errors[0].find(step.message), std::string::npos) << errors[0];
  // Nothing moved on: the same exercise with the tutor's marks, nothing mastered or scored.
  EXPECT_EQ(ctx.current.peek(), shown);
  EXPECT_EQ(ctx.exercises_shown.peek(), shown_count);
  EXPECT_EQ(app.dom.by_text(utils::lesson_display_name(shown.exercise_id)).size(), 1u);
  EXPECT_EQ(count_line(app.dom),
            "Mastered 1 of " + std::to_string(shown.items.size()) + " examples");
  EXPECT_FALSE(engine.read()->blacklisted(shown.lesson_id));
  EXPECT_FALSE(engine.read()->blacklisted(shown.course_id));
  EXPECT_EQ(ctx.recent_score_count(shown.exercise_id), trials);

  // With the store back and the message dismissed, the same press moves on.
  other.release();
  ASSERT_TRUE(app.click_text(ui::kErrorDismissText));
  EXPECT_TRUE(app.dom.by_class(ui::kErrorClass).empty());
  ASSERT_TRUE(app.click_text(step.button));
  EXPECT_TRUE(app.dom.by_class(ui::kErrorClass).empty()) << app.html();
  EXPECT_GT(ctx.exercises_shown.peek(), shown_count);
  EXPECT_FALSE(ctx.current.peek().items.empty());
}

INSTANTIATE_TEST_SUITE_P(
    LessonButtons, FailedStepTest,
    ::testing::Values(FailedStep{"Master lesson", "blacklist.db", kLock, kUnlock,
                                 lesson_step::kLessonNotMastered, "cannot add unit ludora::en::"},
                      // A damaged store, which fails at once.
                      FailedStep{"Master course", "blacklist.db",
                                 "ALTER TABLE blacklist RENAME TO lost",
                                 "ALTER TABLE lost RENAME TO blacklist",
                                 lesson_step::kCourseNotMastered, "no such table: blacklist"},
                      FailedStep{"Next lesson", "practice_stats.db", kLock, kUnlock,
                                 lesson_step::kNotScored, "cannot score exercise: "}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.button; *c != 0; ++c) {
        if (*c != ' ') name += *c;
      }
      return name;
    });

TEST_F(ExerciseViewTest, NoExerciseLeftIsNoFailure) {
  ui::TestApp app(Provide<Exercise>);
  const context::CurrentExercise shown = ctx.current.peek();
  const auto& engine = *ctx.engine.peek();
  // Every course but the one on screen mastered already, and nothing pending.
  for (InternedString course : engine.read()->get_course_ids()) {
    if (course != shown.course_id) {
      ASSERT_TRUE(engine.write()->add_to_blacklist(course));
    }
  }
  ctx.batch.set({});
  struct Case {
    const char* button;
    bool on_screen;  // the exercise is on screen again, else the empty record
    bool emptied;    // the press leaves the empty record ("No lessons available")
  };
  // The first press masters the last course; after it nothing is left to any button.
  const std::vector<Case> cases = {
      {"Master course", true, true}, {"Next lesson", true, false},   {"Skip lesson", true, false},
      {"Master lesson", true, true}, {"Master lesson", false, true}, {"Master course", false, true},
      {"Next lesson", false, true},
  };
  for (const Case& c : cases) {
    if (c.on_screen) {
      ctx.show_exercise(shown);
    } else {
      ctx.reset_exercise();
    }
    ASSERT_TRUE(app.click_text(c.button));
    EXPECT_TRUE(app.dom.by_class(ui::kErrorClass).empty()) << c.button << app.html();
    EXPECT_EQ(ctx.current.peek(), c.emptied ? context::CurrentExercise{} : shown) << c.button;
    EXPECT_EQ(app.dom.by_text("No lessons available").size(), c.emptied ? 1u : 0u) << c.button;
  }
  EXPECT_TRUE(engine.read()->blacklisted(shown.course_id));
  EXPECT_TRUE(engine.read()->blacklisted(shown.lesson_id));
}

TEST_F(PracticeTest, ThePracticeScreenWelcomesUntilALibraryIsOpen) {
  ui::TestApp app(Provide<views::practice::Practice>);
  EXPECT_EQ(app.dom.by_text("Welcome to Ludora!").size(), 1u);
  EXPECT_EQ(
      testing::texts_of_class(app.dom, "p-1"),
      (std::vector<std::string>{"Select the folder where you would like to store your progress.",
                                "If you have used the app before, select your existing folder.",
                                "Otherwise, create a folder in your preferred location."}));
  open();
  EXPECT_TRUE(app.dom.by_text("Welcome to Ludora!").empty());
  EXPECT_EQ(app.dom.by_text("Next lesson").size(), 1u);
  EXPECT_TRUE(app.dom.faults().empty());
}

}  // namespace
}  // namespace ludora
