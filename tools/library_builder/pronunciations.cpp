// Reading the pronunciation table and checking each analysis against its word.
#include "pronunciations.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace library_builder {

namespace fs = std::filesystem;

namespace {

// Sounds that make a syllable; every other sound is a consonant.
const std::set<std::string, std::less<>> kVowelSounds = {
    "a",  "e",  "i",  "o",  "u",  "ai",  "ee",  "igh", "oa", "oo", "oo-short",
    "ar", "or", "ur", "ow", "oi", "ear", "air", "ure", "uh", "yoo"};

}  // namespace

// Looks the sound up in kVowelSounds; its transparent comparator lets a string_view be found
// without building a std::string.
bool is_vowel_sound(std::string_view sound) { return kVowelSounds.contains(sound); }

// Only the shape is checked, so any first character followed by "-" and "e" passes.
bool is_split_digraph(std::string_view g) { return g.size() == 3 && g[1] == '-' && g[2] == 'e'; }

// Builds the base spelling, then appends each ending in turn and records every intermediate
// spelling. For "hoping" (h=h o-e=oa p=p +ing !drop-e) the base spells "hope"; drop-e pops the e,
// giving "hop", and +ing gives forms {"hope", "hoping"}.
vantu::Result<std::vector<std::string>, std::string> spelled_forms(const Analysis& a) {
  // A split digraph's e comes after the consonants that follow it (ca-ke, cha-nge), before
  // the next vowel.
  std::string spelled;
  bool pending_e = false;
  // Counts the graphemes written since the open split digraph; zero when it closes would spell
  // "ae" rather than a-consonant-e.
  std::size_t inside = 0;
  for (const auto& c : a.base) {
    const bool vowel = is_vowel_sound(c.sound);
    // The held e goes in just before the next vowel sound, so "cake" (c=k a-e=ai k=k) spells c, a,
    // k and then e at the end.
    if (pending_e && vowel) {
      if (inside == 0) return vantu::unexpected<std::string>("a split digraph with nothing inside");
      spelled += 'e';
      pending_e = false;
    }
    if (is_split_digraph(c.grapheme)) {
      if (pending_e) return vantu::unexpected<std::string>("two split digraphs overlap");
      spelled += c.grapheme[0];
      pending_e = true;
      inside = 0;
      continue;
    }
    spelled += c.grapheme;
    ++inside;
  }
  if (pending_e) {
    if (inside == 0) return vantu::unexpected<std::string>("a split digraph with nothing inside");
    spelled += 'e';
  }
  std::vector<std::string> forms{spelled};
  auto has = [&](EndingRule r) {
    return std::find(a.rules.begin(), a.rules.end(), r) != a.rules.end();
  };
  for (std::size_t i = 0; i < a.endings.size(); ++i) {
    const auto& e = a.endings[i];
    // Ending rules act only where the base meets its first ending, in the order drop-e, double,
    // y-to-i. A rule that does not fit the spelling is skipped silently, and the spelling check or
    // check_joins rejects the result. For example, stab +ing +s !double gives "stab", "stabbing",
    // "stabbings".
    if (i == 0) {
      if (has(EndingRule::DropE) && spelled.ends_with('e')) spelled.pop_back();
      if (has(EndingRule::Double) && !spelled.empty()) spelled += spelled.back();
      if (has(EndingRule::YToI) && spelled.ends_with('y')) spelled.back() = 'i';
    }
    spelled += e;
    forms.push_back(spelled);
  }
  return forms;
}

namespace {

// Each ending joins the form before it as the ending rules allow (no hop +ing for "hoping"),
// and a dropped e is a split digraph's (hope +ing, not free +ed).
vantu::Result<void, std::string> check_joins(const Analysis& a,
                                             const std::vector<std::string>& forms,
                                             const WholeWords& whole) {
  // Allows at most one rule, and a rule needs an ending to act on, because only the first join
  // carries a rule.
  if (a.rules.size() > 1 || (!a.rules.empty() && a.endings.empty()))
    return vantu::unexpected<std::string>("one ending rule joins a base and its first ending");
  // Each step pairs a shorter form, its ending and (first step only) the rule, and that step must
  // be among those joins lists for the longer form.
  for (std::size_t i = 0; i + 1 < forms.size(); ++i) {
    const Join step{
        forms[i], a.endings[i],
        i == 0 && !a.rules.empty() ? std::optional<EndingRule>(a.rules.front()) : std::nullopt};
    const auto allowed = joins(forms[i + 1], whole);
    if (std::find(allowed.begin(), allowed.end(), step) == allowed.end()) {
      return vantu::unexpected<std::string>(fmt::format(
          "the ending rules make no \"{}\" of \"{}\" +{}{}", forms[i + 1], step.base, step.ending,
          step.rule ? fmt::format(" !{}", name(*step.rule)) : std::string()));
    }
  }
  // The last vowel sound of the base must be a split digraph. For free +ed !drop-e the last vowel
  // is "ee", so it is refused.
  if (!a.rules.empty() && a.rules.front() == EndingRule::DropE) {
    const auto last = std::find_if(a.base.rbegin(), a.base.rend(),
                                   [](const auto& c) { return is_vowel_sound(c.sound); });
    if (last == a.base.rend() || !is_split_digraph(last->grapheme))
      return vantu::unexpected<std::string>("!drop-e drops no split digraph's e");
  }
  return {};
}

}  // namespace

