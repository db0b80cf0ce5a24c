// What a lesson may use: the correspondences, word shapes, endings, spelling and ending rules,
// tricky words and marks of its own and its course's metadata and of every unit reached through their
// dependencies. Single-threaded build tool; nothing here throws.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library_builder.hpp"
#include "pronunciations.hpp"
#include "rules.hpp"

namespace library_builder {

struct Taught {
  std::set<Correspondence> correspondences;
  std::set<std::string, std::less<>> shapes, endings, tricky_words, marks;
  // The metadata's `rules`, each by its kind.
  std::set<SpellingRule> spelling_rules;
  std::set<EndingRule> ending_rules;
};

// Adds the rule of that name to its kind; false when the name is no rule of either kind.
bool teach_rule(std::string_view name, Taught& t);

// Every rule that a course's or lesson's metadata names must be a known one: a misspelled rule
// would teach nothing. One problem per unknown name, naming the manifest, the unit and the rule.
Problems check_rule_names(const std::vector<CourseSource>& courses);

// The courses and lessons of the content by identifier, for the walk through dependencies.
struct UnitIndex {
  explicit UnitIndex(const std::vector<CourseSource>& courses);
  std::map<vantu::InternedString, const CourseSource*> courses;
  std::map<vantu::InternedString, std::pair<const CourseSource*, const LessonSource*>> lessons;
};

Taught taught_for(const UnitIndex& index, const LessonSource& lesson);

// The lesson's read-aloud words, lower case.
std::set<std::string> read_aloud_of(const LessonSource& lesson);

// ASCII letters in lower case, as the word lists and the table keep them.
std::string lower(std::string_view s);

}  // namespace library_builder
