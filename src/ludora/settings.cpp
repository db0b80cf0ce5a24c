/*
 * Reads and writes the three flags as one JSON object, driven by a single table that pairs each
 * key with a pointer to its Settings member, so parsing and formatting cover the same keys.
 * Loading returns defaults when the file's status cannot be read or the file is absent; otherwise
 * it reads the text and parses it. Saving formats the object and writes it atomically through a
 * fixed temporary name in the same folder.
 */
#include "ludora/settings.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "vantu/fs_utils.hpp"
#include "vantu/json.hpp"

namespace ludora::settings {
namespace {

constexpr const char* kFileName = "ludora_settings.json";
// One fixed name, so a temporary file that a crash left behind is reused by the next save.
constexpr const char* kTempName = "ludora_settings.json.tmp";

// One JSON key and the bool member it fills; the table's order is the order format_settings
// writes.
struct Flag {
  std::string_view key;
  bool Settings::*field;
};
constexpr std::array<Flag, 3> kFlags = {{
    {"use_larger_font", &Settings::use_larger_font},
    {"use_dyslexia_font", &Settings::use_dyslexia_font},
    {"show_score_labels", &Settings::show_score_labels},
}};

}  // namespace

std::filesystem::path settings_path(const std::filesystem::path& library) {
  return library / ".vantu" / kFileName;
}

vantu::Result<Settings, vantu::ChainedError> parse_settings(std::string_view text) {
  namespace json = vantu::json;
  VANTU_LET(value, json::parse(text));
  if (value.kind() != json::Value::Kind::Object) {
    return vantu::unexpected<vantu::ChainedError>(json::kind_error(value, "an object"));
  }
  Settings settings;
  // Marks each flag once it is seen, so a repeated key is rejected even when both values agree, as
  // in {"use_larger_font":true,"use_larger_font":true}.
  std::array<bool, kFlags.size()> seen{};
  for (const auto& [key, member] : value.members()) {
    for (std::size_t i = 0; i < kFlags.size(); ++i) {
      // A key matching no table entry falls through every iteration and is skipped.
      if (key != kFlags[i].key) continue;
      if (seen[i]) {
        return vantu::unexpected<vantu::ChainedError>(
            json::error_at("", fmt::format("duplicate member \"{}\"", key)));
      }
      seen[i] = true;
      // Null is no boolean here: a flag is either written or left out.
      auto flag = json::read_bool(member);
      if (!flag) {
        return vantu::unexpected<vantu::ChainedError>(
            json::nested_error(key, std::move(flag).error()));
      }
      settings.*kFlags[i].field = *flag;
    }
  }
  return settings;
}

std::string format_settings(const Settings& settings) {
  std::string out = "{";
  for (const Flag& flag : kFlags) {
    // A comma goes before every flag but the first, which is told apart by out holding only "{".
    if (out.size() > 1) out += ',';
    out += fmt::format("\"{}\":{}", flag.key, settings.*flag.field ? "true" : "false");
  }
  out += '}';
  return out;
}

vantu::Result<Settings, vantu::ChainedError> load_settings(const std::filesystem::path& library) {
  const std::filesystem::path path = settings_path(library);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // A status error, such as a permission failure, is treated like a missing file and gives
  // defaults rather than an error.
  if (ec || !std::filesystem::exists(status)) return Settings{};
  VANTU_LET(text, vantu::fs_utils::read_text_file(path));
  return parse_settings(text);
}

vantu::Result<void, vantu::ChainedError> save_settings(const Settings& settings,
                                                       const std::filesystem::path& library) {
  return save_settings(settings, library, nullptr);
}

vantu::Result<void, vantu::ChainedError> save_settings(const Settings& settings,
                                                       const std::filesystem::path& library,
                                                       const WriteCall& write_call) {
  const std::filesystem::path path = settings_path(library);
  // The temporary file sits in the same .vantu folder as the target, so the final rename stays
  // within one directory.
  return vantu::fs_utils::write_file_atomic_via(path, path.parent_path() / kTempName,
                                                format_settings(settings), write_call);
}

}  // namespace ludora::settings
