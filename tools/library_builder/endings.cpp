// The ending rules, by spelling.
#include "endings.hpp"

namespace library_builder {

namespace {

struct Ending {
  std::string_view text;
  bool doubles;  // a consonant before it may double (hopping)
  bool drops_e;  // a base's last e goes before it (hoping, agreed, faces)
  bool after_i;  // it may follow a y turned to i (cried)
};

constexpr Ending kEndings[] = {
    {"s", false, false, false},   {"es", false, true, true},    {"ing", true, true, false},
    {"ed", true, true, true},     {"er", true, true, true},     {"est", true, true, true},
    {"y", true, true, false},     {"ly", false, false, true},   {"ful", false, false, true},
    {"ness", false, false, true}, {"ment", false, false, true},
};

// A vowel letter; the u of qu is a consonant's (quit).
bool vowel_at(std::string_view w, std::size_t i) {
  if (std::string_view("aeiou").find(w[i]) == std::string_view::npos) return false;
  return !(w[i] == 'u' && i > 0 && w[i - 1] == 'q');
}

// One vowel letter, then one consonant that doubles: cop, stab, begin, quit; not snow, fix,
// cool, bomb. f l s z are doubled already where a short word ends (off, bell, kiss, buzz), so
// no ending doubles them (buses, not busses).
bool may_double(std::string_view w) {
  const auto n = w.size();
  if (n < 2 || vowel_at(w, n - 1) ||
      std::string_view("wxyflsz").find(w[n - 1]) != std::string_view::npos)
    return false;
  return vowel_at(w, n - 2) && (n == 2 || !vowel_at(w, n - 3));
}

// One syllable that may double must: "hoping" is no hop + ing, "copy" no cop + y.
bool must_double(std::string_view w) {
  if (!may_double(w)) return false;
  for (std::size_t i = 0; i + 2 < w.size(); ++i) {
    if (vowel_at(w, i)) return false;
  }
  return true;
}

}  // namespace

std::vector<Join> joins(std::string_view word, const WholeWords& whole) {
  std::vector<Join> out;
  if (whole.contains(word)) return out;
  for (const auto& e : kEndings) {
    if (word.size() <= e.text.size() || !word.ends_with(e.text)) continue;
    const std::string stem(word.substr(0, word.size() - e.text.size()));
    const bool plural = e.text == "s" || e.text == "es";
    auto add = [&](std::string base, std::optional<EndingRule> rule) {
      // A plural of two letters is none (is, us, yes); -s never follows an s (class, fuss).
      if (base.size() < (plural ? 3u : 2u) || (e.text == "s" && base.ends_with('s'))) return;
      out.push_back({std::move(base), std::string(e.text), rule});
    };
    if (!e.doubles || !must_double(stem)) add(stem, std::nullopt);
    const auto n = stem.size();
    if (e.doubles && n > 2 && stem[n - 1] == stem[n - 2] && may_double(stem.substr(0, n - 1)))
      add(stem.substr(0, n - 1), EndingRule::Double);
    if (e.drops_e) add(stem + 'e', EndingRule::DropE);
    if (e.after_i && n > 1 && stem.back() == 'i')
      add(stem.substr(0, n - 1) + 'y', EndingRule::YToI);
  }
  return out;
}

}  // namespace library_builder
