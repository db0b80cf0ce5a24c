// How an ending joins a base word: which bases a word with an ending may come from, and with
// which ending rule. The one judge of joins, for the build's checks and for the word-list
// generator (`library_builder judge`). By spelling alone; whether the sounds fit is the
// reader's question. Single-threaded build tool; nothing here throws.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules.hpp"

namespace library_builder {

// A base and one ending that spell a word, and the ending rule that joins them, if any
// ("hopping": hop +ing !double).
struct Join {
  std::string base;
  std::string ending;
  std::optional<EndingRule> rule;
  auto operator<=>(const Join&) const = default;
};

// Words that only look like a base and an ending ("summer", "only"): not_suffixed.txt.
using WholeWords = std::set<std::string, std::less<>>;

// Every join the ending rules allow for `word`, by ending (-s, -es, -ing, -ed, -er, -est, -y,
// -ly, -ful, -ness, -ment), each as it stands, then doubled, then with its e dropped, then with
// its y turned to i. Double: before -ing, -ed, -er, -est and -y, after one vowel letter and one
// consonant but f, l, s, z, w, x and y (hop, begin, quit); a short word so ending must double
// (no hop +ing for "hoping"). Drop-e: a base's last e, before the same endings and -es (hope,
// agree); a reading's !drop-e drops a split digraph's e (pronunciations.hpp). Y-to-i: before
// any ending but -s, -ing and -y. A base has two letters at least, three before -s and -es,
// and -s never follows an s. None for a word of `whole`.
std::vector<Join> joins(std::string_view word, const WholeWords& whole);

}  // namespace library_builder
