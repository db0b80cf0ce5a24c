// The library builder: reads the course sources in content/, checks them, and turns them into
// the scrambled blob that the program embeds. Also inspects a blob and prints the unit graph
// for people who edit the content. Single-threaded build tool; nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/result.hpp"
#include "vantu/serialized_library.hpp"

namespace library_builder {

// Every problem found, one readable line each (file, unit, what is wrong).
using Problems = std::vector<std::string>;

// One lesson folder: its manifest, the lesson types it asks for, and its two example lists.
struct LessonSource {
  std::filesystem::path dir;
  vantu::data::LessonManifest manifest;
  std::vector<vantu::data::course_generator::literacy::LiteracyLessonType> lesson_types;
  std::vector<std::string> examples;
  std::vector<std::string> second_examples;
};

// One course folder and its lessons, in folder-name order.
struct CourseSource {
  std::filesystem::path dir;
  vantu::data::CourseManifest manifest;
  std::vector<LessonSource> lessons;
};

// Reads every course below `root`. Identifiers come from the folder paths
// ("ludora::en::" + the path below root joined by "::"), held to the form of
// ludora::unit_id::check_course_id and check_lesson_id.
vantu::Result<std::vector<CourseSource>, Problems> read_content(const std::filesystem::path& root);

// Splits an example list into its entries: an optional "# heading", then entries that start
// with "- " and continue on lines indented by two spaces. `file` names the list in messages.
vantu::Result<std::vector<std::string>, std::string> parse_example_list(std::string_view text,
                                                                        std::string_view file);

// The track of a unit identifier: "words" for ludora::en::words::3::cvc; the identifier itself
// when it has fewer than three parts.
std::string track_of(std::string_view id);

// Builds the library from the sources with the graph's own operations: every unit added,
// every dependency checked to name a unit, starting lessons updated, cycles checked.
vantu::Result<vantu::SerializedCourseLibrary, Problems> build_library(
    const std::vector<CourseSource>& courses);

// The pronunciation table of the decodability check, beside the course folders.
inline constexpr std::string_view kPronunciationsFile = "pronunciations.json";

// Whether a word that is neither decodable nor on its read-aloud list stops the build, or is
// only reported while the content is being brought in line.
enum class DecodabilityMode { FailBuild, Report };
inline constexpr DecodabilityMode kDecodabilityMode = DecodabilityMode::FailBuild;

// The stored form: byte i XOR kScrambleTable[i % 64].
std::vector<std::uint8_t> scramble(std::span<const std::uint8_t> bytes);

// Reads content/ and the word lists in `word_lists` (tools/wordlists beside content/), builds, checks decodability
// and the words themselves, encodes, checks that the bytes decode to the same
// library, scrambles and writes `output` (through a temporary file, so a failed run leaves the
// old blob). Returns what the build prints: the per-level decodability report, and in report
// mode the problems too.
vantu::Result<std::string, Problems> build_blob(const std::filesystem::path& content,
                                                const std::filesystem::path& output,
                                                DecodabilityMode mode,
                                                const std::filesystem::path& word_lists);
vantu::Result<std::string, Problems> build_blob(const std::filesystem::path& content,
                                                const std::filesystem::path& output,
                                                DecodabilityMode mode);

// What `inspect` prints for a file: the counts of courses, lessons and exercises, or why it
// does not decode. Accepts the scrambled blob and the plain serialized form.
vantu::Result<std::string, std::string> inspect_bytes(std::span<const std::uint8_t> bytes);

// The unit graph of content/ in DOT.
vantu::Result<std::string, Problems> dot_text(const std::filesystem::path& content,
                                              bool courses_only);

// The command line: build CONTENT OUTPUT [WORDLISTS] | inspect FILE |
// dot [--courses-only] [CONTENT] | report CONTENT [WORDLISTS] (the decodability problems and the
// per-level table) | judge WORDLISTS (the verdicts on the candidate words of `in`, judge.hpp).
int run(std::span<const std::string_view> args, std::string& out, std::string& err,
        std::istream& in);
// The same with nothing to read.
int run(std::span<const std::string_view> args, std::string& out, std::string& err);

}  // namespace library_builder
