// The assets linked into the executable (style sheet, fonts, icon). The table is generated at
// build time and linked into the program only, so the library and its tests need no assets.
// Registering writes the UI layer's asset registry, which is single-threaded: the main thread
// registers, before the window opens.
#pragma once

namespace ludora {

// Registers every linked asset with the UI layer's registry. Call once, before ui::launch.
void register_linked_assets();

}  // namespace ludora
