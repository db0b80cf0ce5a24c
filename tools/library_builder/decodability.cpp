// The decodability check and its per-level report.
#include "decodability.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace library_builder {

namespace fs = std::filesystem;
using vantu::InternedString;

namespace {

// Sounds that make a syllable; every other sound is a consonant.
const std::set<std::string, std::less<>> kVowelSounds = {
    "a",  "e",  "i",  "o",  "u",  "ai",  "ee",  "igh", "oa", "oo", "oo-short",
    "ar", "or", "ur", "ow", "oi", "ear", "air", "ure", "uh", "yoo"};

// Spellings of one sound that the child chooses between by a taught position rule (ck after a
// short vowel, ff ll ss zz at the end of a short word, s for a final z sound, a doubled letter
// after a short vowel), so a word with them may be dictated alone.
const std::map<std::string, std::set<std::string>, std::less<>> kPositionRules = {
    {"k", {"c", "k", "ck"}}, {"f", {"f", "ff"}}, {"l", {"l", "ll"}}, {"s", {"s", "ss"}},
    {"z", {"s", "z", "zz"}}, {"b", {"b", "bb"}}, {"d", {"d", "dd"}}, {"g", {"g", "gg"}},
    {"m", {"m", "mm"}},      {"n", {"n", "nn"}}, {"p", {"p", "pp"}}, {"r", {"r", "rr"}},
    {"t", {"t", "tt"}}};

bool is_split_digraph(std::string_view g) { return g.size() == 3 && g[1] == '-' && g[2] == 'e'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// "ludora::en::texts::the_red_hen::1" -> "texts the_red_hen 1".
std::string level_name(std::string_view id) {
  std::string s(id);
  if (s.starts_with("ludora::en::")) s.erase(0, 12);
  for (std::size_t at; (at = s.find("::")) != std::string::npos;) s.replace(at, 2, " ");
  return s;
}

const std::vector<std::string>* values(const std::optional<vantu::data::Metadata>& m,
                                       std::string_view key) {
  if (!m) return nullptr;
  auto it = m->find(std::string(key));
  return it == m->end() ? nullptr : &it->second;
}

void add_taught(const std::optional<vantu::data::Metadata>& m, Taught& t) {
  if (const auto* v = values(m, "correspondences")) {
    for (const auto& c : *v) {
      auto eq = c.find('=');
      if (eq != std::string::npos) t.correspondences.insert({c.substr(0, eq), c.substr(eq + 1)});
    }
  }
  auto add = [&](std::string_view key, auto& set, bool lowered) {
    if (const auto* v = values(m, key)) {
      for (const auto& x : *v) set.insert(lowered ? lower(x) : x);
    }
  };
  add("shapes", t.shapes, false);
  add("endings", t.endings, false);
  add("rules", t.rules, false);
  add("tricky_words", t.tricky_words, true);
  add("marks", t.marks, false);
}

struct Index {
  std::map<InternedString, const CourseSource*> courses;
  std::map<InternedString, std::pair<const CourseSource*, const LessonSource*>> lessons;
};

Taught taught_for(const Index& index, const CourseSource& course, const LessonSource& lesson) {
  Taught t;
  std::set<InternedString> seen;
  std::vector<InternedString> todo{lesson.manifest.id};
  while (!todo.empty()) {
    auto unit = todo.back();
    todo.pop_back();
    if (!seen.insert(unit).second) continue;
    if (auto l = index.lessons.find(unit); l != index.lessons.end()) {
      add_taught(l->second.second->manifest.metadata, t);
      todo.insert(todo.end(), l->second.second->manifest.dependencies.begin(),
                  l->second.second->manifest.dependencies.end());
      todo.push_back(l->second.first->manifest.id);
    } else if (auto c = index.courses.find(unit); c != index.courses.end()) {
      add_taught(c->second->manifest.metadata, t);
      todo.insert(todo.end(), c->second->manifest.dependencies.begin(),
                  c->second->manifest.dependencies.end());
    }
  }
  (void)course;
  return t;
}

// What an analysis needs that is not taught, in words for the message; empty when decodable.
std::vector<std::string> missing(const Analysis& a, const Taught& t) {
  std::vector<std::string> out;
  for (const auto& c : a.base) {
    if (!t.correspondences.contains(c)) {
      out.push_back(fmt::format("the sound \"{}\" spelled \"{}\"", c.sound, c.grapheme));
    }
  }
  const auto n = a.base.size();
  auto vowel_at = [&](std::size_t k) { return k < n && kVowelSounds.contains(a.base[k].sound); };
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = a.base[k];
    // In southern British speech an r that ends a syllable is not said: the vowel before it is
    // a sound of its own (bear, poor, care), taught with its own grapheme or not at all.
    if ((c.grapheme == "r" || c.grapheme == "rr") && c.sound == "r" && k > 0 && vowel_at(k - 1) &&
        !vowel_at(k + 1)) {
      out.push_back(
          fmt::format("the vowel spelled \"{}\" and \"{}\" (the r ends a syllable and is "
                      "not said)",
                      a.base[k - 1].grapheme, c.grapheme));
    }
    // A split digraph holds one consonant grapheme (cake, bathe); "change" is no a-e.
    if (is_split_digraph(c.grapheme)) {
      std::size_t j = k + 1;
      while (j < n && !vowel_at(j)) ++j;
      if (j - k > 2) {
        std::string inside;
        for (std::size_t i = k + 1; i < j; ++i) inside += a.base[i].grapheme;
        out.push_back(
            fmt::format("\"{}\" split around two graphemes (\"{}\")", c.grapheme, inside));
      }
    }
  }
  std::size_t syllables = 0;
  for (const auto& c : a.base) syllables += kVowelSounds.contains(c.sound) ? 1 : 0;
  auto need = [&](const char* shape, const char* what) {
    if (!t.shapes.contains(shape)) out.push_back(what);
  };
  if (syllables >= 2) need("two-syllables", "two syllables");
  if (syllables >= 3) need("long-words", "three or more syllables");
  for (std::size_t i = 0; i < n;) {
    if (kVowelSounds.contains(a.base[i].sound)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && !kVowelSounds.contains(a.base[j].sound)) ++j;
    if (j - i >= 2) {
      if (i == 0)
        need("initial-cluster", "consonants together at the start");
      else if (j == n)
        need("final-cluster", "consonants together at the end");
      else
        need("medial-cluster", "consonants together inside the word");
    }
    i = j;
  }
  for (const auto& e : a.endings) {
    if (!t.endings.contains(e)) out.push_back(fmt::format("the ending -{}", e));
  }
  for (const auto& r : a.rules) {
    if (!t.rules.contains(r)) out.push_back(fmt::format("the spelling rule {}", r));
  }
  return out;
}

struct Verdict {
  bool decodable = false;
  bool tricky = false;
  const Analysis* analysis = nullptr;  // the decodable one, when there is one
  std::string why;                     // what is missing, when not decodable
};

Verdict judge(std::string_view token, const Lexicon& lexicon, const Taught& t) {
  Verdict v;
  const auto word = lower(token);
  std::vector<std::string> extra;
  const bool capital = token != "I" && word != token;
  if (capital && !t.marks.contains("capitals")) extra.push_back("a capital letter");
  if (t.tricky_words.contains(word)) {
    v.tricky = true;
    v.decodable = extra.empty();
    if (!v.decodable) v.why = extra.front();
    return v;
  }
  auto it = lexicon.find(word);
  if (it == lexicon.end() || it->second.empty()) {
    v.why = "it has no pronunciation in pronunciations.json";
    return v;
  }
  std::vector<std::string> best;
  bool first = true;
  for (const auto& a : it->second) {
    auto m = missing(a, t);
    m.insert(m.end(), extra.begin(), extra.end());
    if (m.empty()) {
      v.decodable = true;
      v.analysis = &a;
      return v;
    }
    if (first || m.size() < best.size()) best = std::move(m);
    first = false;
  }
  for (std::size_t i = 0; i < best.size(); ++i) v.why += (i ? ", " : "") + best[i];
  v.why += " not taught";
  return v;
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

std::set<std::string> read_aloud_of(const LessonSource& lesson) {
  std::set<std::string> out;
  if (const auto* v = values(lesson.manifest.metadata, "read_aloud")) {
    for (const auto& w : *v) out.insert(lower(w));
  }
  return out;
}

}  // namespace

vantu::Result<Analysis, std::string> parse_analysis(std::string_view word, std::string_view text) {
  Analysis a;
  std::istringstream in{std::string(text)};
  std::string item;
  while (in >> item) {
    if (item.size() > 1 && item[0] == '+') {
      a.endings.push_back(item.substr(1));
    } else if (item.size() > 1 && item[0] == '!') {
      a.rules.push_back(item.substr(1));
    } else if (auto eq = item.find('=');
               eq != std::string::npos && eq > 0 && eq + 1 < item.size()) {
      if (!a.endings.empty())
        return vantu::unexpected<std::string>("a correspondence after an ending");
      auto sound = item.substr(eq + 1);
      const bool weak = sound.size() > 1 && sound.back() == '~';
      if (weak) sound.pop_back();
      a.base.push_back({item.substr(0, eq), std::move(sound)});
      a.weak.push_back(weak);
    } else {
      return vantu::unexpected<std::string>(
          fmt::format("\"{}\" is no grapheme=sound, +ending or !rule", item));
    }
  }
  if (a.base.empty()) return vantu::unexpected<std::string>("no correspondences");
  // The analysis must spell the word: a split digraph's e comes after the consonants that
  // follow it (ca-ke, cha-nge), before the next vowel.
  std::string spelled;
  bool pending_e = false;
  std::size_t inside = 0;
  for (const auto& c : a.base) {
    const bool vowel = kVowelSounds.contains(c.sound);
    if (pending_e && vowel) {
      if (inside == 0) return vantu::unexpected<std::string>("a split digraph with nothing inside");
      spelled += 'e';
      pending_e = false;
    }
    if (is_split_digraph(c.grapheme)) {
      if (pending_e) return vantu::unexpected<std::string>("two split digraphs overlap");
      spelled += c.grapheme[0];
      pending_e = true;
      inside = 0;
      continue;
    }
    spelled += c.grapheme;
    ++inside;
  }
  if (pending_e) {
    if (inside == 0) return vantu::unexpected<std::string>("a split digraph with nothing inside");
    spelled += 'e';
  }
  auto has = [&](std::string_view r) {
    return std::find(a.rules.begin(), a.rules.end(), r) != a.rules.end();
  };
  for (std::size_t i = 0; i < a.endings.size(); ++i) {
    const auto& e = a.endings[i];
    if (i == 0) {
      if (has("drop-e") && spelled.ends_with('e')) spelled.pop_back();
      if (has("double") && !spelled.empty()) spelled += spelled.back();
      if (has("y-to-i") && spelled.ends_with('y')) spelled.back() = 'i';
    }
    spelled += e;
  }
  if (spelled != word) {
    return vantu::unexpected<std::string>(fmt::format("the analysis spells \"{}\"", spelled));
  }
  return a;
}

vantu::Result<Lexicon, Problems> read_lexicon(const fs::path& file) {
  Lexicon lexicon;
  std::error_code ec;
  if (!fs::exists(file, ec)) return lexicon;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in)
    return vantu::unexpected<Problems>(Problems{fmt::format("{}: cannot be read", file.string())});
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(ss.str());
  } catch (const std::exception& e) {
    return vantu::unexpected<Problems>(
        Problems{fmt::format("{}: not valid JSON: {}", file.string(), e.what())});
  }
  Problems problems;
  if (!j.is_object())
    problems.push_back(fmt::format("{}: must map each word to a list of analyses", file.string()));
  else {
    for (const auto& [word, list] : j.items()) {
      if (!list.is_array()) {
        problems.push_back(
            fmt::format("{}: \"{}\": must be a list of analyses", file.string(), word));
        continue;
      }
      auto& out = lexicon[word];
      for (const auto& item : list) {
        if (!item.is_string()) {
          problems.push_back(
              fmt::format("{}: \"{}\": an analysis must be a string", file.string(), word));
          continue;
        }
        auto a = parse_analysis(word, item.get<std::string>());
        if (!a) {
          problems.push_back(fmt::format("{}: \"{}\": {}", file.string(), word, a.error()));
        } else {
          out.push_back(std::move(*a));
        }
      }
    }
  }
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));
  return lexicon;
}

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

