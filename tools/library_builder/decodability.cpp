// The decodability check over every lesson, and its per-level report.
#include "decodability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <sstream>
#include <variant>

#include "decoding.hpp"
#include "ludora/unit_id.hpp"
#include "vantu/utf8.hpp"

namespace library_builder {

namespace fs = std::filesystem;
namespace unit_id = ludora::unit_id;

namespace {

// "ludora::en::texts::the_red_hen::1" -> "texts the_red_hen 1".
std::string level_name(std::string_view id) {
  const std::vector<std::string_view> parts = unit_id::split(id);
  const bool rooted =
      parts.size() >= 3 && parts[0] == unit_id::kRootPart && parts[1] == unit_id::kLanguagePart;
  std::string name;
  for (std::size_t i = rooted ? 2 : 0; i < parts.size(); ++i) {
    if (i > (rooted ? 2 : 0)) name += ' ';
    name += parts[i];
  }
  return name;
}

// A word token is letters with apostrophes inside; everything else but spaces and numerals is
// a mark. Markdown emphasis is not part of the text.
struct Tokens {
  std::vector<std::string> words;
  std::vector<std::string> marks;
};

Tokens tokenize(std::string_view text) {
  Tokens out;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (letter(c)) {
      // A middle dot between letters splits a word into its syllables (dif·fi·cult) and stays
      // inside it, so the word is checked whole.
      constexpr std::string_view kSyllableDot = "\u00b7";
      auto joined_at = [&](std::size_t j, std::string_view joiner) {
        return text.substr(j).starts_with(joiner) && j + joiner.size() < text.size() &&
               letter(text[j + joiner.size()]);
      };
      std::string word;
      std::size_t j = i;
      while (j < text.size()) {
        if (letter(text[j])) {
          word += text[j++];
        } else if (joined_at(j, "'")) {
          word += text[j++];
        } else if (joined_at(j, kSyllableDot)) {
          j += kSyllableDot.size();
        } else {
          break;
        }
      }
      out.words.push_back(std::move(word));
      i = j;
    } else if (c == '*' || c == '_' || c == ' ' || c == '\n' || c == '\t' ||
               (c >= '0' && c <= '9')) {
      // Numerals (the numbers of a story's parts) are read as the child counts.
      ++i;
    } else {
      // One character a mark; the sources were checked to be UTF-8 when they were read.
      const std::size_t len =
          std::max<std::size_t>(1, vantu::utf8::sequence_length(text.substr(i)));
      out.marks.emplace_back(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

// Where the problems of one text go: each line names its file, level and unit, once.
class Reporter {
 public:
  Reporter(std::string file, std::string level, std::string_view unit, Problems& problems)
      : file_(std::move(file)), level_(std::move(level)), unit_(unit), problems_(problems) {}

  void problem(const std::string& key, const std::string& what) {
    if (reported_.insert(key).second) {
      problems_.push_back(fmt::format("{}: level {} ({}): {}", file_, level_, unit_, what));
    }
  }

 private:
  std::string file_;
  std::string level_;
  std::string unit_;
  Problems& problems_;
  std::set<std::string> reported_;
};

// The word and every word it may be a form of: behind its endings, behind a possessive or a
// short form ("zombie's", "zombie'll"), and behind an irregular form ("fought" of "fight").
std::vector<std::string> refusable_forms(const std::string& word, const Lexicon& lexicon,
                                         const WordLists& lists) {
  std::vector<std::string> out = forms_behind(word, lexicon, lists.not_suffixed);
  for (std::string_view clitic : {"'s", "'ll", "'re", "'ve", "'d", "'m"}) {
    if (word.size() > clitic.size() && word.ends_with(clitic)) {
      auto more =
          forms_behind(word.substr(0, word.size() - clitic.size()), lexicon, lists.not_suffixed);
      out.insert(out.end(), more.begin(), more.end());
    }
  }
  const auto n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (auto it = lists.irregular.find(out[i]); it != lists.irregular.end())
      out.push_back(it->second);
  }
  return out;
}

// What the refusing lists say of a word in any text, whatever was taught: a word no child's
// list may hold, or an American one, also behind its endings ("zombies").
void check_refused(Reporter& r, const Lexicon& lexicon, const WordLists& lists,
                   const std::string& token, const std::string& word) {
  // A word without a reading is cut by its spelling alone, which may see an ending that is not
  // there ("copy" as "cop" + y); its reading says where its endings are, if any.
  const bool read = lexicon.contains(word);
  for (const auto& form : refusable_forms(word, lexicon, lists)) {
    const bool whole = form == word;
    const auto of = whole ? std::string() : fmt::format(" (a form of \"{}\")", form);
    const auto hint = whole || read
                          ? std::string()
                          : fmt::format("; if \"{}\" is a word of its own, give it a reading in {}",
                                        word, kPronunciationsFile);
    if (auto f = lists.refused.find(form); f != lists.refused.end()) {
      r.problem("refused " + word,
                fmt::format("\"{}\"{} is not for a young child ({}); take it out{}", token, of,
                            f->second, hint));
    }
    if (auto a = lists.american.find(form); a != lists.american.end()) {
      r.problem("american " + word,
                fmt::format("\"{}\"{} is an American word or spelling{}{}", token, of,
                            a->second.empty() ? "" : fmt::format("; say \"{}\"", a->second), hint));
    }
  }
}

// `text` with every HTML tag (from "<" before a letter, "/" or "!" to the next ">") taken out.
std::string without_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const bool opens = text[i] == '<' && (std::isalpha(static_cast<unsigned char>(next)) != 0 ||
                                          next == '/' || next == '!');
    const std::size_t end = opens ? text.find('>', i) : std::string_view::npos;
    if (end == std::string_view::npos) {
      out += text[i];
      continue;
    }
    out += ' ';
    i = end;
  }
  return out;
}

// A text that is shown but not decoded (instructions, a key word beside its grapheme) is held
// to the refusing lists alone.
// The markup of raw HTML in a text (its tag names, classes and addresses) is never read.
void check_shown_text(Reporter& r, const Lexicon& lexicon, const WordLists& lists,
                      std::string_view text) {
  for (const auto& token : tokenize(without_tags(text)).words)
    check_refused(r, lexicon, lists, token, lower(token));
}

std::string_view asset_text(const vantu::data::BasicAsset& asset) {
  if (const auto* a = std::get_if<vantu::data::InlinedAsset>(&asset)) return a->content;
  if (const auto* a = std::get_if<vantu::data::InlinedUniqueAsset>(&asset)) return a->content.str();
  return {};  // a Markdown asset names a file that is never opened
}

// What a course or lesson manifest shows the tutor: its name, description and instructions.
template <class Manifest>
void check_manifest(const fs::path& file, const std::string& level, const Manifest& m,
                    const Lexicon& lexicon, const WordLists& lists, Problems& problems) {
  Reporter r(file.string(), level, m.id.str(), problems);
  check_shown_text(r, lexicon, lists, m.name);
  if (m.description) check_shown_text(r, lexicon, lists, *m.description);
  if (m.instructions) check_shown_text(r, lexicon, lists, asset_text(*m.instructions));
}

// A lesson's two example lists, with their file names.
std::array<std::pair<const std::vector<std::string>*, const char*>, 2> example_lists(
    const LessonSource& lesson) {
  return {{{&lesson.examples, "examples.md"}, {&lesson.second_examples, "second_examples.md"}}};
}

// One lesson's check: its problems go to `problems`, its counts to `level`.
struct LessonCheck {
  const Lexicon& lexicon;
  const WordLists& lists;
  const LessonSource& lesson;
  std::string_view track;
  Taught taught;
  std::set<std::string> listed;  // the read-aloud words
  LevelReport& level;
  Problems& problems;

