// The pronunciation table content/pronunciations.json: each word's analyses into
// grapheme=sound correspondences, endings and spelling rules, on which the decodability check
// works. Single-threaded build tool; nothing here throws.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "endings.hpp"
#include "library_builder.hpp"
#include "rules.hpp"

namespace library_builder {

// One grapheme and the sound it stands for in a word, as "grapheme=sound" in the table.
struct Correspondence {
  std::string grapheme;
  std::string sound;
  auto operator<=>(const Correspondence&) const = default;
};

// One way to read a word: its base's correspondences, then the endings added and the ending
// rules that joined them ("hoping": h=h o-e=oa p=p +ing !drop-e).
struct Analysis {
  std::vector<Correspondence> base;
  // Per correspondence of `base`: a vowel said weakly in speech ("a=a~" in "attend"), read with
  // the letter's own sound but heard as a sound many spellings could write.
  std::vector<bool> weak;
  std::vector<std::string> endings;
  std::vector<EndingRule> rules;
};

// Lower-case word -> its analyses (a word may have more than one pronunciation).
using Lexicon = std::map<std::string, std::vector<Analysis>, std::less<>>;

// Reads the table; a missing file gives an empty table, so every word is reported unknown.
// `whole`: the words no ending joins.
vantu::Result<Lexicon, Problems> read_lexicon(const std::filesystem::path& file,
                                              const WholeWords& whole);

// Parses one analysis and checks that it spells `word`, each ending joined to the form before
// it as `joins` allows; the error says what is wrong.
vantu::Result<Analysis, std::string> parse_analysis(std::string_view word, std::string_view text,
                                                    const WholeWords& whole);

// The words an analysis spells: its base, then the base with each ending in turn, the last
// being the word itself ("stabbings": stab, stabbing, stabbings). The error says why it spells
// none.
vantu::Result<std::vector<std::string>, std::string> spelled_forms(const Analysis& a);

// A sound that makes a syllable; every other sound is a consonant.
bool is_vowel_sound(std::string_view sound);

// A split digraph's grapheme: a vowel, "-", "e" ("a-e" of "cake").
bool is_split_digraph(std::string_view grapheme);

}  // namespace library_builder
