// Checks, the unit graph, encoding and the commands of the library builder.
#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <map>
#include <set>

#include "decodability.hpp"
#include "judge.hpp"
#include "library_builder.hpp"
#include "ludora/scramble_table.hpp"
#include "ludora/unit_id.hpp"

namespace library_builder {

namespace fs = std::filesystem;
using vantu::InternedString;
using vantu::SerializedCourseLibrary;
using vantu::data::ExerciseManifest;
using vantu::data::LiteracyAsset;
using vantu::data::UnitType;
using vantu::data::course_generator::literacy::LiteracyLessonType;

namespace {

// Any type other than Reading gives "dictation"; the result becomes the last part of an exercise
// identifier, so a lesson with both types gets two exercises under it.
std::string_view type_name(LiteracyLessonType t) {
  return t == LiteracyLessonType::Reading ? "reading" : "dictation";
}

// A dependency cycle among courses and lessons, as "a -> b -> a", for the message.
std::string find_cycle(const vantu::graph::InMemoryUnitGraph& g) {
  // The graph is copied into string-keyed maps with sorted dependency lists, so the search visits
  // units in a fixed order and the same content always reports the same cycle.
  std::map<std::string, std::vector<std::string>> edges;
  for (const auto& [unit, deps] : g.dependency_graph) {
    auto& list = edges[unit.to_string()];
    for (const auto& d : deps) list.push_back(d.to_string());
    std::sort(list.begin(), list.end());
  }
  // A unit missing from the map reads as 0 through operator[], which stands for not yet visited.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  std::string found;
  // A depth-first search: the lambda takes itself as `self` because a lambda cannot call itself by
  // name. Meeting a dependency still on the path closes a cycle, which is written from that unit
  // to the path's end and back to it; for path [a, b] and b depending on a, `found` is "a -> b ->
  // a".
  auto visit = [&](auto& self, const std::string& u) -> bool {
    state[u] = 1;
    path.push_back(u);
    for (const auto& d : edges[u]) {
      if (state[d] == 1) {
        auto from = std::find(path.begin(), path.end(), d);
        for (auto it = from; it != path.end(); ++it) found += *it + " -> ";
        found += d;
        return true;
      }
      if (state[d] == 0 && self(self, d)) return true;
    }
    // Only reached when no cycle lies below `u`; once a cycle is found the search returns at once
    // and `path` is left as it stands.
    path.pop_back();
    state[u] = 2;
    return false;
  };
  // Each unvisited unit in key order starts a search, and the loop stops at the first cycle; with
  // none found the result is empty and the caller adds no parenthesis.
  for (const auto& [u, _] : edges) {
    if (state[u] == 0 && visit(visit, u)) break;
  }
  return found;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives "cannot be read", and a
// stream error while reading gives "read failed"; reaching the end only sets eof and fail, which
// `bad()` ignores.
vantu::Result<std::vector<std::uint8_t>, std::string> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return vantu::unexpected<std::string>(fmt::format("{}: cannot be read", file.string()));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad())
    return vantu::unexpected<std::string>(fmt::format("{}: read failed", file.string()));
  return bytes;
}

}  // namespace

// An identifier that parses into at least three parts yields its track part; any shorter one is
// returned whole, as its own group.
std::string track_of(std::string_view id) {
  const ludora::unit_id::UnitId unit = ludora::unit_id::parse(id);
  return std::string(unit.parts >= 3 ? unit.track : id);
}

