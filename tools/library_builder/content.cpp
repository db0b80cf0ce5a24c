// Reading content/: folders, JSON manifests and Markdown example lists.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_builder.hpp"
#include "ludora/unit_id.hpp"
#include "vantu/utf8.hpp"

namespace library_builder {

namespace fs = std::filesystem;
using vantu::InternedString;
using vantu::data::CourseManifest;
using vantu::data::InlinedAsset;
using vantu::data::LessonManifest;
using vantu::data::Metadata;
using vantu::data::course_generator::literacy::LiteracyLessonType;
using Json = nlohmann::json;

namespace {

// Reads the file whole and rejects any text that is not valid UTF-8, giving the byte offset of the
// first fault; the decodability check later relies on that.
vantu::Result<std::string, std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return vantu::unexpected<std::string>(fmt::format("{}: cannot be read", file.string()));
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return vantu::unexpected<std::string>(fmt::format("{}: read failed", file.string()));
  std::string text = std::move(ss).str();
  if (auto fault = vantu::utf8::first_fault(text)) {
    return vantu::unexpected<std::string>(
        fmt::format("{}: not valid UTF-8 (byte {})", file.string(), fault->valid_up_to));
  }
  return text;
}

// The manifest members common to courses and lessons, checked for their types.
struct CommonMembers {
  // Required and never empty once read.
  std::string name;
  std::optional<std::string> description;
  std::vector<InternedString> dependencies;
  std::optional<Metadata> metadata;
  std::optional<vantu::data::BasicAsset> instructions;
  // Filled only for lessons, in the order listed and without duplicates.
  std::vector<LiteracyLessonType> lesson_types;
};

// Adds one problem per fault instead of stopping at the first, so a single run lists every fault
// in a manifest; the caller detects faults by `problems` having grown.
void read_members(const Json& j, const std::string& file, bool lesson, CommonMembers& out,
                  Problems& problems) {
  auto bad = [&](std::string_view what) { problems.push_back(fmt::format("{}: {}", file, what)); };
  if (!j.is_object()) return bad("the manifest must be a JSON object");
  // "lesson_types" is allowed only when `lesson` is true, so in a course.json it counts as an
  // unknown member.
  static const std::set<std::string> course_keys = {"name", "description", "dependencies",
                                                    "metadata", "instructions"};
  for (const auto& [key, value] : j.items()) {
    if (!course_keys.contains(key) && !(lesson && key == "lesson_types")) {
      bad(fmt::format("unknown member \"{}\"", key));
    }
  }
  // A missing name, one that is not a string, and "" all get the same message.
  if (auto it = j.find("name"); it != j.end() && it->is_string() && !it->get<std::string>().empty()) {
    out.name = it->get<std::string>();
  } else {
    bad("\"name\" must be a non-empty string");
  }
  if (auto it = j.find("description"); it != j.end()) {
    if (it->is_string()) out.description = it->get<std::string>();
    else bad("\"description\" must be a string");
  }
  if (auto it = j.find("dependencies"); it != j.end()) {
    if (!it->is_array()) {
      bad("\"dependencies\" must be a list of identifiers");
    } else {
      for (const auto& d : *it) {
        // Each entry that is not a string adds its own copy of the message, so [1, 2] reports it
        // twice.
        if (d.is_string()) out.dependencies.emplace_back(d.get<std::string>());
        else bad("\"dependencies\" must be a list of identifiers");
      }
    }
  }
  // Each key must map to an array of strings; one bad value drops the whole metadata with a single
  // message.
  if (auto it = j.find("metadata"); it != j.end()) {
    Metadata m;
    bool ok = it->is_object();
    if (ok) {
      for (const auto& [key, values] : it->items()) {
        if (!values.is_array()) { ok = false; break; }
        auto& list = m[key];
        for (const auto& v : values) {
          if (!v.is_string()) { ok = false; break; }
          list.push_back(v.get<std::string>());
        }
      }
    }
    if (ok) out.metadata = std::move(m);
    else bad("\"metadata\" must map each key to a list of strings");
  }
  if (auto it = j.find("instructions"); it != j.end()) {
    if (it->is_string()) {
      out.instructions = InlinedAsset{it->get<std::string>()};
    } else if (it->is_array() && std::all_of(it->begin(), it->end(), [](const Json& l) { return l.is_string(); })) {
      std::string text;
      for (std::size_t i = 0; i < it->size(); ++i) {
        if (i > 0) text += '\n';
        text += (*it)[i].get<std::string>();
      }
      out.instructions = InlinedAsset{std::move(text)};
    } else {
      bad("\"instructions\" must be Markdown: a string or a list of lines");
    }
  }
  if (!lesson) return;
  auto it = j.find("lesson_types");
  // A missing, non-array or empty "lesson_types" gets a single message, and the entries are not
  // examined.
  if (it == j.end() || !it->is_array() || it->empty()) {
    return bad("\"lesson_types\" must list \"reading\", \"dictation\" or both");
  }
  for (const auto& t : *it) {
    std::optional<LiteracyLessonType> type;
    // A value that is not a string, such as 3, matches neither and is reported as unknown;
    // `dump()` shows it in JSON form.
    if (t == "reading") type = LiteracyLessonType::Reading;
    if (t == "dictation") type = LiteracyLessonType::Dictation;
    if (!type) {
      bad(fmt::format("unknown lesson type {} (use \"reading\" or \"dictation\")", t.dump()));
    } else if (std::find(out.lesson_types.begin(), out.lesson_types.end(), *type) != out.lesson_types.end()) {
      bad(fmt::format("lesson type {} is listed twice", t.dump()));
    } else {
      out.lesson_types.push_back(*type);
    }
  }
}

// Returns nothing when the file is unreadable, is not JSON, or has any member fault; each reason
// is already in `problems`.
std::optional<CommonMembers> read_manifest(const fs::path& file, bool lesson, Problems& problems) {
  auto text = read_text(file);
  if (!text) {
    problems.push_back(text.error());
    return std::nullopt;
  }
  Json j;
  try {
    j = Json::parse(*text);
  } catch (const std::exception& e) {
    problems.push_back(fmt::format("{}: not valid JSON: {}", file.string(), e.what()));
    return std::nullopt;
  }
  CommonMembers m;
  const auto before = problems.size();
  read_members(j, file.string(), lesson, m, problems);
  if (problems.size() != before) return std::nullopt;
  return m;
}

// Only directories are kept. Sorting fixes the walk order, and with it the order of courses and
// lessons, on every file system. A listing error stops the iteration, keeps the folders found so
// far and is reported.
std::vector<fs::path> sorted_subdirs(const fs::path& dir, Problems& problems) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) out.push_back(it->path());
  }
  if (ec) problems.push_back(fmt::format("{}: cannot be listed: {}", dir.string(), ec.message()));
  std::sort(out.begin(), out.end());
  return out;
}

