// Unit identifiers: reading the parts by position, the level, the track test and the forms the
// builder holds the content to.
#include "ludora/unit_id.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace unit_id = ludora::unit_id;
using std::nullopt;

// parse splits at "::" from the left and names parts by place: root, language, track; when the
// track is "texts" the fourth part is text_name and level and lesson move one place right,
// otherwise the fourth is level and the fifth lesson. A missing string part is "", a missing level
// or lesson is nullopt.
TEST(UnitId, ParseNamesThePartsByPlace) {
  struct Case {
    std::string id;
    // Counts every piece, extras included; it always equals split(id).size().
    std::size_t parts;
    std::string root, language, track, text_name;
    std::optional<std::string> level, lesson;
  };
  // "a:::b" shows the leftmost rule: the first "::" starts at index 1, leaving ":b" as the
  // language and only 2 parts.
  const std::vector<Case> cases = {
      {"ludora::en::words::3::cvc::reading", 6, "ludora", "en", "words", "", "3", "cvc"},
      {"ludora::en::words::3", 4, "ludora", "en", "words", "", "3", nullopt},
      {"ludora::en::texts::the_kite::5::story", 6, "ludora", "en", "texts", "the_kite", "5",
       "story"},
      {"ludora::en::texts::the_kite::5", 5, "ludora", "en", "texts", "the_kite", "5", nullopt},
      // Missing parts.
      {"ludora::en::texts::the_kite", 4, "ludora", "en", "texts", "the_kite", nullopt, nullopt},
      {"ludora::en::words", 3, "ludora", "en", "words", "", nullopt, nullopt},
      {"ludora", 1, "ludora", "", "", "", nullopt, nullopt},
      {"", 1, "", "", "", "", nullopt, nullopt},
      // Positions only: the welcome letter's lesson stands where a level would.
      {"ludora::en::welcome_letter::letter", 4, "ludora", "en", "welcome_letter", "", "letter",
       nullopt},
      // Levels as written, whatever they hold; only the texts track has a text name.
      {"ludora::en::words::03", 4, "ludora", "en", "words", "", "03", nullopt},
      {"ludora::en::words::three::a", 5, "ludora", "en", "words", "", "three", "a"},
      {"x::y::music::the_kite::2", 5, "x", "y", "music", "", "the_kite", "2"},
      // Extra parts are counted and not named.
      {"x::y::words::2::a::b::c", 7, "x", "y", "words", "", "2", "a"},
      // Empty parts are parts; every "::" is a separator, from the left.
      {"ludora::en::words::::x", 5, "ludora", "en", "words", "", "", "x"},
      {"a::::b", 3, "a", "", "b", "", nullopt, nullopt},
      {"a:::b", 2, "a", ":b", "", "", nullopt, nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const unit_id::UnitId unit = unit_id::parse(c.id);
    EXPECT_EQ(unit.parts, c.parts);
    // Ties parse to split, so both cut at the same separators.
    EXPECT_EQ(unit.parts, unit_id::split(c.id).size());
    EXPECT_EQ(unit.root, c.root);
    EXPECT_EQ(unit.language, c.language);
    EXPECT_EQ(unit.track, c.track);
    EXPECT_EQ(unit.text_name, c.text_name);
    EXPECT_EQ(unit.level, c.level);
    EXPECT_EQ(unit.lesson, c.lesson);
  }
}

// split keeps empty pieces: in "a::::b" the separators start at 1 and 3, giving "a", "" and "b";
// an empty id is one empty piece and a trailing "::" adds a trailing empty piece.
TEST(UnitId, SplitAndJoin) {
  EXPECT_EQ(unit_id::split("a::::b"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(unit_id::split(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(unit_id::split("a::"), (std::vector<std::string_view>{"a", ""}));
  using Halves = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(unit_id::split_last("a::b::c"), (Halves{"a::b", "c"}));
  EXPECT_EQ(unit_id::split_last("a::"), (Halves{"a", ""}));
  // No "::" anywhere gives no halves.
  EXPECT_EQ(unit_id::split_last("abc"), nullopt);
  // From the right, where parse reads from the left.
  EXPECT_EQ(unit_id::split_last("a:::b"), (Halves{"a:", "b"}));
  // child joins with "::" without checking either side, so two empty strings give "::" alone.
  EXPECT_EQ(unit_id::child("ludora::en", "words"), "ludora::en::words");
  EXPECT_EQ(unit_id::child("", ""), "::");
}

// level_value reads an optional '+' then only ASCII digits and needs the value to fit 32 bits
// unsigned, up to 4294967295; is_canonical_level further rejects the '+' and leading zeros, though
// "0" alone is canonical.
TEST(UnitId, LevelValueAndTheContentsOwnForm) {
  struct Case {
    std::string part;
    std::optional<std::uint32_t> value;
    bool canonical;
  };
  // "4294967296" is one past the largest 32-bit value and reads as nothing; "-0" fails although it
  // means zero, as a minus sign is never read.
  const std::vector<Case> cases = {
      {"3", 3, true},
      {"0", 0, true},
      {"31", 31, true},
      {"4294967295", 4294967295u, true},
      // Leading zeros and a plus sign read, but are not the content's form.
      {"03", 3, false},
      {"00", 0, false},
      {"+3", 3, false},
      {"+0", 0, false},
      // No number.
      {"", nullopt, false},
      {"+", nullopt, false},
      {"-1", nullopt, false},
      {"-0", nullopt, false},
      {"1x", nullopt, false},
      {" 1", nullopt, false},
      {"three", nullopt, false},
      {"4294967296", nullopt, false},
      {"99999999999999999999", nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    // Every canonical part also has a value, but not the reverse ("03" reads as 3).
    EXPECT_EQ(unit_id::level_value(c.part), c.value);
    EXPECT_EQ(unit_id::is_canonical_level(c.part), c.canonical);
  }
}

// Held when "::part::" occurs in the id, so the part needs a separator on each side: first and
// last parts and pieces of longer words never match.
TEST(UnitId, InnerPartIsAPlainSubstringTest) {
  struct Case {
    std::string id, part;
    bool held;
  };
  // With an empty part the test looks for "::::", found in "a::::b" but not in "a::b".
  const std::vector<Case> cases = {
      {"ludora::en::words::3", "words", true},
      {"ludora::en::words::3::cvc::reading", "words", true},
      // Any later part counts, not only the track.
      {"x::texts::words::1", "words", true},
      {"ludora::en::texts::words::1", "words", true},
      // A whole part only, and never the first or the last.
      {"ludora::en::wordsmith::1", "words", false},
      {"ludora::en::swords::1", "words", false},
      {"words::3", "words", false},
      {"ludora::en::words", "words", false},
      {"ludora::en::symbols::1", "words", false},
      {"ludora::en::sentences::2", "sentences", true},
      {"", "words", false},
      // Overlapping and repeated candidates.
      {"words::words", "words", false},
      {"a::words::words::b", "words", true},
      {"a::wordswords::b", "words", false},
      {"a::::b", "", true},
      {"a::b", "", false},
  };
  for (const Case& c : cases) {
    // The id and part are printed together since one id appears with several parts.
    EXPECT_EQ(unit_id::has_inner_part(c.id, c.part), c.held) << c.id << " / " << c.part;
  }
}

// Tracks sit at fixed places symbols 0 through writing 4; anything else, a different case or the
// empty string included, gets 5, one past the last.
TEST(UnitId, TracksInCourseOrder) {
  EXPECT_EQ(unit_id::track_position("symbols"), 0u);
  EXPECT_EQ(unit_id::track_position("words"), 1u);
  EXPECT_EQ(unit_id::track_position("sentences"), 2u);
  EXPECT_EQ(unit_id::track_position("texts"), 3u);
  EXPECT_EQ(unit_id::track_position("writing"), 4u);
  for (const char* other : {"music", "", "Words", "welcome_letter"}) {
    EXPECT_EQ(unit_id::track_position(other), 5u) << other;
  }
  EXPECT_TRUE(unit_id::is_welcome_letter("ludora::en::welcome_letter::letter::reading"));
  EXPECT_FALSE(unit_id::is_welcome_letter("ludora::en::welcome"));
}

// Each check returns an empty string for an id in the content's form and otherwise one message
// naming what is wrong; a lesson whose course part is wrong gets the course's message after "its
// course: ".
TEST(UnitId, FormsAndWhatIsWrong) {
  const std::string expected =
      "expected ludora::en::<track>::<level> or ludora::en::texts::<text name>::<level>";
  const std::string level = "the level must be a decimal number without leading zeros";
  const std::string text_name = "the text name must be lower-case words joined by \"_\"";
  const std::string lesson_name =
      "the lesson name must be short lower-case words or digits joined by \"-\"";
  // Both checks share the signature string(string_view), so one table can mix them through
  // Case::check.
  const auto course = unit_id::check_course_id;
  const auto lesson = unit_id::check_lesson_id;
  struct Case {
    std::string (*check)(std::string_view);
    std::string id, wrong;
  };
  // Rules shown by the cases: root ludora and language en only; welcome_letter is a course with no
  // level, and with a level it is an unknown track; text names are lower-case letters or digits
  // joined by single "_"; lesson names are joined by single "-". An empty fourth part counts as a
  // level, so "ludora::en::words::" gets the level message, not the missing-parts one.
  const std::vector<Case> cases = {
      {course, "ludora::en::welcome_letter", ""},
      {course, "ludora::en::words::3", ""},
      {course, "ludora::en::words::0", ""},
      {course, "ludora::en::sentences::4294967295", ""},
      {course, "ludora::en::texts::the_fox::2", ""},
      {course, "ludora::en::texts::fox2::2", ""},
      {lesson, "ludora::en::words::3::cvc", ""},
      {lesson, "ludora::en::words::3::ay-ou-ie-ea", ""},
      {lesson, "ludora::en::texts::the_kite::5::story", ""},
      {lesson, "ludora::en::welcome_letter::letter", ""},
      // Missing parts.
      {course, "", expected},
      {course, "ludora::en", expected},
      {course, "ludora::en::words", expected},
      {course, "ludora::en::welcome", expected},
      {course, "ludora::en::texts::the_fox",
       "a text course is ludora::en::texts::<text name>::<level>"},
      {lesson, "cvc", "expected <course>::<lesson name>"},
      {lesson, "ludora::en::words::3::", lesson_name},
      // Another root or language.
      {course, "ludora::fr::words::1", expected},
      {course, "other::en::words::1", expected},
      // Levels that are no number, or not as the content writes them.
      {course, "ludora::en::words::three", level},
      {course, "ludora::en::words::03", level},
      {course, "ludora::en::words::+3", level},
      {course, "ludora::en::words::", level},
      {course, "ludora::en::words::4294967296", level},
      {course, "ludora::en::texts::the_fox::01", level},
      {lesson, "ludora::en::words::03::cvc", "its course: " + level},
      // Extra parts.
      {course, "ludora::en::words::1::x", "a words course is ludora::en::words::<level>"},
      {course, "ludora::en::writing::1::2", "a writing course is ludora::en::writing::<level>"},
      {course, "ludora::en::texts::the_fox::1::x",
       "a text course is ludora::en::texts::<text name>::<level>"},
      {lesson, "ludora::en::words::3::x::cvc",
       "its course: a words course is ludora::en::words::<level>"},
      // Tracks and names.
      {course, "ludora::en::music::1",
       "unknown track \"music\" (symbols, words, sentences, texts or writing)"},
      {course, "ludora::en::welcome_letter::1",
       "unknown track \"welcome_letter\" (symbols, words, sentences, texts or writing)"},
      {course, "ludora::en::texts::The_Fox::1", text_name},
      {course, "ludora::en::texts::the__fox::1", text_name},
      {course, "ludora::en::texts::_fox::1", text_name},
      {course, "ludora::en::texts::the-fox::1", text_name},
      {lesson, "ludora::en::words::3::Big Words", lesson_name},
      {lesson, "ludora::en::words::3::a--b", lesson_name},
      {lesson, "ludora::en::words::3::a_b", lesson_name},
  };
  // An empty `wrong` means the id must pass.
  for (const Case& c : cases) EXPECT_EQ(c.check(c.id), c.wrong) << c.id;
}

}  // namespace
