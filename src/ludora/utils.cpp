#include "ludora/utils.hpp"

#include <cmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ludora::utils {
namespace {

constexpr std::string_view kWelcomeLetter = "ludora::en::welcome_letter";
constexpr std::array<std::string_view, 5> kTracks = {"symbols", "words", "sentences", "texts",
                                                     "writing"};

std::vector<std::string_view> split_parts(std::string_view id) {
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0;;) {
    std::size_t at = id.find("::", pos);
    if (at == std::string_view::npos) {
      parts.push_back(id.substr(pos));
      return parts;
    }
    parts.push_back(id.substr(pos, at - pos));
    pos = at + 2;
  }
}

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

// The track's position in kTracks; an unknown track comes after all of them.
std::size_t track_position(std::string_view track) {
  for (std::size_t i = 0; i < kTracks.size(); ++i) {
    if (kTracks[i] == track) return i;
  }
  return kTracks.size();
}

// An unsigned 32-bit decimal with an optional leading '+'; anything else reads as 0.
std::uint32_t level_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

std::string_view part_or_empty(const std::vector<std::string_view>& parts, std::size_t i) {
  return i < parts.size() ? parts[i] : std::string_view{};
}

bool is_plain_track(std::string_view track) {
  return track == "symbols" || track == "words" || track == "sentences" || track == "writing";
}

// The course name and, when the identifier has one, the lesson part (`lesson` is null when the
// caller wants the course name only). Returns false when the identifier has no such form.
bool display_parts(std::string_view id, std::string& course, std::string_view* lesson) {
  std::vector<std::string_view> parts = split_parts(id);
  if (parts.size() < 4) return false;
  std::string_view track = parts[2];
  std::size_t course_parts;  // parts after the root and language that name the course
  if (is_plain_track(track)) {
    course = title_case(track) + " - Level " + std::string(parts[3]);
    course_parts = 2;
  } else if (track == "texts") {
    if (parts.size() < 5) return false;
    course = "Texts - " + title_case(parts[3]) + " - Level " + std::string(parts[4]);
    course_parts = 3;
  } else {
    return false;
  }
  if (lesson != nullptr) {
    if (parts.size() < 2 + course_parts + 1) return false;
    *lesson = parts[2 + course_parts];
  }
  return true;
}

}  // namespace

std::string markdown_to_html(std::string_view markdown) {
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
  if (text.starts_with(kWelcomeLetter)) return "Welcome Letter";
  std::string course;
  std::string_view lesson;
  if (!display_parts(text, course, &lesson)) return std::string(text);
  return course + " - " + std::string(lesson);
}

std::string course_display_name(vantu::InternedString id) {
  std::string_view text = id.str();
  if (text.starts_with(kWelcomeLetter)) return "Welcome Letter";
  std::string course;
  if (!display_parts(text, course, nullptr)) return std::string(text);
  return course;
}

bool course_id_less(vantu::InternedString a, vantu::InternedString b) {
  std::vector<std::string_view> pa = split_parts(a.str());
  std::vector<std::string_view> pb = split_parts(b.str());
  std::string_view track_a = part_or_empty(pa, 2);
  std::string_view track_b = part_or_empty(pb, 2);
  std::size_t pos_a = track_position(track_a);
  std::size_t pos_b = track_position(track_b);
  if (pos_a != pos_b) return pos_a < pos_b;
  bool texts = track_a == "texts" && track_b == "texts";
  if (texts) {
    std::string_view name_a = part_or_empty(pa, 3);
    std::string_view name_b = part_or_empty(pb, 3);
    if (name_a != name_b) return name_a < name_b;
  }
  // The texts track holds its level one part further, after the text's name.
  std::size_t level_at = texts ? 4 : 3;
  std::uint32_t level_a = level_number(part_or_empty(pa, level_at));
  std::uint32_t level_b = level_number(part_or_empty(pb, level_at));
  if (level_a != level_b) return level_a < level_b;
  return a.str() < b.str();
}

}  // namespace ludora::utils