namespace {

// Why a word dictated alone cannot be worked out from its sounds, or empty. Each sound needs
// one taught spelling; spellings told apart by position (ck after a short vowel, ff ll ss zz at
// the end, s for a final z) count as one, except inside the word, where "offer", "butter" and
// "medal" leave the choice open. A weak vowel ("attend") could be written with several letters.
std::string open_spelling(const Analysis& a, const Taught& taught) {
  const auto n = a.base.size();
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = a.base[k];
    if (k < a.weak.size() && a.weak[k]) {
      return fmt::format("its weak vowel (spelled \"{}\") could be written with other letters",
                         c.grapheme);
    }
    const bool inside = k > 0 && k + 1 < n;
    std::vector<std::string> others;
    auto rule = kPositionRules.find(c.sound);
    for (const auto& t : taught.correspondences) {
      if (t.sound != c.sound || t.grapheme == c.grapheme) continue;
      if (!inside && rule != kPositionRules.end() && rule->second.contains(t.grapheme) &&
          rule->second.contains(c.grapheme)) {
        continue;
      }
      others.push_back(t.grapheme);
    }
    if (!others.empty()) {
      std::string list;
      for (const auto& o : others) list += ", " + o;
      return fmt::format("its sound \"{}\" has more than one taught spelling ({}{})", c.sound,
                         c.grapheme, list);
    }
  }
  return {};
}

