/*
 * Reads and writes the user preferences file at path_: reading parses the file's text, writing
 * serialises the preferences and hands them to fs_utils for an atomic write. Each failure gets a
 * context message and is wrapped in the PreferencesManagerError variant of the operation that
 * failed.
 */
#include "vantu/preferences_manager.hpp"

#include <utility>

#include "vantu/fs_utils.hpp"

namespace vantu::preferences_manager {

using error::PreferencesManagerError;

namespace {

// The cause under `what`, in the operation's variant of the manager's error.
auto failed(PreferencesManagerError (*variant)(ChainedError), const char* what) {
  // Returned as a callable for map_error, so both methods wrap errors the same way.
  return [variant, what](ChainedError cause) { return variant(std::move(cause).context(what)); };
}

}  // namespace

Result<data::UserPreferences, PreferencesManagerError>
LocalPreferencesManager::get_user_preferences() const {
  constexpr auto kVariant = &PreferencesManagerError::GetUserPreferences;
  VANTU_LET(text, fs_utils::read_text_file(path_).map_error(
                      failed(kVariant, "failed to read user preferences")));
  // A file that reads but does not parse is reported under the same variant as a read failure,
  // with its own message.
  return data::parse_user_preferences(text).map_error(failed(kVariant, "invalid user preferences"));
}

Result<void, PreferencesManagerError> LocalPreferencesManager::set_user_preferences(
    data::UserPreferences preferences) {
  // Serialising happens before the file is touched, so the old file stays until the new text is
  // written.
  const std::string text = data::write_user_preferences(preferences);
  return fs_utils::write_file_atomic(path_, text)
      .map_error(
          failed(&PreferencesManagerError::SetUserPreferences, "failed to write user preferences"));
}

}  // namespace vantu::preferences_manager
