// The committed word lists the content check holds every list to: offensive words
// (offensive.txt), the reviewed exclusions with their reasons (excluded.txt), BATH words (the a
// of "car" in southern British English, bath.txt), American words and spellings (american.txt,
// american_spellings.txt), heteronyms (heteronyms.txt), the irregular forms behind which a
// refused word is still refused (irregular.txt) and the words that only look like a base and an
// ending (not_suffixed.txt). They live in tools/wordlists/ beside content/.
// Single-threaded build tool; nothing here throws.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "endings.hpp"
#include "library_builder.hpp"

namespace library_builder {

struct WordLists {
  // Word -> why no child's list may hold it ("offensive", "violent", ...).
  std::map<std::string, std::string, std::less<>> refused;
  std::set<std::string, std::less<>> bath;
  std::map<std::string, std::string, std::less<>> american;  // word -> the British word
  std::set<std::string, std::less<>> heteronyms;
  // An irregular form -> the word it is a form of ("fought" -> "fight").
  std::map<std::string, std::string, std::less<>> irregular;
  // Words no ending joins ("summer" is no sum + er).
  WholeWords not_suffixed;
  // Word -> its section of excluded.txt, of every section: those of `refused`, and those that
  // only steer the word-list generator away (rare, technical, ...), which the build lets through.
  std::map<std::string, std::string, std::less<>> excluded;
};

// Why the word lists keep `word`, as written, out of the generated lists, or empty: its section
// of excluded.txt ("violent", "rare"), the reason of the refused word it is an irregular form
// of, "offensive", "american" or "heteronym", the first that holds.
std::string kept_out_reason(const std::string& word, const WordLists& lists);

// The folder of the lists for a content folder: tools/wordlists beside it.
std::filesystem::path word_lists_dir(const std::filesystem::path& content);

// Reads offensive.txt, excluded.txt, bath.txt, american.txt, american_spellings.txt,
// heteronyms.txt, irregular.txt and not_suffixed.txt from `dir`. Every file must be there: a
// missing list would let its words through unchecked.
vantu::Result<WordLists, Problems> read_word_lists(const std::filesystem::path& dir);

}  // namespace library_builder
