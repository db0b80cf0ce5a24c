// The assets linked into the executable (style sheet, fonts, icon). The table is generated at
// build time and linked into the program only, so the library and its tests need no assets.
#pragma once

namespace ludora {

// Registers every linked asset with the UI layer's registry. Call once, before ui::launch.
void register_linked_assets();

}  // namespace ludora
