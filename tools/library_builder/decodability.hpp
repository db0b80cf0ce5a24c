// The decodability check: every word a child reads or writes must be made of what the lesson's
// dependencies taught (sound-to-spelling correspondences, word shapes, endings, spelling rules,
// tricky words and text marks), or stand on the lesson's read-aloud list. Works on sounds: each
// word's analysis comes from the pronunciation table content/pronunciations.json.
// Single-threaded build tool; nothing here throws.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "library_builder.hpp"
#include "pronunciations.hpp"
#include "taught.hpp"
#include "word_lists.hpp"

namespace library_builder {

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
