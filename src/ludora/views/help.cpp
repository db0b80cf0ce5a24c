/*
 * Builds the Help screen from manual texts carried in the program's own image. LUDORA_HELP_TEXT
 * declares a start symbol and an end symbol that bound each text, and linked makes a view from
 * such a pair. manual_sections gathers the six views with their titles in display order. Help
 * renders each one's Markdown to HTML for a HelpSection, placed between an introduction that links
 * to the online manual and a part that gives the version and the installation link.
 */
#include "ludora/views/help.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "ludora/components/classes.hpp"
#include "ludora/components/help_section.hpp"
#include "ludora/links.hpp"
#include "ludora/utils.hpp"

// Bounds of the manual's texts, placed by the help texts' assembler file (src/help_texts.cmake).
#define LUDORA_HELP_TEXT(name)                        \
  extern "C" const char ludora_help_##name##_start[]; \
  extern "C" const char ludora_help_##name##_end[];
// Each use declares one start and end symbol pair. The macro is undefined after the list so that
// manual_sections can reuse the name to build views instead.
LUDORA_HELP_TEXT(general_instructions)
LUDORA_HELP_TEXT(user_interface)
LUDORA_HELP_TEXT(reading_break)
LUDORA_HELP_TEXT(symbol_lessons)
LUDORA_HELP_TEXT(word_lessons)
LUDORA_HELP_TEXT(sentence_lessons)
#undef LUDORA_HELP_TEXT

namespace ludora::views::help {
namespace {

// The text is the bytes from start up to end, with no terminating null assumed, so the length
// comes from the pointer difference alone.
std::string_view linked(const char* start, const char* end) {
  return {start, static_cast<std::size_t>(end - start)};
}

}  // namespace

const std::array<ManualSection, 6>& manual_sections() {
#define LUDORA_HELP_TEXT(name) linked(ludora_help_##name##_start, ludora_help_##name##_end)
  // Built once on the first call and kept for the program's life; the views point into the linked
  // bytes, so no text is copied.
  static const std::array<ManualSection, 6> kSections{{
      {"General Instructions", LUDORA_HELP_TEXT(general_instructions)},
      {"User Interface", LUDORA_HELP_TEXT(user_interface)},
      {"Reading Break", LUDORA_HELP_TEXT(reading_break)},
      {"Symbol Lessons", LUDORA_HELP_TEXT(symbol_lessons)},
      {"Word Lessons", LUDORA_HELP_TEXT(word_lessons)},
      {"Sentence Lessons", LUDORA_HELP_TEXT(sentence_lessons)},
  }};
#undef LUDORA_HELP_TEXT
  return kSections;
}

ui::Element Help() {
  using namespace ui::html;
  using components::help_section::HelpSection;
  using components::help_section::HelpSectionProps;
  std::vector<ui::Element> sections;
  for (const ManualSection& section : manual_sections()) {
    // The Markdown is converted again on each render of Help.
    sections.push_back(ui::component(
        HelpSection,
        HelpSectionProps{std::string(section.title), utils::markdown_to_html(section.markdown)}));
  }
  return div(
      {.cls = "flex flex-col items-left h-full m-5 p-2"},
      div({.cls = "m-5 p2"},
          text("A copy of the instruction manual has been included below. It has been edited for "
               "clarity and brevity, and images have been removed. For the full version, please "
               "refer to the "),
          a({.cls = "underline", .href = std::string(links::kOnlineManual)}, text("full manual")),
          text(".")),
      std::move(sections),
      div({}, div({.cls = components::kSectionHeading}, text("Software Updates")),
          div({.cls = "m-4 p-2 text-l"},
              p({}, i({}, text("Ludora")), text(" current version is "),
                text(std::string(kVersion)), text(".")),
              p({},
                text("Regular updates are released to add new content, features, and bug fixes.")),
              p({}, text("Check the "),
                a({.cls = "underline", .href = std::string(links::kInstallationInstructions)},
                  text("installation instructions")),
                text(" to download the latest version.")))));
}

}  // namespace ludora::views::help