// Starts from `kRoot` and appends each part of the folder's path relative to `root` as a child;
// for `root` itself the result is `kRoot` alone.
std::string id_of(const fs::path& root, const fs::path& dir) {
  std::string id(ludora::unit_id::kRoot);
  for (const auto& part : fs::relative(dir, root)) id = ludora::unit_id::child(id, part.string());
  return id;
}

// A missing file is a problem, so an empty list has to be an existing file with no entries. Every
// failure returns an empty list after recording a problem.
std::vector<std::string> read_list(const fs::path& file, Problems& problems) {
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    problems.push_back(fmt::format("{}: missing (an empty list is a file with no entries)", file.string()));
    return {};
  }
  auto text = read_text(file);
  if (!text) {
    problems.push_back(text.error());
    return {};
  }
  auto entries = parse_example_list(*text, file.string());
  if (!entries) {
    problems.push_back(entries.error());
    return {};
  }
  return std::move(*entries);
}

// Keeps going after faults so that every problem in the course is collected. A lesson is kept only
// if its manifest was read, and the course is kept only if its own manifest was read. A course
// whose lesson manifests all failed is also reported as having no lessons.
void read_course(const fs::path& root, const fs::path& dir, std::vector<CourseSource>& out,
                 Problems& problems) {
  auto members = read_manifest(dir / "course.json", false, problems);
  const std::string id = id_of(root, dir);
  if (auto wrong = ludora::unit_id::check_course_id(id); !wrong.empty()) {
    problems.push_back(fmt::format("{}: course identifier {}: {}", dir.string(), id, wrong));
  }
  CourseSource course{dir, {}, {}};
  for (const auto& sub : sorted_subdirs(dir, problems)) {
    std::error_code ec;
    if (!fs::exists(sub / "lesson.json", ec)) {
      problems.push_back(fmt::format("{}: a folder inside a course must be a lesson (with lesson.json)",
                                     sub.string()));
      continue;
    }
    auto lm = read_manifest(sub / "lesson.json", true, problems);
    const std::string lesson_id = ludora::unit_id::child(id, sub.filename().string());
    if (auto wrong = ludora::unit_id::check_lesson_id(lesson_id); !wrong.empty()) {
      problems.push_back(fmt::format("{}: lesson identifier {}: {}", sub.string(), lesson_id, wrong));
    }
    // Both lists are read before the manifest result is checked, so their faults are reported even
    // for a lesson whose manifest failed.
    auto examples = read_list(sub / "examples.md", problems);
    auto second = read_list(sub / "second_examples.md", problems);
    if (!lm) continue;
    LessonSource lesson;
    lesson.dir = sub;
    lesson.manifest = LessonManifest{InternedString(lesson_id), std::move(lm->dependencies), {},
                                     InternedString(id), std::move(lm->name), std::move(lm->description),
                                     std::move(lm->metadata), std::nullopt, std::move(lm->instructions)};
    lesson.lesson_types = std::move(lm->lesson_types);
    lesson.examples = std::move(examples);
    lesson.second_examples = std::move(second);
    course.lessons.push_back(std::move(lesson));
  }
  if (course.lessons.empty()) {
    problems.push_back(fmt::format("{}: course {} has no lessons", dir.string(), id));
  }
  if (!members) return;
  course.manifest = CourseManifest{InternedString(id), std::move(members->name),
                                   std::move(members->dependencies), {}, std::move(members->description),
                                   std::nullopt, std::move(members->metadata), std::nullopt,
                                   std::move(members->instructions), std::nullopt};
  out.push_back(std::move(course));
}