// The word without a common ending, in the forms its base may take ("fastest" -> "fast").
std::vector<std::string> bases_of(const std::string& word) {
  std::vector<std::string> out{word};
  for (std::string_view e : {"s", "es", "ed", "ing", "er", "est", "y", "ly"}) {
    if (word.size() <= e.size() + 1 || !word.ends_with(e)) continue;
    auto stem = word.substr(0, word.size() - e.size());
    out.push_back(stem);
    out.push_back(stem + "e");
    if (stem.size() > 2 && stem.back() == stem[stem.size() - 2])
      out.push_back(stem.substr(0, stem.size() - 1));
  }
  return out;
}

}  // namespace

DecodabilityReport check_decodability(const std::vector<CourseSource>& courses,
                                      const Lexicon& lexicon, const WordLists& lists) {
  Index index;
  for (const auto& c : courses) {
    index.courses[c.manifest.id] = &c;
    for (const auto& l : c.lessons) index.lessons[l.manifest.id] = {&c, &l};
  }
  DecodabilityReport report;
  for (const auto& course : courses) {
    const auto track = track_of(course.manifest.id.str());
    if (track != "words" && track != "sentences" && track != "texts" && track != "writing")
      continue;
    LevelReport level;
    level.course = level_name(course.manifest.id.str());
    for (const auto& lesson : course.lessons) {
      // The writing sounds lessons dictate graphemes by their key words; nothing is read.
      if (track == "writing" && lesson.dir.filename() == "sounds") continue;
      const auto taught = taught_for(index, course, lesson);
      const auto listed = read_aloud_of(lesson);
      const bool dictation = track == "writing";
      const bool bath_taught = taught.correspondences.contains({"a", "ar"});
      for (const auto& w : listed) {
        level.read_aloud.insert(w);
        if (judge(w, lexicon, taught).decodable) {
          report.problems.push_back(fmt::format(
              "{}: level {} ({}): \"{}\" is on the read-aloud list but is decodable; take it off "
              "the list",
              (lesson.dir / "lesson.json").string(), level.course, lesson.manifest.id.str(), w));
        }
      }
      auto check_list = [&](const std::vector<std::string>& entries, const char* file_name) {
        const auto file = (lesson.dir / file_name).string();
        std::set<std::string> reported;
        auto problem = [&](const std::string& key, const std::string& what) {
          if (reported.insert(key).second) {
            report.problems.push_back(fmt::format("{}: level {} ({}): {}", file, level.course,
                                                  lesson.manifest.id.str(), what));
          }
        };
        for (const auto& entry : entries) {
          const auto tokens = tokenize(entry);
          for (const auto& mark : tokens.marks) {
            if (!taught.marks.contains(mark)) {
              problem("mark " + mark, fmt::format("the mark \"{}\" is not taught", mark));
            }
          }
          const bool alone = tokens.words.size() == 1;
          for (const auto& token : tokens.words) {
            ++level.words;
            const auto word = lower(token);
            if (auto r = lists.refused.find(word); r != lists.refused.end()) {
              problem("refused " + word,
                      fmt::format("\"{}\" is not for a young child ({}); take it out", token,
                                  r->second));
            }
            if (auto a = lists.american.find(word); a != lists.american.end()) {
              problem("american " + word,
                      fmt::format("\"{}\" is an American word or spelling{}", token,
                                  a->second.empty() ? "" : fmt::format("; say \"{}\"", a->second)));
            }
            if (track == "words" && alone && lists.heteronyms.contains(word)) {
              problem("heteronym " + word,
                      fmt::format("\"{}\" alone has more than one reading; leave it out or put "
                                  "it in a sentence",
                                  token));
            }
            const auto v = judge(token, lexicon, taught);
            if ((track == "words" || dictation) && !bath_taught && !v.tricky) {
              for (const auto& b : bases_of(word)) {
                if (!lists.bath.contains(b)) continue;
                problem("bath " + word,
                        fmt::format("\"{}\" has the a of \"car\" in southern British speech (a "
                                    "BATH word), which is not taught here; leave it out",
                                    token));
                break;
              }
            }
            if (v.decodable) {
              if (dictation && alone && v.analysis) {
                if (auto why = open_spelling(*v.analysis, taught); !why.empty()) {
                  problem("alone " + word,
                          fmt::format("\"{}\" is dictated alone, but {}; dictate it in a "
                                      "sentence",
                                      token, why));
                }
              }
              continue;
            }
            ++level.not_decodable;
            if (listed.contains(word)) continue;
            ++level.unlisted;
            problem(word, fmt::format("\"{}\" is not decodable: {}", token, v.why));
          }
        }
      };
      check_list(lesson.examples, "examples.md");
      check_list(lesson.second_examples, "second_examples.md");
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
