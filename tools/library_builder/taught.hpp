// What a lesson may use: the correspondences, word shapes, endings, spelling rules, tricky
// words and marks of its own and its course's metadata and of every unit reached through their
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

namespace library_builder {

struct Taught {
  std::set<Correspondence> correspondences;
  std::set<std::string, std::less<>> shapes, endings, rules, tricky_words, marks;
};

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
