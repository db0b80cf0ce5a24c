// The decodability check over every lesson, and its per-level report.
#include "decodability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

#include "decoding.hpp"
#include "ludora/unit_id.hpp"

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
      std::size_t j = i;
      while (j < text.size() &&
             (letter(text[j]) || (text[j] == '\'' && j + 1 < text.size() && letter(text[j + 1]))))
        ++j;
      out.words.emplace_back(text.substr(i, j - i));
      i = j;
    } else if (c == '*' || c == '_' || c == ' ' || c == '\n' || c == '\t' ||
               (c >= '0' && c <= '9')) {
      // Numerals (the numbers of a story's parts) are read as the child counts.
      ++i;
    } else {
      const auto u = static_cast<unsigned char>(c);
      const std::size_t len = u < 0x80 ? 1 : (u >> 5) == 0x6 ? 2 : (u >> 4) == 0xe ? 3 : 4;
      out.marks.emplace_back(text.substr(i, std::min(len, text.size() - i)));
      i += len;
    }
  }
  return out;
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
      : c_(lesson), file_((lesson.lesson.dir / file_name).string()) {}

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
      for (const auto& b : bases_of(word)) {
        if (!c_.lists.bath.contains(b)) continue;
        problem("bath " + word,
                fmt::format("\"{}\" has the a of \"car\" in southern British speech (a "
                            "BATH word), which is not taught here; leave it out",
                            token));
        break;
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
    if (auto r = c_.lists.refused.find(word); r != c_.lists.refused.end()) {
      problem("refused " + word,
              fmt::format("\"{}\" is not for a young child ({}); take it out", token, r->second));
    }
    if (auto a = c_.lists.american.find(word); a != c_.lists.american.end()) {
      problem("american " + word,
              fmt::format("\"{}\" is an American word or spelling{}", token,
                          a->second.empty() ? "" : fmt::format("; say \"{}\"", a->second)));
    }
    if (c_.track == unit_id::kWords && alone && c_.lists.heteronyms.contains(word)) {
      problem("heteronym " + word,
              fmt::format("\"{}\" alone has more than one reading; leave it out or put it in a "
                          "sentence",
                          token));
    }
  }

  void problem(const std::string& key, const std::string& what) {
    if (reported_.insert(key).second) {
      c_.problems.push_back(fmt::format("{}: level {} ({}): {}", file_, c_.level.course,
                                        c_.lesson.manifest.id.str(), what));
    }
  }

  const LessonCheck& c_;
  std::string file_;
  std::set<std::string> reported_;
};

void check_lesson(const LessonCheck& c) {
  check_read_aloud(c);
  for (const auto& [entries, file_name] :
       {std::pair{&c.lesson.examples, "examples.md"},
        std::pair{&c.lesson.second_examples, "second_examples.md"}}) {
    ListCheck list(c, file_name);
    for (const auto& entry : *entries) list.entry(entry);
  }
}

}  // namespace

vantu::Result<CheckData, Problems> read_check_data(const fs::path& content,
                                                   const fs::path& word_lists) {
  auto lexicon = read_lexicon(content / kPronunciationsFile);
  auto lists = read_word_lists(word_lists);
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
    if (track != unit_id::kWords && track != unit_id::kSentences && track != unit_id::kTexts &&
        track != unit_id::kWriting)
      continue;
    LevelReport level;
    level.course = level_name(course.manifest.id.str());
    for (const auto& lesson : course.lessons) {
      // The writing sounds lessons dictate graphemes by their key words; nothing is read.
      if (track == unit_id::kWriting && lesson.dir.filename() == "sounds") continue;
      check_lesson(LessonCheck{lexicon, lists, lesson, track, taught_for(index, lesson),
                               read_aloud_of(lesson), level, report.problems});
    }
    report.levels.push_back(std::move(level));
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