// Splits the text on whitespace into correspondences, +endings and !rules. Rules may stand
// anywhere, but no correspondence may follow an ending. A bare "+" or "!" falls through to the "="
// test and is refused.
vantu::Result<Analysis, std::string> parse_analysis(std::string_view word, std::string_view text,
                                                    const WholeWords& whole) {
  Analysis a;
  std::istringstream in{std::string(text)};
  std::string item;
  while (in >> item) {
    if (item.size() > 1 && item[0] == '+') {
      a.endings.push_back(item.substr(1));
    } else if (item.size() > 1 && item[0] == '!') {
      // Only an ending rule joins a base and its ending; a spelling rule is no part of a reading.
      const auto rule = ending_rule(std::string_view(item).substr(1));
      if (!rule) {
        return vantu::unexpected<std::string>(
            fmt::format("\"{}\" names no ending rule ({})", item, ending_rule_names()));
      }
      a.rules.push_back(*rule);
    } else if (auto eq = item.find('=');
               eq != std::string::npos && eq > 0 && eq + 1 < item.size()) {
      if (!a.endings.empty())
        return vantu::unexpected<std::string>("a correspondence after an ending");
      auto sound = item.substr(eq + 1);
      // A trailing "~" marks a weak vowel, as "a=a~" gives sound "a" flagged weak. The size test
      // keeps a lone "~" as the sound itself. `weak` stays parallel to `base`.
      const bool weak = sound.size() > 1 && sound.back() == '~';
      if (weak) sound.pop_back();
      a.base.push_back({item.substr(0, eq), std::move(sound)});
      a.weak.push_back(weak);
    } else {
      return vantu::unexpected<std::string>(
          fmt::format("\"{}\" is no grapheme=sound, +ending or !rule", item));
    }
  }
  if (a.base.empty()) return vantu::unexpected<std::string>("no correspondences");
  const auto forms = spelled_forms(a);
  if (!forms) return vantu::unexpected<std::string>(forms.error());
  // The last form must equal the word exactly; no case folding is done here.
  if (forms->back() != word) {
    return vantu::unexpected<std::string>(fmt::format("the analysis spells \"{}\"", forms->back()));
  }
  if (auto joined = check_joins(a, *forms, whole); !joined)
    return vantu::unexpected<std::string>(joined.error());
  return a;
}

// Reports every bad word and analysis rather than stopping at the first, and returns no table if
// there is any problem at all.
vantu::Result<Lexicon, Problems> read_lexicon(const fs::path& file, const WholeWords& whole) {
  Lexicon lexicon;
  std::error_code ec;
  // An error while checking existence also counts as missing and gives the empty table.
  if (!fs::exists(file, ec)) return lexicon;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in)
    return vantu::unexpected<Problems>(Problems{fmt::format("{}: cannot be read", file.string())});
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(ss.str());
  } catch (const std::exception& e) {
    return vantu::unexpected<Problems>(
        Problems{fmt::format("{}: not valid JSON: {}", file.string(), e.what())});
  }
  Problems problems;
  if (!j.is_object())
    problems.push_back(fmt::format("{}: must map each word to a list of analyses", file.string()));
  else {
    for (const auto& [word, list] : j.items()) {
      if (!list.is_array()) {
        problems.push_back(
            fmt::format("{}: \"{}\": must be a list of analyses", file.string(), word));
        continue;
      }
      // The entry is made before its analyses are parsed, so a word mapped to [] stays in the
      // table with no analyses.
      auto& out = lexicon[word];
      for (const auto& item : list) {
        if (!item.is_string()) {
          problems.push_back(
              fmt::format("{}: \"{}\": an analysis must be a string", file.string(), word));
          continue;
        }
        auto a = parse_analysis(word, item.get<std::string>(), whole);
        if (!a) {
          problems.push_back(fmt::format("{}: \"{}\": {}", file.string(), word, a.error()));
        } else {
          out.push_back(std::move(*a));
        }
      }
    }
  }
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));
  return lexicon;
}

}  // namespace library_builder
