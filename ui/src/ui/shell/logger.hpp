// The default logger the launcher installs: a GLib structured-log writer that prints one line
// per message to stderr, "HH:MM:SS.mmm LEVEL domain: message". Errors, criticals, warnings
// and messages always print; info and debug only for the domains named in G_MESSAGES_DEBUG
// ("all" for every domain), as GLib's own writer does. Thread-safe (GLib serializes writers).
#pragma once

namespace ui::shell {

// Installs the writer; later calls do nothing (GLib takes one writer per process).
void install_default_logger();

}  // namespace ui::shell
