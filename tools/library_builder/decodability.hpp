// The decodability check: every word a child reads or writes must be made of what the lesson's
// dependencies taught (sound-to-spelling correspondences, word shapes, endings, spelling rules,
// tricky words and text marks), or stand on the lesson's read-aloud list. Works on sounds: each
// word's analysis comes from the pronunciation table content/pronunciations.json.
// Single-threaded build tool; nothing here throws.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_builder.hpp"
#include "word_lists.hpp"

namespace library_builder {

// One grapheme and the sound it stands for in a word, as "grapheme=sound" in the table.
struct Correspondence {
  std::string grapheme;
  std::string sound;
  auto operator<=>(const Correspondence&) const = default;
};

// One way to read a word: its base's correspondences, then the endings added and the spelling
// rules that joined them ("hoping": h=h o-e=oa p=p +ing !drop-e).
struct Analysis {
  std::vector<Correspondence> base;
  // Per correspondence of `base`: a vowel said weakly in speech ("a=a~" in "attend"), read with
  // the letter's own sound but heard as a sound many spellings could write.
  std::vector<bool> weak;
  std::vector<std::string> endings;
  std::vector<std::string> rules;
};

// Lower-case word -> its analyses (a word may have more than one pronunciation).
using Lexicon = std::map<std::string, std::vector<Analysis>, std::less<>>;

// Reads the table; a missing file gives an empty table, so every word is reported unknown.
vantu::Result<Lexicon, Problems> read_lexicon(const std::filesystem::path& file);

// Parses one analysis and checks that it spells `word`; the error says what is wrong.
vantu::Result<Analysis, std::string> parse_analysis(std::string_view word, std::string_view text);

// Reads the table of the content folder `content` and the word lists in `word_lists`
// (tools/wordlists beside content/ when not given).
struct CheckData {
  Lexicon lexicon;
  WordLists lists;
};
vantu::Result<CheckData, Problems> read_check_data(const std::filesystem::path& content,
                                                   const std::filesystem::path& word_lists);
inline vantu::Result<CheckData, Problems> read_check_data(const std::filesystem::path& content) {
  return read_check_data(content, word_lists_dir(content));
}

// Everything a lesson may use: gathered from its own and its course's metadata and from every
// unit reached through their dependencies.
struct Taught {
  std::set<Correspondence> correspondences;
  std::set<std::string, std::less<>> shapes, endings, rules, tricky_words, marks;
};

// One course's figures: word tokens checked, those not decodable without the read-aloud lists,
// those neither decodable nor listed, and the read-aloud words of its lessons.
struct LevelReport {
  std::string course;
  std::size_t words = 0;
  std::size_t not_decodable = 0;
  std::size_t unlisted = 0;
  std::set<std::string> read_aloud;
};

struct DecodabilityReport {
  Problems problems;  // one line each: file, level, word, what is missing
  std::vector<LevelReport> levels;
};

// Also holds every list to the committed word lists: no refused word anywhere, no American word
// or spelling, no heteronym alone in a words list, no BATH word in a words list or a dictation
// before the a of "car" is taught.
DecodabilityReport check_decodability(const std::vector<CourseSource>& courses,
                                      const Lexicon& lexicon, const WordLists& lists);

// The per-level table for the developer, one line per course.
std::string format_report(const DecodabilityReport& report);

}  // namespace library_builder
