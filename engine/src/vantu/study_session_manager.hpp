// The study sessions of a library folder (`.vantu/study_sessions`), read once when the engine
// is built, on the thread that builds it, and never written. Read-only after construction: any
// thread may read it while holding its Shared lock shared.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantu/data/filter.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::study_session_manager {

class StudySessionManager {
 public:
  virtual ~StudySessionManager() = default;
  virtual std::optional<data::filter::StudySession> get_study_session(
      const std::string& id) const = 0;
  // (identifier, description) pairs, ascending by the identifier's bytes.
  virtual std::vector<std::pair<std::string, std::string>> list_study_sessions() const = 0;
};

class LocalStudySessionManager final : public StudySessionManager {
 public:
  static Result<LocalStudySessionManager, ChainedError> new_(const std::filesystem::path& dir);

  std::optional<data::filter::StudySession> get_study_session(const std::string& id) const override;
  std::vector<std::pair<std::string, std::string>> list_study_sessions() const override;

 private:
  explicit LocalStudySessionManager(
      std::unordered_map<std::string, data::filter::StudySession> sessions)
      : sessions_(std::move(sessions)) {}
  std::unordered_map<std::string, data::filter::StudySession> sessions_;
};

}  // namespace vantu::study_session_manager
