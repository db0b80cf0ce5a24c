// The builder's verdicts on candidate words, for the word-list generator (tools/wordlists): the
// generator proposes words and their readings, and these verdicts decide, so that every rule the
// build holds the content to is written once, in the builder. Single-threaded; nothing here
// throws.
//
// The input is JSON, one object a line, of two kinds:
//
//   {"define": "symbols 5", "correspondences": ["s=s", ...], "shapes": [...], "endings": [...],
//    "rules": [...]}
//     names a taught set (the metadata's keys, each optional) for the word lines after it; a rule
//     name must be a known spelling or ending rule;
//   {"word": "hoping", "taught": "symbols 5", "readings": ["h=h o-e=oa p=p +ing !drop-e"]}
//     asks about a word; "taught" and "readings" are optional.
//
// Each word line gets one line of output, in order:
//
//   {"word": "hoping", "kept_out": "violent" or null, "irregular_of": "fight" or null,
//    "bath": "fast" or null, "joins": [{"base": "hope", "ending": "ing", "rule": "drop-e"}, ...],
//    "readings": [{"decodes": true, "why": "", "open": ""}, ...]}
//
// kept_out: why the word lists keep the word out (kept_out_reason); irregular_of: the word an
// irregular form belongs to; bath: the BATH word it is or ends on; joins: every base and ending
// the ending rules allow for the word (endings.hpp), "rule" null where none joins them. A
// reading's ending and rule must be one of these. One verdict per reading, read
// against the taught set: "why" says what the reading needs that is not taught, or why it is no
// reading of the word (empty when it decodes); "open" why the word dictated alone could not be
// written from its sounds with that reading (empty when it could).
#pragma once

#include <istream>
#include <string>

#include "library_builder.hpp"
#include "word_lists.hpp"

namespace library_builder {

// The verdicts for every word line of `in`, appended to `out`; the error names the input line
// that is not understood.
vantu::Result<void, std::string> judge_lines(std::istream& in, const WordLists& lists,
                                             std::string& out);

}  // namespace library_builder
