// Display helpers: what the screens show of engine data, and the order of the course lists.
// Pure functions of their arguments (no engine, signal or file); safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "vantu/interned_string.hpp"

namespace ludora::utils {

// CommonMark without extensions, rendered as the reference renderer does; raw HTML in the text
// passes through unchanged. An empty text gives an empty string.
std::string markdown_to_html(std::string_view markdown);

// The course's and the lesson's instructions as one Markdown text: either alone when the other
// is empty, both under their own headings otherwise.
std::string join_instructions(std::string_view course, std::string_view lesson);

// The label of a unit score: emoji and words with `with_text`, the emoji alone without.
// `marked` (on the mastered list) wins over any score; exactly 0 reads as not started.
std::string score_label(bool with_text, bool marked, float score);

// Words cut at every character that is not a letter or digit and at case changes
// ("ABCBook" gives "Abc Book", "the_little_house" gives "The Little House").
std::string title_case(std::string_view text);

// "Words - Level 3 - lesson", "Texts - The Fox - Level 2 - lesson"; the identifier's own text
// when it has no such form.
std::string lesson_display_name(vantu::InternedString id);
// "Words - Level 3", "Texts - The Fox - Level 2"; the identifier's own text otherwise.
std::string course_display_name(vantu::InternedString id);

// Course order: by track (symbols, words, sentences, texts, writing, then any other), in the
// texts track by the text's name, then by level number, then by the identifier's bytes.
bool course_id_less(vantu::InternedString a, vantu::InternedString b);

}  // namespace ludora::utils
