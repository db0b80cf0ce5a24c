// One titled list of the scores screen: a course per row, folded until the tutor opens it.
// Every new instance starts folded. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/element.hpp"
#include "vantu/interned_string.hpp"

namespace ludora::components::section_scores {

struct SectionScoresProps {
  std::string title;
  std::vector<vantu::InternedString> ids;  // in display order
  bool operator==(const SectionScoresProps&) const = default;
};

ui::Element SectionScores(const SectionScoresProps& props);

}  // namespace ludora::components::section_scores
