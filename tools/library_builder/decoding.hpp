// Whether one word can be worked out from what a lesson taught: read from its sounds, or,
// dictated alone, written with one taught spelling for each sound. Single-threaded build tool;
// nothing here throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pronunciations.hpp"
#include "taught.hpp"

namespace library_builder {

struct Verdict {
  bool decodable = false;
  bool tricky = false;
  const Analysis* analysis = nullptr;  // the decodable one, when there is one
  std::string why;                     // what is missing, when not decodable
};

// `token` as written (a capital needs the capitals mark), judged by its analyses in `lexicon`.
Verdict judge(std::string_view token, const Lexicon& lexicon, const Taught& t);

// Why a word dictated alone cannot be worked out from its sounds, or empty. Each sound needs
// one taught spelling; spellings told apart by position (ck after a short vowel, ff ll ss zz at
// the end, s for a final z) count as one, except inside the word, where "offer", "butter" and
// "medal" leave the choice open. A weak vowel ("attend") could be written with several letters.
std::string open_spelling(const Analysis& a, const Taught& taught);

// The word without a common ending, in the forms its base may take ("fastest" -> "fast").
std::vector<std::string> bases_of(const std::string& word);

}  // namespace library_builder
