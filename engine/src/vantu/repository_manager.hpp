// The repository manager: course repositories cloned over HTTPS into
// <library>/managed_courses/<id>, each with a record in <library>/.vantu/repositories/<id>.json,
// so that the set survives from one engine to the next. An update is a fresh clone that
// replaces the directory. The facade holds it behind its own reader-writer lock: add_repo and
// remove_repo change the map and need the exclusive side; the others only read it. Every
// operation runs on the caller's thread and blocks it while libgit2 clones.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vantu/data/preferences.hpp"
#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu {
namespace error {

enum class RepositoryManagerErrorKind { AddRepo, RemoveRepo, UpdateRepo };

// The failure of one repository operation; the subject is the URL as the caller gave it
// (AddRepo) or the identifier.
class RepositoryManagerError final
    : public detail::EnumError<RepositoryManagerError, RepositoryManagerErrorKind> {
 public:
  static RepositoryManagerError AddRepo(std::string url, ChainedError cause) {
    return {Kind::AddRepo, std::move(url), std::move(cause)};
  }
  static RepositoryManagerError RemoveRepo(std::string id, ChainedError cause) {
    return {Kind::RemoveRepo, std::move(id), std::move(cause)};
  }
  static RepositoryManagerError UpdateRepo(std::string id, ChainedError cause) {
    return {Kind::UpdateRepo, std::move(id), std::move(cause)};
  }
  const std::string& subject() const noexcept { return *prefix(); }

  static constexpr detail::VariantText kTexts[] = {
      {"AddRepo", "cannot add repository ", ": "},
      {"RemoveRepo", "cannot remove repository ", ": "},
      {"UpdateRepo", "cannot update repository ", ": "},
  };

 private:
  RepositoryManagerError(Kind k, std::string subject, ChainedError c)
      : EnumError(k, std::nullopt, std::move(subject), std::move(c)) {}
};

}  // namespace error

namespace repository_manager {

class RepositoryManager {
 public:
  virtual ~RepositoryManager() = default;

  // Clones an HTTPS URL under the given identifier, or the URL's last path segment with
  // every trailing ".git" stripped, and records it.
  virtual Result<void, error::RepositoryManagerError> add_repo(
      const std::string& url, const std::optional<std::string>& id) = 0;
  // Forgets the repository and deletes its clone and record; unknown identifiers succeed.
  virtual Result<void, error::RepositoryManagerError> remove_repo(const std::string& id) = 0;
  // Replaces the clone by a fresh one.
  virtual Result<void, error::RepositoryManagerError> update_repo(const std::string& id) = 0;
  // Updates every repository, stopping at the first failure.
  virtual Result<void, error::RepositoryManagerError> update_all_repos() = 0;
  // Copies of every record, in no particular order.
  virtual std::vector<data::RepositoryMetadata> list_repos() const = 0;
};

// Why an identifier cannot name a clone directory and a record file, or nothing when it
// can: it must be one plain path component.
std::optional<std::string> invalid_identifier(std::string_view id);

class LocalRepositoryManager final : public RepositoryManager {
 public:
  // Reads every record and clones again each recorded repository whose directory is gone.
  static Result<std::unique_ptr<LocalRepositoryManager>, ChainedError> create(
      const std::filesystem::path& library);
  ~LocalRepositoryManager() override;
  LocalRepositoryManager(const LocalRepositoryManager&) = delete;
  LocalRepositoryManager& operator=(const LocalRepositoryManager&) = delete;

  Result<void, error::RepositoryManagerError> add_repo(
      const std::string& url, const std::optional<std::string>& id) override;
  Result<void, error::RepositoryManagerError> remove_repo(const std::string& id) override;
  Result<void, error::RepositoryManagerError> update_repo(const std::string& id) override;
  Result<void, error::RepositoryManagerError> update_all_repos() override;
  std::vector<data::RepositoryMetadata> list_repos() const override;

 private:
  LocalRepositoryManager();
  Result<void, ChainedError> install_clone(const std::string& url, const std::string& id) const;
  Result<void, ChainedError> add(const std::string& url, const std::optional<std::string>& id);
  Result<void, ChainedError> remove(const std::string& id);

  std::filesystem::path download_directory_;
  std::filesystem::path metadata_directory_;
  std::unordered_map<std::string, data::RepositoryMetadata> repositories_;
};

}  // namespace repository_manager
}  // namespace vantu
