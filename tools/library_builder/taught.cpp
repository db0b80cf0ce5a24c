// Gathering what a lesson may use from the metadata along its dependencies.
#include "taught.hpp"

#include <fmt/format.h>

#include <optional>

namespace library_builder {

using vantu::InternedString;

namespace {

// No metadata and an absent key both give nullptr, so callers treat them alike as nothing taught.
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
      // An entry with no "=" is skipped. The split is at the first "=", so the sound keeps any
      // later one.
      if (eq != std::string::npos) t.correspondences.insert({c.substr(0, eq), c.substr(eq + 1)});
    }
  }
  // Only tricky_words is lower-cased, to match the lower-case words it is compared with; the sets
  // collapse duplicates.
  auto add = [&](std::string_view key, auto& set, bool lowered) {
    if (const auto* v = values(m, key)) {
      for (const auto& x : *v) set.insert(lowered ? lower(x) : x);
    }
  };
  add("shapes", t.shapes, false);
  add("endings", t.endings, false);
  if (const auto* v = values(m, "rules")) {
    for (const auto& r : *v) teach_rule(r, t);  // unknown names: check_rule_names
  }
  add("tricky_words", t.tricky_words, true);
  add("marks", t.marks, false);
}

// The unknown rule names of one manifest.
void check_rules_of(const std::filesystem::path& file, std::string_view unit,
                    const std::optional<vantu::data::Metadata>& m, Problems& problems) {
  const auto* v = values(m, "rules");
  if (!v) return;
  for (const auto& r : *v) {
    // The Taught is a scratch value; only whether the name is known matters here.
    Taught scratch;
    if (teach_rule(r, scratch)) continue;
    problems.push_back(fmt::format(
        "{}: {} names the rule \"{}\", which is no spelling rule ({}) and no ending rule ({})",
        file.string(), unit, r, spelling_rule_names(), ending_rule_names()));
  }
}

}  // namespace

bool teach_rule(std::string_view name, Taught& t) {
  if (auto r = spelling_rule(name)) {
    t.spelling_rules.insert(*r);
    return true;
  }
  if (auto r = ending_rule(name)) {
    t.ending_rules.insert(*r);
    return true;
  }
  return false;
}

Problems check_rule_names(const std::vector<CourseSource>& courses) {
  Problems problems;
  for (const auto& c : courses) {
    check_rules_of(c.dir / "course.json", c.manifest.id.str(), c.manifest.metadata, problems);
    for (const auto& l : c.lessons)
      check_rules_of(l.dir / "lesson.json", l.manifest.id.str(), l.manifest.metadata, problems);
  }
  return problems;
}

// Keeps pointers into `all`, which must outlive the index and stay unchanged. When two units share
// an identifier, the later one wins.
UnitIndex::UnitIndex(const std::vector<CourseSource>& all) {
  for (const auto& c : all) {
    courses[c.manifest.id] = &c;
    for (const auto& l : c.lessons) lessons[l.manifest.id] = {&c, &l};
  }
}

// Only ASCII A–Z change; other bytes, UTF-8 included, are kept as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Depth-first walk over a stack, starting at the lesson. `seen` adds each unit once and stops
// dependency cycles. A lesson brings in its dependencies and its course; a course brings in its
// dependencies. An identifier naming neither is skipped, and since everything lands in sets, the
// visiting order does not change the result.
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

// Only the lesson's own metadata counts; its course and dependencies add no read-aloud words.
std::set<std::string> read_aloud_of(const LessonSource& lesson) {
  std::set<std::string> out;
  if (const auto* v = values(lesson.manifest.metadata, "read_aloud")) {
    for (const auto& w : *v) out.insert(lower(w));
  }
  return out;
}

}  // namespace library_builder