// Works in four stages, and each stage gathers all of its problems before the build stops:
// register every unit, check that dependencies name courses or lessons, add the dependency edges,
// then look for cycles. Edges are added only once every unit exists, so a dependency may name a
// unit that appears later in `courses`.
vantu::Result<SerializedCourseLibrary, Problems> build_library(const std::vector<CourseSource>& courses) {
  SerializedCourseLibrary lib;
  auto& g = lib.graph;
  Problems problems;
  auto graph_problem = [&](const vantu::graph::GraphError& e) { problems.push_back(e.display()); };

  for (const auto& c : courses) {
    const auto cid = c.manifest.id;
    if (auto r = g.add_course(cid); !r) graph_problem(r.error());
    lib.courses.insert_or_assign(cid, c.manifest);
    for (const auto& l : c.lessons) {
      const auto lid = l.manifest.id;
      if (auto r = g.add_lesson(lid, cid); !r) graph_problem(r.error());
      lib.lessons.insert_or_assign(lid, l.manifest);
      for (auto type : l.lesson_types) {
        // One exercise per listed lesson type, whose identifier is the lesson identifier with
        // "reading" or "dictation" appended as a child.
        const InternedString eid(ludora::unit_id::child(lid.str(), type_name(type)));
        if (auto r = g.add_exercise(eid, lid); !r) graph_problem(r.error());
        ExerciseManifest e;
        e.id = eid;
        e.lesson_id = lid;
        e.course_id = cid;
        e.name = fmt::format("{} ({})", l.manifest.name,
                             vantu::data::course_generator::literacy::display(type));
        e.description = l.manifest.description;
        e.exercise_type = vantu::data::ExerciseType::Procedural;
        // The exercise carries its type and both example lists of the lesson.
        e.exercise_asset = LiteracyAsset{type, l.examples, l.second_examples};
        lib.exercises.insert_or_assign(eid, std::move(e));
      }
    }
  }
  // Dependencies are checked only against a complete set of registered units.
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));

  // Every dependency must name a course or a lesson that exists.
  auto check_deps = [&](InternedString unit, const std::vector<InternedString>& deps) {
    for (const auto& d : deps) {
      auto type = g.get_unit_type(d);
      if (!type) {
        problems.push_back(
            fmt::format("{} depends on {}, which is no course or lesson", unit.str(), d.str()));
      } else if (*type == UnitType::Exercise) {
        problems.push_back(fmt::format(
            "{} depends on the exercise {}; depend on its lesson instead", unit.str(), d.str()));
      }
    }
  };
  for (const auto& c : courses) {
    check_deps(c.manifest.id, c.manifest.dependencies);
    for (const auto& l : c.lessons) check_deps(l.manifest.id, l.manifest.dependencies);
  }
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));

  for (const auto& c : courses) {
    if (auto r = g.add_dependencies(c.manifest.id, UnitType::Course, c.manifest.dependencies); !r)
      graph_problem(r.error());
    for (const auto& l : c.lessons) {
      if (auto r = g.add_dependencies(l.manifest.id, UnitType::Lesson, l.manifest.dependencies); !r)
        graph_problem(r.error());
    }
  }
  if (!problems.empty()) return vantu::unexpected<Problems>(std::move(problems));

  g.update_starting_lessons();
  // The graph's own error is kept, and the readable path from `find_cycle` is added when one is
  // found, as in "... (x -> y -> x)".
  if (auto r = g.check_cycles(); !r) {
    auto cycle = find_cycle(g);
    problems.push_back(fmt::format("the dependencies are not consistent: {}{}", r.error().display(),
                                   cycle.empty() ? "" : fmt::format(" ({})", cycle)));
    return vantu::unexpected<Problems>(std::move(problems));
  }

  return lib;
}

// Without a word-lists folder, the folder is derived from the content folder by `word_lists_dir`.
vantu::Result<std::string, Problems> build_blob(const fs::path& content, const fs::path& output,
                                                DecodabilityMode mode) {
  return build_blob(content, output, mode, word_lists_dir(content));
}

// XOR with the table from offset 0 is its own inverse, so the same call both scrambles a blob for
// storage and unscrambles one in `inspect_bytes`.
std::vector<std::uint8_t> scramble(std::span<const std::uint8_t> bytes) {
  return ludora::context::xor_with_scramble_table(bytes, 0);
}

