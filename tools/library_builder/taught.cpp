// Gathering what a lesson may use from the metadata along its dependencies.
#include "taught.hpp"

#include <optional>

namespace library_builder {

using vantu::InternedString;

namespace {

const std::vector<std::string>* values(const std::optional<vantu::data::Metadata>& m,
                                       std::string_view key) {
  if (!m) return nullptr;
  auto it = m->find(std::string(key));
  return it == m->end() ? nullptr : &it->second;
}

void add_taught(const std::optional<vantu::data::Metadata>& m, Taught& t) {
  if (const auto* v = values(m, "correspondences")) {
    for (const auto& c : *v) {
      auto eq = c.find('=');
      if (eq != std::string::npos) t.correspondences.insert({c.substr(0, eq), c.substr(eq + 1)});
    }
  }
  auto add = [&](std::string_view key, auto& set, bool lowered) {
    if (const auto* v = values(m, key)) {
      for (const auto& x : *v) set.insert(lowered ? lower(x) : x);
    }
  };
  add("shapes", t.shapes, false);
  add("endings", t.endings, false);
  add("rules", t.rules, false);
  add("tricky_words", t.tricky_words, true);
  add("marks", t.marks, false);
}

}  // namespace

UnitIndex::UnitIndex(const std::vector<CourseSource>& all) {
  for (const auto& c : all) {
    courses[c.manifest.id] = &c;
    for (const auto& l : c.lessons) lessons[l.manifest.id] = {&c, &l};
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Taught taught_for(const UnitIndex& index, const LessonSource& lesson) {
  Taught t;
  std::set<InternedString> seen;
  std::vector<InternedString> todo{lesson.manifest.id};
  while (!todo.empty()) {
    auto unit = todo.back();
    todo.pop_back();
    if (!seen.insert(unit).second) continue;
    if (auto l = index.lessons.find(unit); l != index.lessons.end()) {
      add_taught(l->second.second->manifest.metadata, t);
      todo.insert(todo.end(), l->second.second->manifest.dependencies.begin(),
                  l->second.second->manifest.dependencies.end());
      todo.push_back(l->second.first->manifest.id);
    } else if (auto c = index.courses.find(unit); c != index.courses.end()) {
      add_taught(c->second->manifest.metadata, t);
      todo.insert(todo.end(), c->second->manifest.dependencies.begin(),
                  c->second->manifest.dependencies.end());
    }
  }
  return t;
}

std::set<std::string> read_aloud_of(const LessonSource& lesson) {
  std::set<std::string> out;
  if (const auto* v = values(lesson.manifest.metadata, "read_aloud")) {
    for (const auto& w : *v) out.insert(lower(w));
  }
  return out;
}

}  // namespace library_builder
