// The "Help" screen: the instruction manual carried in the program, one folded section per
// part, and the program's version. UI thread only.
#pragma once

#include <array>
#include <string_view>

#include "ui/element.hpp"

namespace ludora::views::help {

inline constexpr std::string_view kVersion = "1.0.0";

struct ManualSection {
  std::string_view title;
  std::string_view markdown;  // linked into the program from assets/help/
};

// The manual's six sections, in the order the screen shows them.
const std::array<ManualSection, 6>& manual_sections();

ui::Element Help();

}  // namespace ludora::views::help
