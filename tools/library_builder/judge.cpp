// The verdicts on candidate words for the word-list generator.
#include "judge.hpp"

#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>

#include "decoding.hpp"
#include "endings.hpp"
#include "pronunciations.hpp"
#include "taught.hpp"

namespace library_builder {

namespace {

using nlohmann::json;

// A list of strings under `key` of `line`, or an error naming the key.
vantu::Result<std::vector<std::string>, std::string> strings(const json& line,
                                                             std::string_view key) {
  std::vector<std::string> out;
  const auto it = line.find(std::string(key));
  // A missing key gives an empty list rather than an error, so a taught set may leave out any of
  // its lists and then teaches nothing of that kind.
  if (it == line.end()) return out;
  if (!it->is_array()) return vantu::unexpected(fmt::format("\"{}\" must be a list", key));
  for (const auto& v : *it) {
    if (!v.is_string())
      return vantu::unexpected(fmt::format("\"{}\" must hold strings only", key));
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Only the five keys listed are accepted, so a misspelt key fails the whole set instead of
// silently teaching nothing; "define" passes here because judge_lines reads the set's name from
// it.
vantu::Result<Taught, std::string> taught_set(const json& line) {
  for (const auto& [key, _] : line.items()) {
    if (key != "define" && key != "correspondences" && key != "shapes" && key != "endings" &&
        key != "rules")
      return vantu::unexpected(fmt::format("a taught set has no \"{}\"", key));
  }
  Taught t;
  VANTU_LET(correspondences, strings(line, "correspondences"));
  for (const auto& c : correspondences) {
    // The text is split at its first '=', and a side left empty fails: "ow=oa" gives the grapheme
    // "ow" and the sound "oa", while "=oa" and "ow=" are refused.
    const auto eq = c.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == c.size())
      return vantu::unexpected(fmt::format("\"{}\" is no grapheme=sound", c));
    t.correspondences.insert({c.substr(0, eq), c.substr(eq + 1)});
  }
  VANTU_LET(shapes, strings(line, "shapes"));
  t.shapes.insert(shapes.begin(), shapes.end());
  VANTU_LET(endings, strings(line, "endings"));
  t.endings.insert(endings.begin(), endings.end());
  VANTU_LET(rules, strings(line, "rules"));
  for (const auto& r : rules) {
    // Each name must be a spelling rule or an ending rule; teach_rule records it in `t`, and a
    // false result fails the set with both lists of valid names.
    if (!teach_rule(r, t)) {
      return vantu::unexpected(
          fmt::format("the rule \"{}\" is no spelling rule ({}) and no ending rule ({})", r,
                      spelling_rule_names(), ending_rule_names()));
    }
  }
  return t;
}

// An empty reason becomes JSON null, so a word with nothing to report is told apart from one with
// a message.
json or_null(const std::string& s) { return s.empty() ? json(nullptr) : json(s); }

// A set named by "taught" must come from an earlier "define" line, since `sets` holds only the
// lines read so far.
vantu::Result<json, std::string> verdict(const json& line, const WordLists& lists,
                                         const std::map<std::string, Taught>& sets) {
  for (const auto& [key, _] : line.items()) {
    if (key != "word" && key != "taught" && key != "readings")
      return vantu::unexpected(fmt::format("a word line has no \"{}\"", key));
  }
  const auto w = line.find("word");
  if (w == line.end() || !w->is_string())
    return vantu::unexpected(std::string("\"word\" must be a string"));
  const auto word = w->get<std::string>();
  const Taught* taught = nullptr;
  if (auto it = line.find("taught"); it != line.end()) {
    if (!it->is_string()) return vantu::unexpected(std::string("\"taught\" must be a string"));
    auto set = sets.find(it->get<std::string>());
    if (set == sets.end())
      return vantu::unexpected(fmt::format("no taught set \"{}\" is defined", it->get<std::string>()));
    taught = &set->second;
  }
  VANTU_LET(readings, strings(line, "readings"));
  // Both not_taught and open_spelling are called with the set dereferenced, so readings without a
  // set are refused here.
  if (!readings.empty() && !taught)
    return vantu::unexpected(std::string("readings are judged against a taught set"));
  json joined = json::array();
  for (const auto& j : joins(word, lists.not_suffixed)) {
    joined.push_back({{"base", j.base},
                      {"ending", j.ending},
                      {"rule", j.rule ? json(std::string(name(*j.rule))) : json(nullptr)}});
  }
  const auto irregular = lists.irregular.find(word);
  json out = {{"word", word},
              {"kept_out", or_null(kept_out_reason(word, lists))},
              {"irregular_of", irregular == lists.irregular.end() ? json(nullptr)
                                                                  : json(irregular->second)},
              {"bath", or_null(bath_base(word, lists))},
              {"joins", std::move(joined)},
              {"readings", json::array()}};
  // Each reading is parsed against not_suffixed; a reading that fails to parse reports its parse
  // error as both "why" and "open", and "decodes" is true exactly when not_taught finds nothing
  // missing.
  for (const auto& text : readings) {
    auto a = parse_analysis(word, text, lists.not_suffixed);
    json r;
    if (!a) {
      r = {{"decodes", false}, {"why", a.error()}, {"open", a.error()}};
    } else {
      const auto why = not_taught(*a, *taught);
      r = {{"decodes", why.empty()}, {"why", why}, {"open", open_spelling(*a, *taught)}};
    }
    out["readings"].push_back(std::move(r));
  }
  return out;
}

}  // namespace

// Runs the input one JSON object per line: a "define" line stores a taught set, and any other line
// appends one verdict line to `out`. The first bad line stops the run with its line number, and
// `out` keeps the verdicts already written.
vantu::Result<void, std::string> judge_lines(std::istream& in, const WordLists& lists,
                                             std::string& out) {
  std::map<std::string, Taught> sets;
  // Blank lines are counted too, so line numbers in messages match the input file.
  std::size_t number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto fail = [&](const std::string& why) {
      return vantu::unexpected(fmt::format("line {}: {}", number, why));
    };
    json line;
    try {
      line = json::parse(text);
    } catch (const std::exception& e) {
      return fail(fmt::format("not JSON: {}", e.what()));
    }
    if (!line.is_object()) return fail("must be a JSON object");
    if (auto name = line.find("define"); name != line.end()) {
      if (!name->is_string()) return fail("\"define\" must be a string");
      auto t = taught_set(line);
      if (!t) return fail(fmt::format("taught set \"{}\": {}", name->get<std::string>(), t.error()));
      // A later "define" of the same name replaces the set for the lines after it.
      sets.insert_or_assign(name->get<std::string>(), std::move(*t));
      continue;
    }
    auto v = verdict(line, lists, sets);
    if (!v) return fail(v.error());
    // An indent of -1 writes the verdict on one line, and the replace handler substitutes invalid
    // UTF-8 instead of throwing.
    out += v->dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
  }
  // bad() reports a read failure, as opposed to the normal end of the input.
  if (in.bad()) return vantu::unexpected(std::string("the input cannot be read"));
  return {};
}

}  // namespace library_builder
