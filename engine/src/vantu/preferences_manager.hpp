// The engine's preferences file, `.vantu/user_preferences.json`. Keeps no copy: every read
// opens the file again, on the caller's thread. Any thread may call it while holding its
// Shared lock (shared to read, exclusive to write); a write replaces the file whole, so a
// reader elsewhere sees the old or the new preferences.
#pragma once

#include <filesystem>
#include <utility>

#include "vantu/data/preferences.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::preferences_manager {

class PreferencesManager {
 public:
  virtual ~PreferencesManager() = default;
  virtual Result<data::UserPreferences, error::PreferencesManagerError> get_user_preferences()
      const = 0;
  virtual Result<void, error::PreferencesManagerError> set_user_preferences(
      data::UserPreferences preferences) = 0;
};

class LocalPreferencesManager final : public PreferencesManager {
 public:
  explicit LocalPreferencesManager(std::filesystem::path path) : path_(std::move(path)) {}

  Result<data::UserPreferences, error::PreferencesManagerError> get_user_preferences()
      const override;
  // Writes a temporary file beside the old one and renames it over it, so a crash while
  // writing never leaves a file that stops the library from opening.
  Result<void, error::PreferencesManagerError> set_user_preferences(
      data::UserPreferences preferences) override;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vantu::preferences_manager