  bool dictation() const { return track == unit_id::kWriting; }
  bool bath_taught() const { return taught.correspondences.contains({"a", "ar"}); }
};

// A read-aloud word the child can decode does not belong on the list.
void check_read_aloud(const LessonCheck& c) {
  for (const auto& w : c.listed) {
    c.level.read_aloud.insert(w);
    if (judge(w, c.lexicon, c.taught).decodable) {
      c.problems.push_back(fmt::format(
          "{}: level {} ({}): \"{}\" is on the read-aloud list but is decodable; take it off "
          "the list",
          (c.lesson.dir / "lesson.json").string(), c.level.course, c.lesson.manifest.id.str(), w));
    }
  }
}

// One example list of a lesson; each problem is reported once per list.
class ListCheck {
 public:
  ListCheck(const LessonCheck& lesson, const char* file_name)
      : c_(lesson),
        report_((lesson.lesson.dir / file_name).string(), lesson.level.course,
                lesson.lesson.manifest.id.str(), lesson.problems) {}

  void entry(const std::string& entry) {
    const auto tokens = tokenize(entry);
    for (const auto& mark : tokens.marks) {
      if (!c_.taught.marks.contains(mark)) {
        problem("mark " + mark, fmt::format("the mark \"{}\" is not taught", mark));
      }
    }
    const bool alone = tokens.words.size() == 1;
    for (const auto& token : tokens.words) word(token, alone);
  }

 private:
  void word(const std::string& token, bool alone) {
    ++c_.level.words;
    const auto word = lower(token);
    listed_word(token, word, alone);
    const auto v = judge(token, c_.lexicon, c_.taught);
    if ((c_.track == unit_id::kWords || c_.dictation()) && !c_.bath_taught() && !v.tricky) {
      if (!bath_base(word, c_.lists).empty()) {
        problem("bath " + word,
                fmt::format("\"{}\" has the a of \"car\" in southern British speech (a "
                            "BATH word), which is not taught here; leave it out",
                            token));
      }
    }
    if (v.decodable) {
      if (c_.dictation() && alone && v.analysis) {
        if (auto why = open_spelling(*v.analysis, c_.taught); !why.empty()) {
          problem("alone " + word,
                  fmt::format("\"{}\" is dictated alone, but {}; dictate it in a sentence", token,
                              why));
        }
      }
      return;
    }
    ++c_.level.not_decodable;
    if (c_.listed.contains(word)) return;
    ++c_.level.unlisted;
    problem(word, fmt::format("\"{}\" is not decodable: {}", token, v.why));
  }

