// Class lists and texts that more than one template uses. They are part of the templates the
// style-sheet build scans, so every class here gets its rule.
#pragma once

namespace ludora::components {

// The amber buttons: the lesson buttons, "Select folder", "Reveal example".
inline constexpr const char* kActionButton =
    "m-2 p-2 bg-amber-600 text-amber-50 hover:bg-amber-900 shadow-md/30";

// The spacers of the row and column layouts.
inline constexpr const char* kGrow = "grow";
inline constexpr const char* kBasis2 = "basis-2";
inline constexpr const char* kBasis6 = "basis-6";
inline constexpr const char* kBasis16 = "basis-16";

// A line of plain text standing in for missing content ("No lessons available").
inline constexpr const char* kNoticeText = "m-4 p-2 text-l";

// The square "+"/"-" button that opens and folds a score list or a manual section.
inline constexpr const char* kToggleButton =
    "flex items-center justify-center w-8 h-8 p-2 bg-amber-600 text-amber-50 hover:bg-amber-900 "
    "shadow-md/30";

// The heading of a block on the settings and help screens, and of a manual section.
inline constexpr const char* kSectionHeading = "m-4 p-2 text-xl border-b-2";

}  // namespace ludora::components
