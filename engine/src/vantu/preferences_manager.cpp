#include "vantu/preferences_manager.hpp"

#include "vantu/fs_utils.hpp"

namespace vantu::preferences_manager {

using error::PreferencesManagerError;

Result<data::UserPreferences, PreferencesManagerError>
LocalPreferencesManager::get_user_preferences() const {
  auto text = fs_utils::read_text_file(path_);
  if (!text) {
    return unexpected(PreferencesManagerError::GetUserPreferences(
        std::move(text).error().context("failed to read user preferences")));
  }
  auto preferences = data::parse_user_preferences(*text);
  if (!preferences) {
    return unexpected(PreferencesManagerError::GetUserPreferences(
        std::move(preferences).error().context("invalid user preferences")));
  }
  return std::move(*preferences);
}

Result<void, PreferencesManagerError> LocalPreferencesManager::set_user_preferences(
    data::UserPreferences preferences) {
  const std::string text = data::write_user_preferences(preferences);
  if (auto r = fs_utils::write_file_atomic(path_, text); !r) {
    return unexpected(PreferencesManagerError::SetUserPreferences(
        std::move(r).error().context("failed to write user preferences")));
  }
  return {};
}

}  // namespace vantu::preferences_manager