  // What the committed word lists say of the word, whatever was taught.
  void listed_word(const std::string& token, const std::string& word, bool alone) {
    check_refused(report_, c_.lexicon, c_.lists, token, word);
    if (c_.track == unit_id::kWords && alone && c_.lists.heteronyms.contains(word)) {
      problem("heteronym " + word,
              fmt::format("\"{}\" alone has more than one reading; leave it out or put it in a "
                          "sentence",
                          token));
    }
  }

  void problem(const std::string& key, const std::string& what) { report_.problem(key, what); }

  const LessonCheck& c_;
  Reporter report_;
};

void check_lesson(const LessonCheck& c) {
  check_read_aloud(c);
  for (const auto& [entries, file_name] : example_lists(c.lesson)) {
    ListCheck list(c, file_name);
    for (const auto& entry : *entries) list.entry(entry);
  }
}

}  // namespace

vantu::Result<CheckData, Problems> read_check_data(const fs::path& content,
                                                   const fs::path& word_lists) {
  auto lists = read_word_lists(word_lists);
  // No ending joins a whole word of the lists; lists that cannot be read are reported below.
  auto lexicon =
      read_lexicon(content / kPronunciationsFile, lists ? lists->not_suffixed : WholeWords{});
  Problems problems;
  if (!lexicon) problems = std::move(lexicon.error());
  if (!lists) problems.insert(problems.end(), lists.error().begin(), lists.error().end());
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));
  return CheckData{std::move(*lexicon), std::move(*lists)};
}

DecodabilityReport check_decodability(const std::vector<CourseSource>& courses,
                                      const Lexicon& lexicon, const WordLists& lists) {
  const UnitIndex index(courses);
  DecodabilityReport report;
  for (const auto& course : courses) {
    const auto track = track_of(course.manifest.id.str());
    const bool decoded = track == unit_id::kWords || track == unit_id::kSentences ||
                         track == unit_id::kTexts || track == unit_id::kWriting;
    LevelReport level;
    level.course = level_name(course.manifest.id.str());
    check_manifest(course.dir / "course.json", level.course, course.manifest, lexicon, lists,
                   report.problems);
    for (const auto& lesson : course.lessons) {
      check_manifest(lesson.dir / "lesson.json", level.course, lesson.manifest, lexicon, lists,
                     report.problems);
      // The symbols lessons and the writing sounds lessons show graphemes by their key words;
      // nothing is read, but the key words are seen.
      if (!decoded || (track == unit_id::kWriting && lesson.dir.filename() == "sounds")) {
        for (const auto& [entries, file_name] : example_lists(lesson)) {
          Reporter r((lesson.dir / file_name).string(), level.course, lesson.manifest.id.str(),
                     report.problems);
          for (const auto& entry : *entries) check_shown_text(r, lexicon, lists, entry);
        }
        continue;
      }
      check_lesson(LessonCheck{lexicon, lists, lesson, track, taught_for(index, lesson),
                               read_aloud_of(lesson), level, report.problems});
    }
    if (decoded) report.levels.push_back(std::move(level));
  }
  return report;
}

std::string format_report(const DecodabilityReport& report) {
  // Levels in their teaching order: "sentences 2" before "sentences 10".
  auto key = [](const std::string& name) {
    std::vector<std::pair<std::string, long>> parts;
    std::istringstream in(name);
    for (std::string p; in >> p;) {
      const bool number = !p.empty() && std::all_of(p.begin(), p.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
      parts.emplace_back(number ? "" : p, number ? std::stol(p) : 0);
    }
    return parts;
  };
  auto levels = report.levels;
  std::stable_sort(levels.begin(), levels.end(), [&](const LevelReport& a, const LevelReport& b) {
    return key(a.course) < key(b.course);
  });
  std::string out =
      "decodability by level: words read or written, share not decodable without the "
      "read-aloud lists, words neither decodable nor listed, read-aloud words\n";
  for (const auto& l : levels) {
    const double share =
        l.words ? 100.0 * static_cast<double>(l.not_decodable) / static_cast<double>(l.words) : 0.0;
    std::string listed;
    for (const auto& w : l.read_aloud) listed += (listed.empty() ? "" : " ") + w;
    out += fmt::format("  {}: {} words, {:.1f}% not decodable, {} unlisted{}{}\n", l.course,
                       l.words, share, l.unlisted, listed.empty() ? "" : "; read aloud: ", listed);
  }
  out += fmt::format("{} decodability problem{}\n", report.problems.size(),
                     report.problems.size() == 1 ? "" : "s");
  return out;
}

}  // namespace library_builder
