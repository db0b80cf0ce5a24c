// One section of the manual on the Help screen: its title with a button that shows or hides
// the text. Every new instance starts folded. UI thread only.
#pragma once

#include <string>

#include "ui/element.hpp"

namespace ludora::components::help_section {

struct HelpSectionProps {
  std::string title;
  std::string html;  // the section's text, already rendered from Markdown
  bool operator==(const HelpSectionProps&) const = default;
};

ui::Element HelpSection(const HelpSectionProps& props);

}  // namespace ludora::components::help_section
