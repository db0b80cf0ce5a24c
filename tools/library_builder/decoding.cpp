// Judging words: what an analysis needs that is not taught, and whether a dictated word's
// spelling is open.
#include "decoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace library_builder {

namespace {

// Spellings of one sound that the child chooses between by a taught position rule (ck after a
// short vowel, ff ll ss zz at the end of a short word, s for a final z sound, a doubled letter
// after a short vowel), so a word with them may be dictated alone.
const std::map<std::string, std::set<std::string>, std::less<>> kPositionRules = {
    {"k", {"c", "k", "ck"}}, {"f", {"f", "ff"}}, {"l", {"l", "ll"}}, {"s", {"s", "ss"}},
    {"z", {"s", "z", "zz"}}, {"b", {"b", "bb"}}, {"d", {"d", "dd"}}, {"g", {"g", "gg"}},
    {"m", {"m", "mm"}},      {"n", {"n", "nn"}}, {"p", {"p", "pp"}}, {"r", {"r", "rr"}},
    {"t", {"t", "tt"}}};

// What an analysis needs that is not taught, in words for the message; empty when decodable.
std::vector<std::string> missing(const Analysis& a, const Taught& t) {
  std::vector<std::string> out;
  for (const auto& c : a.base) {
    if (!t.correspondences.contains(c)) {
      out.push_back(fmt::format("the sound \"{}\" spelled \"{}\"", c.sound, c.grapheme));
    }
  }
  const auto n = a.base.size();
  auto vowel_at = [&](std::size_t k) { return k < n && is_vowel_sound(a.base[k].sound); };
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = a.base[k];
    // In southern British speech an r that ends a syllable is not said: the vowel before it is
    // a sound of its own (bear, poor, care), taught with its own grapheme or not at all.
    if ((c.grapheme == "r" || c.grapheme == "rr") && c.sound == "r" && k > 0 && vowel_at(k - 1) &&
        !vowel_at(k + 1)) {
      out.push_back(
          fmt::format("the vowel spelled \"{}\" and \"{}\" (the r ends a syllable and is "
                      "not said)",
                      a.base[k - 1].grapheme, c.grapheme));
    }
    // A split digraph holds one consonant grapheme (cake, bathe); "change" is no a-e.
    if (is_split_digraph(c.grapheme)) {
      std::size_t j = k + 1;
      while (j < n && !vowel_at(j)) ++j;
      if (j - k > 2) {
        std::string inside;
        for (std::size_t i = k + 1; i < j; ++i) inside += a.base[i].grapheme;
        out.push_back(
            fmt::format("\"{}\" split around two graphemes (\"{}\")", c.grapheme, inside));
      }
    }
  }
  std::size_t syllables = 0;
  for (const auto& c : a.base) syllables += is_vowel_sound(c.sound) ? 1 : 0;
  auto need = [&](const char* shape, const char* what) {
    if (!t.shapes.contains(shape)) out.push_back(what);
  };
  if (syllables >= 2) need("two-syllables", "two syllables");
  if (syllables >= 3) need("long-words", "three or more syllables");
  for (std::size_t i = 0; i < n;) {
    if (is_vowel_sound(a.base[i].sound)) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && !is_vowel_sound(a.base[j].sound)) ++j;
    if (j - i >= 2) {
      if (i == 0)
        need("initial-cluster", "consonants together at the start");
      else if (j == n)
        need("final-cluster", "consonants together at the end");
      else
        need("medial-cluster", "consonants together inside the word");
    }
    i = j;
  }
  for (const auto& e : a.endings) {
    if (!t.endings.contains(e)) out.push_back(fmt::format("the ending -{}", e));
  }
  for (const auto& r : a.rules) {
    if (!t.rules.contains(r)) out.push_back(fmt::format("the spelling rule {}", r));
  }
  return out;
}

}  // namespace

Verdict judge(std::string_view token, const Lexicon& lexicon, const Taught& t) {
  Verdict v;
  const auto word = lower(token);
  std::vector<std::string> extra;
  const bool capital = token != "I" && word != token;
  if (capital && !t.marks.contains("capitals")) extra.push_back("a capital letter");
  if (t.tricky_words.contains(word)) {
    v.tricky = true;
    v.decodable = extra.empty();
    if (!v.decodable) v.why = extra.front();
    return v;
  }
  auto it = lexicon.find(word);
  if (it == lexicon.end() || it->second.empty()) {
    v.why = "it has no pronunciation in pronunciations.json";
    return v;
  }
  std::vector<std::string> best;
  bool first = true;
  for (const auto& a : it->second) {
    auto m = missing(a, t);
    m.insert(m.end(), extra.begin(), extra.end());
    if (m.empty()) {
      v.decodable = true;
      v.analysis = &a;
      return v;
    }
    if (first || m.size() < best.size()) best = std::move(m);
    first = false;
  }
  for (std::size_t i = 0; i < best.size(); ++i) v.why += (i ? ", " : "") + best[i];
  v.why += " not taught";
  return v;
}

