// The assets linked into the executable (style sheet, fonts, icon, and the scripts of the
// bridge's HTML sanitizer, which the page is not served). The table is generated at
// build time and linked into the program only, so the library and its tests need no assets.
// Registering writes the UI layer's asset registry, which is single-threaded: the main thread
// registers, before the window opens.
#pragma once

#include <string>

namespace ludora {

// Registers every linked asset with the UI layer's registry. Call once, before ui::launch.
void register_linked_assets();

// The window's inner HTML sanitizer (ui::LaunchOptions::inner_html_sanitizer): DOMPurify and
// the allow-list of assets/sanitize_html.js, as one script.
std::string inner_html_sanitizer();

}  // namespace ludora
