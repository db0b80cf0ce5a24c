// Whether one word can be worked out from what a lesson taught: read from its sounds, or,
// dictated alone, written with one taught spelling for each sound. Single-threaded build tool;
// nothing here throws.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pronunciations.hpp"
#include "taught.hpp"
#include "word_lists.hpp"

namespace library_builder {

struct Verdict {
  bool decodable = false;
  bool tricky = false;
  const Analysis* analysis = nullptr;  // the decodable one, when there is one
  std::string why;                     // what is missing, when not decodable
};

// `token` as written (a capital needs the capitals mark), judged by its analyses in `lexicon`.
Verdict judge(std::string_view token, const Lexicon& lexicon, const Taught& t);

// What one reading needs that `t` does not teach ("the sound \"oa\" spelled \"ow\", two
// syllables not taught"), or empty when the reading decodes: every correspondence, shape,
// ending and ending rule taught, and the reading British (no r said at a syllable's end, one
// consonant grapheme inside a split digraph).
std::string not_taught(const Analysis& a, const Taught& t);

// Why a word dictated alone cannot be worked out from its sounds, or empty. Each sound needs
// one taught spelling, or spellings that a spelling rule of `taught.spelling_rules` tells apart there
// (c-k, ck, ff-ll-ss-zz, no-double-start, single-end); a rule not taught yet settles nothing,
// and a word that breaks a taught rule ("gas") cannot be worked out either. A weak vowel
// ("attend") could be written with several letters.
std::string open_spelling(const Analysis& a, const Taught& taught);

// The word, then the bases of one or two endings that `joins` allows: "fastest" -> "fast",
// "hoping" -> "hope", "stabbings" -> "stab", "happiness" -> "happy". Cut by spelling, so some
// are no words ("matter" -> "matt"); callers look them up in a list.
std::vector<std::string> bases_of(const std::string& word, const WholeWords& whole);

// The BATH word of bath.txt that `word` is, or is behind its endings ("fastest": "fast"), or
// empty.
std::string bath_base(const std::string& word, const WordLists& lists);

// The word and the words its endings hide, for the lists that refuse a word in every form. A
// word with readings is cut where they put its endings ("stabbing": s t a b +ing !double ->
// "stab", as is s t a bb +ing; "butter", read b u tt er, is whole); any other word is cut by
// bases_of.
std::vector<std::string> forms_behind(const std::string& word, const Lexicon& lexicon,
                                      const WholeWords& whole);

}  // namespace library_builder
