// Writes the HTML of every text the program renders from Markdown, as the window is given it:
// the instructions modal of every lesson of the embedded library (course and lesson texts
// joined), every example of both lists, and each section of the manual. One record per text,
// "where", NUL, "html", NUL, on standard output. The render test of the sanitizer
// (sanitize_html.test.js) reads it.
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "ludora/components/instructions.hpp"
#include "ludora/embedded_library.hpp"
#include "ludora/utils.hpp"
#include "ludora/views/help.hpp"
#include "vantu/serialized_library.hpp"

namespace {

void record(std::string_view where, std::string_view markdown) {
  const std::string html = ludora::utils::markdown_to_html(markdown);
  std::fwrite(where.data(), 1, where.size(), stdout);
  std::fputc('\0', stdout);
  std::fwrite(html.data(), 1, html.size(), stdout);
  std::fputc('\0', stdout);
}

template <typename Manifest>
std::string instructions_of(const Manifest& manifest) {
  return manifest.instructions ? ludora::components::instructions::instructions_text(
                                     *manifest.instructions)
                               : std::string();
}

}  // namespace

int main() {
  auto decoded = vantu::decode_library_from_slice(ludora::context::embedded_library_bytes());
  if (!decoded) {
    std::fprintf(stderr, "rendered_texts: %s\n", decoded.error().display().c_str());
    return 1;
  }
  const vantu::SerializedCourseLibrary& lib = decoded->first;
  for (const auto& [id, lesson] : lib.lessons) {
    const auto course = lib.courses.find(lesson.course_id);
    const std::string course_text =
        course != lib.courses.end() ? instructions_of(course->second) : std::string();
    record("instructions of " + std::string(id.str()),
           ludora::utils::join_instructions(course_text, instructions_of(lesson)));
  }
  for (const auto& [id, exercise] : lib.exercises) {
    const auto* asset = std::get_if<vantu::data::LiteracyAsset>(&exercise.exercise_asset);
    if (asset == nullptr) continue;
    for (const auto* list : {&asset->examples, &asset->second_examples}) {
      for (const std::string& example : *list) record("example of " + std::string(id.str()), example);
    }
  }
  for (const auto& section : ludora::views::help::manual_sections()) {
    record("manual: " + std::string(section.title), section.markdown);
  }
  return std::ferror(stdout) ? 1 : 0;
}
