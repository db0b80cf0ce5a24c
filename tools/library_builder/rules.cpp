// The names of the rules.
#include "rules.hpp"

#include <array>
#include <utility>

namespace library_builder {

namespace {

// Each value appears once. This order is the order names_in lists the names in messages.
constexpr std::array<std::pair<SpellingRule, std::string_view>, 5> kSpellingRules = {{
    {SpellingRule::COrK, "c-k"},
    {SpellingRule::Ck, "ck"},
    {SpellingRule::DoubledEnd, "ff-ll-ss-zz"},
    {SpellingRule::NoDoubleStart, "no-double-start"},
    {SpellingRule::SingleEnd, "single-end"},
}};

constexpr std::array<std::pair<EndingRule, std::string_view>, 3> kEndingRules = {{
    {EndingRule::DropE, "drop-e"},
    {EndingRule::Double, "double"},
    {EndingRule::YToI, "y-to-i"},
}};

// Linear scan; a value absent from the table gives an empty name.
template <class Rule, std::size_t N>
std::string_view name_in(const std::array<std::pair<Rule, std::string_view>, N>& table, Rule r) {
  for (const auto& [rule, text] : table) {
    if (rule == r) return text;
  }
  return {};
}

// Exact, case-sensitive match on the content's name; an unknown name gives nullopt.
template <class Rule, std::size_t N>
std::optional<Rule> find_in(const std::array<std::pair<Rule, std::string_view>, N>& table,
                            std::string_view name) {
  for (const auto& [rule, text] : table) {
    if (text == name) return rule;
  }
  return std::nullopt;
}

// Joins the names with ", ", as in "drop-e, double, y-to-i".
template <class Rule, std::size_t N>
std::string names_in(const std::array<std::pair<Rule, std::string_view>, N>& table) {
  std::string out;
  for (const auto& [rule, text] : table) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

std::string_view name(SpellingRule r) { return name_in(kSpellingRules, r); }
std::string_view name(EndingRule r) { return name_in(kEndingRules, r); }
std::optional<SpellingRule> spelling_rule(std::string_view n) { return find_in(kSpellingRules, n); }
std::optional<EndingRule> ending_rule(std::string_view n) { return find_in(kEndingRules, n); }
std::string spelling_rule_names() { return names_in(kSpellingRules); }
std::string ending_rule_names() { return names_in(kEndingRules); }

}  // namespace library_builder
