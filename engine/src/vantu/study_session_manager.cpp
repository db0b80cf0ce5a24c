/*
 * Loads every saved study session from one directory when the manager is built, through the shared
 * record-directory loader and parse_study_session. After that, lookups and listings are answered
 * from the in-memory map alone.
 */
#include "vantu/study_session_manager.hpp"

#include "vantu/record_directory.hpp"

namespace vantu::study_session_manager {

Result<LocalStudySessionManager, ChainedError> LocalStudySessionManager::new_(
    const std::filesystem::path& dir) {
  // The error texts handed to the loader, one for each kind of failure it reports.
  static constexpr detail::RecordDirectoryMessages kMessages{
      "Failed to read study session directory", "Failed to read file entry for saved study session",
      "Failed to open saved study session file ", "Failed to parse study session from ",
      "Found multiple study sessions with ID "};
  // VANTU_LET returns the loader's error at once. Otherwise sessions holds every parsed session,
  // keyed by identifier.
  VANTU_LET(sessions, detail::load_record_directory<data::filter::StudySession>(
                          dir, kMessages,
                          [](std::istream& in) { return data::filter::parse_study_session(in); }));
  return LocalStudySessionManager(std::move(sessions));
}

std::optional<data::filter::StudySession> LocalStudySessionManager::get_study_session(
    const std::string& id) const {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return std::nullopt;
  // The caller gets a copy of the stored session; a missing identifier gives an empty optional.
  return it->second;
}

std::vector<std::pair<std::string, std::string>> LocalStudySessionManager::list_study_sessions()
    const {
  // The order comes from sorted_descriptions, since the unordered map has none of its own.
  return detail::sorted_descriptions(sessions_);
}

}  // namespace vantu::study_session_manager
