/*
 * Shows one manual section as a folding header over its HTML; its own signal starts false, and the
 * body is built only while that signal, read once into open, is true.
 */
#include "ludora/components/help_section.hpp"

#include "ludora/components/classes.hpp"
#include "ludora/components/folding_header.hpp"
#include "ui/hooks.hpp"

namespace ludora::components::help_section {

ui::Element HelpSection(const HelpSectionProps& props) {
  using namespace ui::html;
  auto expanded = ui::use_signal(false);
  const bool open = expanded();
  return div({.cls = "flex flex-col items-left"},
             folding_header(kSectionHeading, props.title, expanded, open, "w-4"), when(open, [&] {
               return div({.cls = "prose prose-l mt-1 mx-4 p-2 max-w-[50lvw] text-justify",
                           .dangerous_inner_html = props.html});
             }));
}

}  // namespace ludora::components::help_section
