// The two kinds of rule a course teaches by name in its metadata's `rules`: spelling rules, which
// settle how a dictated sound is written at its place in a word, and ending rules, which say how
// a base word changes when an ending joins it ("!drop-e" in a reading). The names are the
// content's; each kind is its own type, so neither can stand for the other. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace library_builder {

enum class SpellingRule {
  COrK,           // "c-k": k before e, i and y, c before the other letters
  Ck,             // "ck": ck straight after one short vowel at the end of a short word
  DoubledEnd,     // "ff-ll-ss-zz": doubled at the end of a short word after one short vowel
  NoDoubleStart,  // "no-double-start": no doubled letter starts a word
  SingleEnd,      // "single-end": b d g m n p r t take one letter at the end of a word
};

enum class EndingRule {
  DropE,   // "drop-e": hope + ing -> hoping
  Double,  // "double": hop + ing -> hopping
  YToI,    // "y-to-i": cry + ed -> cried
};

std::string_view name(SpellingRule r);
std::string_view name(EndingRule r);

std::optional<SpellingRule> spelling_rule(std::string_view name);
std::optional<EndingRule> ending_rule(std::string_view name);

// Every known name of the kind, for messages: "c-k, ck, ff-ll-ss-zz, no-double-start, single-end".
std::string spelling_rule_names();
std::string ending_rule_names();

}  // namespace library_builder
