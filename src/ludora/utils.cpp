/*
 * Turns engine unit identifiers and scores into what the screens show, and orders course
 * identifiers. Identifiers go through unit_id::parse: display_parts builds the course prefix from
 * track, text name and level, and the two display-name functions add the lesson or stop there,
 * falling back to the raw identifier. course_id_less compares the same parsed parts. title_case
 * formats track and text names, and the Markdown, instructions and score helpers depend only on
 * their arguments.
 */
#include "ludora/utils.hpp"

#include <cmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ludora/unit_id.hpp"

namespace ludora::utils {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Bytes of non-ASCII characters count as caseless letters, so names in other scripts stay
// whole instead of being cut apart.
bool is_word_byte(char c) {
  return is_upper(c) || is_lower(c) || is_digit(c) || static_cast<unsigned char>(c) >= 0x80;
}
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The course name and, when the identifier has one, the lesson part (`lesson` is null when the
// caller wants the course name only). Returns false when the identifier has no such form.
bool display_parts(std::string_view id, std::string& course, std::string_view* lesson) {
  const unit_id::UnitId unit = unit_id::parse(id);
  // A unit with no level has no display form on any track, so both display names fall back to the
  // raw identifier.
  if (!unit.level) return false;
  // Tracks that plain_track accepts show only their own title-cased name. The texts track also
  // shows its text's name, so text name "the_fox" at level "2" gives "Texts - The Fox - Level 2".
  if (unit.plain_track()) {
    course = title_case(unit.track) + " - Level " + std::string(*unit.level);
  } else if (unit.track == unit_id::kTexts) {
    course = "Texts - " + title_case(unit.text_name) + " - Level " + std::string(*unit.level);
  } else {
    return false;
  }
  if (lesson != nullptr) {
    // Asking for a lesson from a unit without one fails the whole form, even though `course` is
    // already filled, so the lesson name falls back to the raw identifier.
    if (!unit.lesson) return false;
    *lesson = *unit.lesson;
  }
  return true;
}

}  // namespace

std::string markdown_to_html(std::string_view markdown) {
  // cmark allocates its result with malloc and leaves freeing to the caller; the unique_ptr with
  // std::free releases it on every path. CMARK_OPT_UNSAFE keeps raw HTML and links instead of
  // replacing them.
  std::unique_ptr<char, decltype(&std::free)> html(
      cmark_markdown_to_html(markdown.data(), markdown.size(), CMARK_OPT_UNSAFE), &std::free);
  return html ? std::string(html.get()) : std::string();
}

std::string join_instructions(std::string_view course, std::string_view lesson) {
  if (course.empty()) return std::string(lesson);
  if (lesson.empty()) return std::string(course);
  std::string out = "## Course Instructions\n\n";
  out += course;
  out += "\n\n---\n\n## Lesson Instructions\n\n";
  out += lesson;
  return out;
}

std::string score_label(bool with_text, bool marked, float score) {
  struct Label {
    float at_least;
    const char* emoji;
    const char* words;
  };
  // Checked in order; a score below all of them, or not a number, is very bad.
  static constexpr std::array<Label, 4> kLabels = {{
      {4.5f, "🔵", "Mastered"},
      {3.7f, "🟢", "Good"},
      {3.0f, "🟡", "Ok"},
      {2.0f, "🟠", "Bad"},
  }};
  Label label{0.0f, "🔴", "Very bad"};
  if (marked) {
    label = {0.0f, "🔵🔒", "Marked as mastered"};
  } else if (score == 0.0f) {
    label = {0.0f, "⭐", "Not started"};
  } else {
    for (const Label& candidate : kLabels) {
      // The first threshold reached wins, so the table must stay in falling order: 3.8 stops at
      // Good (3.7) before Ok is checked.
      if (score >= candidate.at_least) {
        label = candidate;
        break;
      }
    }
  }
  std::string out = label.emoji;
  if (with_text) {
    out += ' ';
    out += label.words;
  }
  return out;
}

// Traced on "ABCBook": A opens a word. B and C stay in it because the byte after each is upper.
// The second B is upper with last Upper and 'o' next, so it cuts. The words "ABC" and "Book" come
// out as "Abc Book" under the first-upper, rest-lower rule.
std::string title_case(std::string_view text) {
  std::vector<std::string> words;
  bool in_word = false;
  // The case of the nearest letter before the current byte in the current word.
  enum class LastLetter { None, Upper, Lower } last = LastLetter::None;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!is_word_byte(c)) {
      in_word = false;
      continue;
    }
    bool cut = !in_word;
    if (in_word && is_upper(c)) {
      bool next_lower = i + 1 < text.size() && is_lower(text[i + 1]);
      // A cut falls either after a lower-case letter ("myBook" gives "My Book") or at the last
      // capital of a run that a lower-case letter follows.
      cut = last == LastLetter::Lower || (last == LastLetter::Upper && next_lower);
    }
    if (cut) {
      words.emplace_back();
      last = LastLetter::None;
      in_word = true;
    }
    std::string& word = words.back();
    word += word.empty() ? to_upper(c) : to_lower(c);
    if (is_upper(c)) {
      last = LastLetter::Upper;
    } else if (is_lower(c)) {
      last = LastLetter::Lower;
    } else if (!is_digit(c)) {
      last = LastLetter::None;  // a caseless letter
    }
  }
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string lesson_display_name(vantu::InternedString id) {
  std::string_view text = id.str();
  if (unit_id::is_welcome_letter(text)) return "Welcome Letter";
  std::string course;
  std::string_view lesson;
  if (!display_parts(text, course, &lesson)) return std::string(text);
  return course + " - " + std::string(lesson);
}

std::string course_display_name(vantu::InternedString id) {
  std::string_view text = id.str();
  if (unit_id::is_welcome_letter(text)) return "Welcome Letter";
  std::string course;
  if (!display_parts(text, course, nullptr)) return std::string(text);
  return course;
}

bool course_id_less(vantu::InternedString a, vantu::InternedString b) {
  const unit_id::UnitId ua = unit_id::parse(a.str());
  const unit_id::UnitId ub = unit_id::parse(b.str());
  const std::size_t pos_a = unit_id::track_position(ua.track);
  const std::size_t pos_b = unit_id::track_position(ub.track);
  if (pos_a != pos_b) return pos_a < pos_b;
  if (ua.track == unit_id::kTexts && ub.track == unit_id::kTexts && ua.text_name != ub.text_name) {
    return ua.text_name < ub.text_name;
  }
  // A level that is missing or no number counts as 0.
  auto level = [](const unit_id::UnitId& u) {
    return unit_id::level_value(u.level.value_or(std::string_view{})).value_or(0);
  };
  const std::uint32_t level_a = level(ua);
  const std::uint32_t level_b = level(ub);
  if (level_a != level_b) return level_a < level_b;
  // The last tie-break on the raw bytes keeps the order strict between distinct identifiers that
  // share track, text name and level.
  return a.str() < b.str();
}

}  // namespace ludora::utils
