/*
 * Keeps a process-wide map from asset name to bytes and MIME type, which register_asset fills and
 * find_asset reads. Both asset_url and register_asset strip leading slashes, so a name registered
 * as "/app.css" or "app.css" is found at "/assets/app.css". find_asset drops any query or
 * fragment, requires the "/assets/" prefix and looks up the rest exactly. mime_type_for guesses a
 * type from the last extension, ignoring case.
 */
#include "ui/assets.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace ui {
namespace {

constexpr std::string_view kPrefix = "/assets/";

// A function-local static, so the map is built on first use whatever the order of static
// initialisation; std::less<> lets find take a string_view without building a string.
std::map<std::string, Asset, std::less<>>& registry() {
  static std::map<std::string, Asset, std::less<>> assets;
  return assets;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    // ASCII-only lowering: 'A'..'Z' plus 32 gives 'a'..'z'; every other byte, UTF-8 included, is
    // left as it is.
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

}  // namespace

std::string asset_url(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::string(kPrefix) + std::string(name);
}

void register_asset(std::string_view name, std::string_view bytes, std::string mime_type) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (mime_type.empty()) mime_type = mime_type_for(name);
  // Registering a name again replaces the earlier entry; only the view of the bytes is stored, not
  // the bytes themselves.
  registry().insert_or_assign(std::string(name), Asset{bytes, std::move(mime_type)});
}

std::optional<Asset> find_asset(std::string_view url_path) {
  // E.g. "/assets/a.css?v=2" becomes "/assets/a.css"; with neither character present,
  // find_first_of gives npos and substr keeps the whole path.
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  if (url_path.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  const auto& assets = registry();
  const auto it = assets.find(url_path.substr(kPrefix.size()));
  if (it == assets.end()) return std::nullopt;
  return it->second;
}

std::string mime_type_for(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".html", "text/html"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  }};
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // The extension runs from the last dot, dot included: "Logo.PNG" gives ".png" and so
    // "image/png"; "archive.tar.gz" gives ".gz", which is not listed, so it falls through to the
    // default.
    const std::string ext = lower(name.substr(dot));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace ui
