// Judging words: what an analysis needs that is not taught, and whether a dictated word's
// spelling is open.
#include "decoding.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

namespace library_builder {

namespace {

// The spelling rules the writing lessons teach, by their name in the metadata: where one
// holds, it says which of a sound's spellings belong there (`allowed`, out of `among`).
struct RuleVerdict {
  SpellingRule rule;
  std::set<std::string> among, allowed;
};

bool short_vowel_letter(const Correspondence& c) {
  return c.grapheme.size() == 1 && c.grapheme == c.sound &&
         std::string_view("aeiou").find(c.sound) != std::string_view::npos;
}

// The sounds that have a doubled letter of their own (ff, bb, ...).
bool doubles(std::string_view sound) {
  return sound.size() == 1 && std::string_view("bdfglmnprstz").find(sound) != std::string_view::npos;
}

std::vector<RuleVerdict> rules_at(const Analysis& a, std::size_t k) {
  const auto n = a.base.size();
  const auto& c = a.base[k];
  std::size_t syllables = 0;
  for (const auto& x : a.base) syllables += is_vowel_sound(x.sound) ? 1 : 0;
  const bool end = k + 1 == n;
  const bool after_short = k > 0 && short_vowel_letter(a.base[k - 1]) &&
                           !(k - 1 < a.weak.size() && a.weak[k - 1]);
  std::vector<RuleVerdict> out;
  if (c.sound == "k") {
    // k before e, i and y; c before any other letter.
    if (!end) {
      const bool front =
          std::string_view("eiy").find(a.base[k + 1].grapheme.front()) != std::string_view::npos;
      out.push_back({SpellingRule::COrK, {"c", "k"}, {front ? "k" : "c"}});
    }
    // ck straight after one short vowel at the end of a short word, k after any other sound;
    // nowhere but after a short vowel.
    if (end && syllables == 1)
      out.push_back({SpellingRule::Ck, {"c", "k", "ck"}, {after_short ? "ck" : "k"}});
    else if (!after_short)
      out.push_back({SpellingRule::Ck, {"c", "k", "ck"}, {"c", "k"}});
  }
  if (!doubles(c.sound)) return out;
  const auto single = c.sound, twice = c.sound + c.sound;
  if (end && syllables == 1 && (c.sound == "f" || c.sound == "l" || c.sound == "s" || c.sound == "z")) {
    // ff ll ss zz at the end of a short word straight after one short vowel; one letter after
    // any other sound (a z sound there may be s or z).
    if (after_short)
      out.push_back({SpellingRule::DoubledEnd, c.sound == "z" ? std::set<std::string>{"s", "z", "zz"}
                                                   : std::set<std::string>{single, twice},
                     {twice}});
    else if (c.sound != "z")
      out.push_back({SpellingRule::DoubledEnd, {single, twice}, {single}});
  }
  if (k == 0) out.push_back({SpellingRule::NoDoubleStart, {single, twice}, {single}});
  if (end && std::string_view("bdgmnprt").find(c.sound) != std::string_view::npos)
    out.push_back({SpellingRule::SingleEnd, {single, twice}, {single}});
  return out;
}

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
  for (const auto r : a.rules) {
    if (!t.ending_rules.contains(r)) out.push_back(fmt::format("the ending rule {}", name(r)));
  }
  return out;
}

std::string joined_why(const std::vector<std::string>& m) {
  std::string why;
  for (std::size_t i = 0; i < m.size(); ++i) why += (i ? ", " : "") + m[i];
  return why + " not taught";
}

}  // namespace

std::string not_taught(const Analysis& a, const Taught& t) {
  const auto m = missing(a, t);
  return m.empty() ? std::string() : joined_why(m);
}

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
  v.why = joined_why(best);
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
    std::set<std::string> spellings;
    for (const auto& t : taught.correspondences) {
      if (t.sound == c.sound) spellings.insert(t.grapheme);
    }
    std::set<std::string> others = spellings;
    others.erase(c.grapheme);
    std::set<std::string> untaught;
    for (const auto& r : rules_at(a, k)) {
      // A rule about spellings not taught yet says nothing (zz before it is taught).
      if (std::none_of(r.allowed.begin(), r.allowed.end(),
                       [&](const auto& g) { return spellings.contains(g); }))
        continue;
      const bool known = taught.spelling_rules.contains(r.rule);
      if (!r.among.contains(c.grapheme)) continue;
      if (!r.allowed.contains(c.grapheme)) {
        if (!known) continue;
        std::string want;
        for (const auto& g : r.allowed) want += (want.empty() ? "" : " or ") + g;
        return fmt::format("it breaks the spelling rule \"{}\" taught by this level, which "
                           "writes its sound \"{}\" with {} here",
                           name(r.rule), c.sound, want);
      }
      for (const auto& g : r.among) {
        if (r.allowed.contains(g) || !others.contains(g)) continue;
        if (known)
          others.erase(g);
        else
          untaught.insert(std::string(name(r.rule)));
      }
    }
    if (!others.empty()) {
      std::string list;
      for (const auto& o : others) list += ", " + o;
      std::string rules;
      for (const auto& r : untaught) rules += (rules.empty() ? "" : ", ") + fmt::format("\"{}\"", r);
      return fmt::format("its sound \"{}\" has more than one taught spelling ({}{}){}", c.sound,
                         c.grapheme, list,
                         rules.empty() ? ""
                                       : fmt::format(", and no lesson up to this level teaches "
                                                     "the spelling rule that settles it ({})",
                                                     rules));
    }
  }
  return {};
}

std::vector<std::string> bases_of(const std::string& word, const WholeWords& whole) {
  std::vector<std::string> out{word};
  for (const auto& j : joins(word, whole)) {
    out.push_back(j.base);
    // A second ending behind the first, from the base as it stands (murderers, cheerfully);
    // -s and -es only end a word ("stabbings", never "stabsing").
    if (j.rule) continue;
    for (const auto& k : joins(j.base, whole)) {
      if (k.ending != "s" && k.ending != "es") out.push_back(k.base);
    }
  }
  return out;
}

std::string bath_base(const std::string& word, const WordLists& lists) {
  for (auto& b : bases_of(word, lists.not_suffixed)) {
    if (lists.bath.contains(b)) return b;
  }
  return {};
}

std::vector<std::string> forms_behind(const std::string& word, const Lexicon& lexicon,
                                      const WholeWords& whole) {
  auto it = lexicon.find(word);
  if (it == lexicon.end() || it->second.empty()) return bases_of(word, whole);
  std::vector<std::string> out{word};
  for (const auto& a : it->second) {
    auto forms = spelled_forms(a);
    if (!forms) continue;
    out.insert(out.end(), forms->begin(), forms->end() - 1);
    // A base that ends in a doubled letter before an ending may be the doubling written as a
    // grapheme ("stabbing" read s t a bb +ing): the word behind it has one letter.
    const auto& base = forms->front();
    if (!a.endings.empty() && base.size() > 2 && base.back() == base[base.size() - 2])
      out.push_back(base.substr(0, base.size() - 1));
  }
  return out;
}

}  // namespace library_builder
