#include "vantu/preferences_manager.hpp"

#include "vantu/fs_utils.hpp"

namespace vantu::preferences_manager {

using error::PreferencesManagerError;

Result<data::UserPreferences, PreferencesManagerError>
LocalPreferencesManager::get_user_preferences() const {
  const auto failed = [](const char* what) {
    return [what](ChainedError cause) {
      return PreferencesManagerError::GetUserPreferences(std::move(cause).context(what));
    };
  };
  VANTU_LET(text,
            fs_utils::read_text_file(path_).map_error(failed("failed to read user preferences")));
  return data::parse_user_preferences(text).map_error(failed("invalid user preferences"));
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