// Runs in order: read the content, check rule names, read the lexicon and word lists, build the
// library, check decodability, encode, prove the encoding reads back, then scramble and write. On
// success it returns the text to print: any decodability problems followed by the per-level
// report.
vantu::Result<std::string, Problems> build_blob(const fs::path& content, const fs::path& output,
                                                DecodabilityMode mode, const fs::path& word_lists) {
  auto fail = [](std::string m) { return vantu::unexpected<Problems>(Problems{std::move(m)}); };
  VANTU_LET(sources, read_content(content));
  if (auto unknown = check_rule_names(sources); !unknown.empty())
    return vantu::unexpected<Problems>(std::move(unknown));
  VANTU_LET(data, read_check_data(content, word_lists));
  VANTU_LET(lib, build_library(sources));
  auto decodability = check_decodability(sources, data.lexicon, data.lists);
  // Only in FailBuild mode do decodability problems stop the build; otherwise they are printed as
  // "not decodable yet" and the blob is still written.
  if (!decodability.problems.empty() && mode == DecodabilityMode::FailBuild) {
    return vantu::unexpected<Problems>(std::move(decodability.problems));
  }
  std::string printed;
  for (const auto& p : decodability.problems) printed += "not decodable yet: " + p + "\n";
  printed += format_report(decodability);

  auto bytes = vantu::encode_library(lib);
  // The blob is written only if decoding consumes every byte and gives back a library equal to the
  // one built.
  auto back = vantu::decode_library_from_slice(bytes);
  if (!back) return fail("the encoded library does not decode: " + back.error().display());
  if (back->second != bytes.size() || !(back->first == lib)) {
    return fail("the encoded library decodes to a different library");
  }

  const auto stored = scramble(bytes);
  std::error_code ec;
  // The error code from making the folder is not checked here; a folder that cannot be made shows
  // up when the temporary file cannot be written.
  if (output.has_parent_path()) fs::create_directories(output.parent_path(), ec);
  // Writing to OUTPUT.tmp and then renaming it means an existing output is replaced only by a
  // fully written file.
  fs::path tmp = output;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stored.data()),
              static_cast<std::streamsize>(stored.size()));
    out.close();
    // The stream is closed before it is tested, so a failure while flushing also counts as a write
    // failure.
    if (!out) return fail(fmt::format("{}: cannot be written", tmp.string()));
  }
  fs::rename(tmp, output, ec);
  if (ec) return fail(fmt::format("{}: cannot be replaced: {}", output.string(), ec.message()));
  return printed;
}

// Each form must decode and consume all of `bytes`; when neither does, both reasons are returned
// together. On success the text gives totals, then one line of counts per track.
vantu::Result<std::string, std::string> inspect_bytes(std::span<const std::uint8_t> bytes) {
  // The stored blob first: plain bytes that happen to decode as a short prefix are no proof.
  const auto unscrambled = scramble(bytes);
  struct Form {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
  };
  std::string failures;
  for (const Form& form :
       {Form{"scrambled library", unscrambled}, Form{"serialized library", bytes}}) {
    auto r = vantu::decode_library_from_slice(form.bytes);
    if (!r) {
      failures += fmt::format("\n  as a {}: {}", form.name, r.error().display());
      continue;
    }
    if (r->second != bytes.size()) {
      failures += fmt::format("\n  as a {}: only {} of {} bytes decode", form.name, r->second,
                              bytes.size());
      continue;
    }
    const auto& lib = r->first;
    struct Counts {
      std::size_t courses = 0, lessons = 0, exercises = 0;
    };
    std::map<std::string, Counts> tracks;
    // Courses are grouped by their own identifier, while lessons and exercises are grouped by
    // their course's identifier, so every unit of a course falls in that course's track row.
    for (const auto& [id, _] : lib.courses) ++tracks[track_of(id.str())].courses;
    for (const auto& [id, m] : lib.lessons) ++tracks[track_of(m.course_id.str())].lessons;
    for (const auto& [id, m] : lib.exercises) ++tracks[track_of(m.course_id.str())].exercises;
    std::string text =
        fmt::format("{}, {} bytes: {} courses, {} lessons, {} exercises\n", form.name, bytes.size(),
                    lib.courses.size(), lib.lessons.size(), lib.exercises.size());
    for (const auto& [track, c] : tracks) {
      text += fmt::format("  {}: {} courses, {} lessons, {} exercises\n", track, c.courses,
                          c.lessons, c.exercises);
    }
    return text;
  }
  return vantu::unexpected<std::string>("does not decode:" + failures);
}

// The whole library is built first, with every check, so the graph is printed only for content
// that would build.
vantu::Result<std::string, Problems> dot_text(const fs::path& content, bool courses_only) {
  VANTU_LET(sources, read_content(content));
  VANTU_LET(lib, build_library(sources));
  return lib.graph.generate_dot_graph(courses_only);
}