std::string open_spelling(const Analysis& a, const Taught& taught) {
  const auto n = a.base.size();
  for (std::size_t k = 0; k < n; ++k) {
    const auto& c = a.base[k];
    if (k < a.weak.size() && a.weak[k]) {
      return fmt::format("its weak vowel (spelled \"{}\") could be written with other letters",
                         c.grapheme);
    }
    const bool inside = k > 0 && k + 1 < n;
    std::vector<std::string> others;
    auto rule = kPositionRules.find(c.sound);
    for (const auto& t : taught.correspondences) {
      if (t.sound != c.sound || t.grapheme == c.grapheme) continue;
      if (!inside && rule != kPositionRules.end() && rule->second.contains(t.grapheme) &&
          rule->second.contains(c.grapheme)) {
        continue;
      }
      others.push_back(t.grapheme);
    }
    if (!others.empty()) {
      std::string list;
      for (const auto& o : others) list += ", " + o;
      return fmt::format("its sound \"{}\" has more than one taught spelling ({}{})", c.sound,
                         c.grapheme, list);
    }
  }
  return {};
}

namespace {

// One syllable that ends in one vowel letter and one consonant that doubles (cop, stab; not
// snow, fix, cool).
bool short_closed(std::string_view w) {
  auto vowel = [](char c) { return std::string_view("aeiou").find(c) != std::string_view::npos; };
  const auto n = w.size();
  if (n < 3 || vowel(w[n - 1]) ||
      std::string_view("wxy").find(w[n - 1]) != std::string_view::npos || !vowel(w[n - 2]) ||
      vowel(w[n - 3]))
    return false;
  return std::none_of(w.begin(), w.end() - 2, vowel);
}

}  // namespace

std::vector<std::string> bases_of(const std::string& word) {
  // An ending with a vowel may have doubled the base's last letter or dropped its e (stabbing,
  // hoping); any but -s, -ing and -y may stand after a y turned to i (babies, happiness).
  struct Ending {
    std::string_view text;
    bool vowel;
    bool after_i;
  };
  static constexpr Ending kEndings[] = {
      {"s", false, false},  {"es", false, true},   {"ed", true, true},   {"ing", true, false},
      {"er", true, true},   {"est", true, true},   {"y", true, false},   {"ly", false, true},
      {"ful", false, true}, {"ness", false, true}, {"ment", false, true}};
  // One ending off `w`: its stems to `out`; `plural` says whether -s and -es may go, which only
  // end a word ("stabbings", never "stabsing"); no -s goes from "ss" (class, fuss).
  auto strip = [](const std::string& w, bool plural, std::vector<std::string>& out) {
    std::vector<std::string> literal;
    for (const auto& e : kEndings) {
      // A stem of three letters at least: "holy" is no "ho" + ly.
      if (w.size() < e.text.size() + 3 || !w.ends_with(e.text)) continue;
      if ((e.text == "s" || e.text == "es") && !plural) continue;
      if (e.text == "s" && w.ends_with("ss")) continue;
      auto stem = w.substr(0, w.size() - e.text.size());
      // Before a vowel, a short word's last consonant doubles (copping), so "copy" is no "cop".
      if (!e.vowel || !short_closed(stem)) {
        out.push_back(stem);
        literal.push_back(stem);
      }
      if (e.vowel) {
        out.push_back(stem + "e");
        if (stem.size() > 2 && stem.back() == stem[stem.size() - 2])
          out.push_back(stem.substr(0, stem.size() - 1));
      }
      if (e.after_i && stem.size() > 1 && stem.back() == 'i')
        out.push_back(stem.substr(0, stem.size() - 1) + 'y');
    }
    return literal;
  };
  std::vector<std::string> out{word};
  // A second ending behind the first, from the stem as it stands (murderers, cheerfully).
  for (const auto& stem : strip(word, true, out)) strip(stem, false, out);
  return out;
}

std::vector<std::string> forms_behind(const std::string& word, const Lexicon& lexicon) {
  auto it = lexicon.find(word);
  if (it == lexicon.end() || it->second.empty()) return bases_of(word);
  std::vector<std::string> out{word};
  for (const auto& a : it->second) {
    if (auto forms = spelled_forms(a)) out.insert(out.end(), forms->begin(), forms->end() - 1);
  }
  return out;
}

}  // namespace library_builder
