// The asset registry: bytes linked into the executable (style sheet, fonts, pictures), each
// served under a URL of its own. The application registers its assets once at start-up and
// uses asset_url wherever the page needs a path; the shell's URI scheme handler looks the
// requested path up with find_asset. Single-threaded: the UI thread registers and serves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct Asset {
  std::string_view bytes;  // not owned: must live as long as the process (linked-in data)
  std::string mime_type;
};

// The URL path under which asset `name` (e.g. "fonts/Spectral-Regular.ttf") is served:
// "/assets/<name>". Whether or not the asset is registered yet.
std::string asset_url(std::string_view name);

// Registers (or replaces) asset `name`. An empty mime type is guessed from the extension.
void register_asset(std::string_view name, std::string_view bytes, std::string mime_type = {});

// The asset served at a URL path, as asset_url gives it; a query or fragment is ignored.
std::optional<Asset> find_asset(std::string_view url_path);

// The MIME type for a file name's extension ("application/octet-stream" when unknown).
std::string mime_type_for(std::string_view name);

}  // namespace ui