// An empty input stream for callers that have none; `judge` then reads no candidates.
int run(std::span<const std::string_view> args, std::string& out, std::string& err) {
  std::istringstream none;
  return run(args, out, err, none);
}

// `args` starts with the command, not the program name. It returns 0 on success, 1 when problems
// are found, and 2 for a usage error, with the usage text written to `err`.
int run(std::span<const std::string_view> args, std::string& out, std::string& err,
        std::istream& in) {
  const std::string usage =
      "usage: library_builder build CONTENT OUTPUT [WORDLISTS]\n"
      "       library_builder inspect FILE\n"
      "       library_builder dot [--courses-only] [CONTENT]\n"
      "       library_builder report CONTENT [WORDLISTS]\n"
      "       library_builder judge WORDLISTS < candidates\n";
  // The word lists sit in tools/wordlists beside content/ unless a folder is given: a test
  // library elsewhere is held to the project's own lists.
  auto lists_dir = [&](std::size_t i) {
    // `args[i]` when given; otherwise the lists are found from the content folder in `args[1]`.
    return args.size() > i ? fs::path(args[i]) : word_lists_dir(fs::path(args[1]));
  };
  // Prints each problem, then a count such as "1 problem found" or "3 problems found", and gives
  // exit code 1.
  auto report = [&](const Problems& problems) {
    for (const auto& p : problems) err += "error: " + p + "\n";
    err += fmt::format("{} problem{} found\n", problems.size(), problems.size() == 1 ? "" : "s");
    return 1;
  };
  // The comma operator appends the usage text and then returns 2.
  if (args.empty()) return err += usage, 2;
  const auto cmd = args[0];
  if (cmd == "build" && (args.size() == 3 || args.size() == 4)) {
    auto r = build_blob(fs::path(args[1]), fs::path(args[2]), kDecodabilityMode, lists_dir(3));
    if (!r) return report(r.error());
    out += *r;
    return 0;
  }
  if (cmd == "report" && (args.size() == 2 || args.size() == 3)) {
    const fs::path content(args[1]);
    auto sources = read_content(content);
    if (!sources) return report(sources.error());
    if (auto unknown = check_rule_names(*sources); !unknown.empty()) return report(unknown);
    auto data = read_check_data(content, lists_dir(2));
    if (!data) return report(data.error());
    const auto r = check_decodability(*sources, data->lexicon, data->lists);
    for (const auto& p : r.problems) out += p + "\n";
    out += format_report(r);
    // Unlike `build`, `report` exits with 1 whenever any decodability problem exists, whatever
    // `kDecodabilityMode` is.
    return r.problems.empty() ? 0 : 1;
  }
  if (cmd == "judge" && args.size() == 2) {
    auto lists = read_word_lists(fs::path(args[1]));
    if (!lists) return report(lists.error());
    // Candidates are read line by line from `in`, and the verdicts go to `out`.
    auto r = judge_lines(in, *lists, out);
    if (!r) return err += "error: judge: " + r.error() + "\n", 1;
    return 0;
  }
  if (cmd == "inspect" && args.size() == 2) {
    auto bytes = read_bytes(fs::path(args[1]));
    if (!bytes) return err += "error: " + bytes.error() + "\n", 1;
    auto r = inspect_bytes(*bytes);
    if (!r) return err += fmt::format("error: {}: {}\n", args[1], r.error()), 1;
    out += *r;
    return 0;
  }
  if (cmd == "dot" && (args.size() == 2 || args.size() == 3)) {
    // The flag may stand before or after the folder.
    bool courses_only = false;
    std::vector<std::string_view> folders;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--courses-only") {
        courses_only = true;
      } else {
        folders.push_back(args[i]);
      }
    }
    // Exactly one folder is needed, and it must not start with "--", so an unknown flag is a usage
    // error: "dot --verbose x" gives two folders, and "dot --verbose" gives one that starts with
    // "--".
    if (folders.size() != 1 || folders[0].starts_with("--") ||
        args.size() != folders.size() + (courses_only ? 2 : 1)) {
      err += usage;
      return 2;
    }
    auto r = dot_text(fs::path(folders[0]), courses_only);
    if (!r) return report(r.error());
    out += *r;
    return 0;
  }
  err += usage;
  return 2;
}

}  // namespace library_builder