// A folder with course.json is read as a course, and its subfolders are treated as lessons rather
// than walked. A lesson.json outside a course is an error. Any other folder is walked into, so
// courses may sit at any depth, and their identifiers include every folder below `root`.
void walk(const fs::path& root, const fs::path& dir, std::vector<CourseSource>& out, Problems& problems) {
  std::error_code ec;
  if (fs::exists(dir / "course.json", ec)) return read_course(root, dir, out, problems);
  if (fs::exists(dir / "lesson.json", ec)) {
    problems.push_back(fmt::format("{}: a lesson must sit inside a course folder", dir.string()));
    return;
  }
  for (const auto& sub : sorted_subdirs(dir, problems)) walk(root, sub, out, problems);
}

}  // namespace

// One optional "# " heading may come before the first entry. A "- " line starts an entry, and
// lines indented by two spaces continue the previous one. Blank lines are dropped unless a
// continuation follows them inside the same entry: "- a", "", "  b" gives the entry "a\n\nb".
vantu::Result<std::vector<std::string>, std::string> parse_example_list(std::string_view text,
                                                                        std::string_view file) {
  std::vector<std::string> entries;
  std::string pending_blank;  // blank lines kept only when the entry goes on after them
  bool in_entry = false;
  bool seen_heading = false;
  std::size_t line_no = 0;
  std::size_t pos = 0;
  // `<=` lets the last line be read even when the text does not end with a newline; text that does
  // end with one yields a final empty line, which counts as blank. Empty text gives no entries.
  while (pos <= text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Allows Windows line endings.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    const bool last = end == text.size();
    pos = end + 1;
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (in_entry) pending_blank += '\n';
    } else if (line.starts_with("- ")) {
      entries.emplace_back(line.substr(2));
      in_entry = true;
      pending_blank.clear();
    } else if (in_entry && line.starts_with("  ")) {
      entries.back() += pending_blank;
      entries.back() += '\n';
      entries.back() += line.substr(2);
      pending_blank.clear();
    } else if (!in_entry && !seen_heading && line.starts_with("# ")) {
      seen_heading = true;
    } else {
      return vantu::unexpected<std::string>(fmt::format(
          "{}:{}: expected an entry (\"- \" at the start of the line) or a line indented by two "
          "spaces that continues one",
          file, line_no));
    }
    if (last) break;
  }
  // Trailing spaces and tabs are trimmed. An entry left with only whitespace is an error numbered
  // from 1, so a lone "- " line gives "entry 1 is empty".
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto& e = entries[i];
    while (!e.empty() && (e.back() == ' ' || e.back() == '\t')) e.pop_back();
    if (e.find_first_not_of(" \t\n") == std::string::npos) {
      return vantu::unexpected<std::string>(fmt::format("{}: entry {} is empty", file, i + 1));
    }
  }
  return entries;
}

// Courses are returned only when no problem was found anywhere below `root`. A folder that holds
// no course and causes no other problem gets its own message.
vantu::Result<std::vector<CourseSource>, Problems> read_content(const fs::path& root) {
  Problems problems;
  std::vector<CourseSource> courses;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    return vantu::unexpected<Problems>(Problems{fmt::format("{}: not a folder", root.string())});
  }
  walk(root, root, courses, problems);
  if (courses.empty() && problems.empty()) {
    problems.push_back(fmt::format("{}: holds no course (a folder with course.json)", root.string()));
  }
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));
  return courses;
}

}  // namespace library_builder
