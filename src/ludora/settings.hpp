// The application's settings: three accessibility flags per library folder, kept in
// `<library>/.vantu/ludora_settings.json` as one compact JSON object. Loaded once when a library
// opens, saved after every change of a flag. Plain functions with no shared state; they read
// and write the file on the calling thread (the UI thread, in the program). Two saves at once
// take turns through the lock on the temporary file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantu/error.hpp"
#include "vantu/fs_utils.hpp"
#include "vantu/result.hpp"

namespace ludora::settings {

struct Settings {
  bool use_larger_font = false;
  bool use_dyslexia_font = false;
  bool show_score_labels = false;
  bool operator==(const Settings&) const = default;
};

// `<library>/.vantu/ludora_settings.json`.
std::filesystem::path settings_path(const std::filesystem::path& library);

// Reads a settings object: members in any order, unknown members skipped, a missing flag
// false; a flag twice, a flag that is not a boolean, anything but whitespace after the object,
// or anything but an object is an error.
vantu::Result<Settings, vantu::ChainedError> parse_settings(std::string_view text);

// The compact form: {"use_larger_font":false,...}, the flags in declaration order, no
// whitespace and no final newline.
std::string format_settings(const Settings& settings);

// The folder's settings; the defaults when there is no settings file.
vantu::Result<Settings, vantu::ChainedError> load_settings(const std::filesystem::path& library);

// Writes `ludora_settings.json.tmp` beside the settings file, flushes it to disk and renames
// it over the settings file, so an interrupted save leaves the old file whole. A temporary
// file left by a crash is overwritten by the next save. Needs `.vantu` to exist.
vantu::Result<void, vantu::ChainedError> save_settings(const Settings& settings,
                                                       const std::filesystem::path& library);

// The same through `write_call` in place of write(2) (a seam: tests interrupt a save with it).
using WriteCall = vantu::fs_utils::WriteCall;
vantu::Result<void, vantu::ChainedError> save_settings(const Settings& settings,
                                                       const std::filesystem::path& library,
                                                       const WriteCall& write_call);

}  // namespace ludora::settings
