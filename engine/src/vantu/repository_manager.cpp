/*
 * Keeps a set of course repositories, each a libgit2 clone in its own folder under
 * download_directory_ plus a JSON record in metadata_directory_, with the records also held in
 * repositories_ keyed by identifier. create rebuilds the map from the record files and clones
 * again any folder that is gone. add validates the URL and identifier, then clones, writes the
 * record and updates the map. update_repo runs the same install_clone again, and remove clears the
 * map entry, then the folder and the file. Each public *_repo method wraps the ChainedError of its
 * private counterpart in a RepositoryManagerError naming the URL or identifier.
 */
#include "vantu/repository_manager.hpp"

#include <curl/curl.h>
#include <git2.h>

#include <functional>
#include <system_error>
#include <utility>

#include "vantu/fs_utils.hpp"
#include "vantu/json.hpp"
#include "vantu/temp_dir.hpp"

namespace vantu::repository_manager {

namespace fs = std::filesystem;
using error::RepositoryManagerError;

namespace {

// Keeps only the error code's message text; its category and numeric value are dropped.
ChainedError fs_error(const std::error_code& ec) { return ChainedError::msg(ec.message()); }

// libgit2 is started once per process, the first time a repository is cloned or opened, and
// left running: its start-up (the certificate bundle read, among others) is paid once rather
// than at every opening of a library.
void start_libgit2() {
  // A function-local static is initialised once even when first calls race, so git_libgit2_init
  // runs a single time.
  static const int started = git_libgit2_init();
  (void)started;
}

ChainedError git_failure() {
  // libgit2 keeps the last failure per thread; when it holds no message, the fixed text is used
  // instead.
  const git_error* e = git_error_last();
  return ChainedError::msg(e != nullptr && e->message != nullptr ? e->message
                                                                 : "unknown libgit2 error");
}

// The last segment of the URL's path, still percent-encoded; a fresh handle per parse.
Result<std::string, ChainedError> last_path_segment(const std::string& url) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return fail("out of memory");
  std::string segment;
  // CURLU_URLENCODE percent-encodes characters such as spaces while parsing. On a parse or path
  // failure, the handle is freed before curl's error text is returned.
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_URLENCODE);
  char* path = nullptr;
  if (rc == CURLUE_OK) rc = curl_url_get(handle, CURLUPART_PATH, &path, 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(handle);
    return fail(curl_url_strerror(rc));
  }
  std::string_view p(path);
  auto slash = p.rfind('/');
  bool has_segments = slash != std::string_view::npos;
  if (has_segments) segment = std::string(p.substr(slash + 1));
  curl_free(path);
  curl_url_cleanup(handle);
  if (!has_segments) return fail("invalid repository URL");
  return segment;
}

}  // namespace

std::optional<std::string> invalid_identifier(std::string_view id) {
  if (id.empty()) return "repository ID is empty";
  if (!json::is_valid_utf8(id)) return "repository ID must be valid UTF-8";
  if (id == "." || id == "..") return "repository ID must not be \".\" or \"..\"";
  // The explicit length 3 puts the NUL byte in the set; a plain literal would end at the NUL.
  if (id.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return "repository ID must be a single folder name, without \"/\", \"\\\" or NUL";
  }
  return std::nullopt;
}

LocalRepositoryManager::LocalRepositoryManager() = default;
LocalRepositoryManager::~LocalRepositoryManager() = default;

Result<void, ChainedError> LocalRepositoryManager::install_clone(const std::string& url,
                                                                 const std::string& id) const {
  // Cloning into a fresh temporary folder first means a failed clone leaves the current
  // destination untouched.
  VANTU_LET(temp, TempDir::create());
  const fs::path cloned = temp.path() / id;

  start_libgit2();
  git_repository* repo = nullptr;
  if (git_clone(&repo, url.c_str(), cloned.c_str(), nullptr) != 0) {
    return unexpected(git_failure());
  }
  git_repository_free(repo);

  // The old clone goes only once the new one is safely in the temporary directory.
  const fs::path destination = download_directory_ / id;
  std::error_code ec;
  // symlink_status looks at a link itself, not its target, so a link at the destination is removed
  // as a link. A missing destination is no error; any other status failure is reported below.
  fs::file_status status = fs::symlink_status(destination, ec);
  if (status.type() == fs::file_type::not_found) {
    ec.clear();
  } else if (!ec) {
    fs::remove_all(destination, ec);
  }
  if (ec) {
    return unexpected(
        fs_error(ec).context("cannot remove repository directory " + destination.string()));
  }
  fs::create_directories(destination, ec);
  if (ec) {
    return unexpected(
        fs_error(ec).context("cannot create repository directory " + destination.string()));
  }
  // Symbolic links are copied as links: following them could copy files from outside the
  // clone into the library.
  fs::copy(cloned, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return unexpected(fs_error(ec).context("failed to copy repository"));
  return {};
}

Result<std::unique_ptr<LocalRepositoryManager>, ChainedError> LocalRepositoryManager::create(
    const fs::path& library) {
  std::unique_ptr<LocalRepositoryManager> manager(new LocalRepositoryManager());
  manager->metadata_directory_ = library / ".vantu" / "repositories";
  manager->download_directory_ = library / "managed_courses";

  std::error_code ec;
  // create_directory makes only the last level, so <library>/.vantu must already exist.
  if (!fs::is_directory(manager->metadata_directory_, ec)) {
    fs::create_directory(manager->metadata_directory_, ec);
    if (ec) return unexpected(fs_error(ec));
  }
  fs::directory_iterator it(manager->metadata_directory_, ec);
  if (ec) return unexpected(fs_error(ec));

  std::vector<fs::path> files;
  // An entry the listing cannot read is skipped: the listing ends there, with what it found.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || entry_ec) continue;
    if (it->path().extension() != ".json") continue;
    files.push_back(it->path());
  }

  // The listing is finished before any file is read or cloned. A failure in any file ends create
  // with no manager.
  for (const fs::path& file : files) {
    VANTU_LET_CONTEXT(text, fs_utils::read_text_file(file),
                      "failed to read metadata file " + file.string());
    VANTU_LET_CONTEXT(record, data::parse_repository_metadata(text),
                      "failed to parse metadata file " + file.string());
    if (auto why = invalid_identifier(record.id)) {
      return unexpected(ChainedError::msg(*why).context("invalid repository ID in metadata file " +
                                                        file.string()));
    }
    const std::string id = record.id;
    const std::string url = record.url;
    // When two files hold the same id, the one read later stays in the map.
    manager->repositories_.insert_or_assign(id, std::move(record));

    const fs::path directory = manager->download_directory_ / id;
    // Only a missing folder is cloned again. Every folder is then opened with libgit2, so one that
    // is not a repository fails create.
    if (!fs::exists(directory, ec)) VANTU_TRY(manager->install_clone(url, id));
    start_libgit2();
    git_repository* repo = nullptr;
    if (git_repository_open(&repo, directory.c_str()) != 0) return unexpected(git_failure());
    git_repository_free(repo);
  }
  return manager;
}

Result<void, ChainedError> LocalRepositoryManager::add(const std::string& url,
                                                       const std::optional<std::string>& given) {
  // Only the prefix is checked here. last_path_segment runs even when an id is given, so a URL
  // curl cannot parse is refused either way.
  if (!url.starts_with("https://")) return fail("repository URL must be an HTTPS URL");
  // The record must read back when the next engine opens.
  if (!json::is_valid_utf8(url)) return fail("repository URL must be valid UTF-8");
  VANTU_LET(segment, last_path_segment(url));

  std::string id;
  if (given) {
    id = *given;
  } else {
    // Example: course.git.git becomes course.
    id = std::move(segment);
    while (id.ends_with(".git")) id.resize(id.size() - 4);
  }
  // The identifier names a directory and a file: refuse it before touching the disk.
  if (auto why = invalid_identifier(id)) return fail(*why);
  if (repositories_.contains(id)) {
    return fail("another repository with ID " + id + " already exists");
  }

  // Clone, then record file, then map: a failure at any step leaves repositories_ as it was.
  VANTU_TRY(install_clone(url, id));

  data::RepositoryMetadata record{id, url};
  // Writing the record's text cannot fail; only the file write can.
  const std::string text = data::write_repository_metadata(record);
  const fs::path file = metadata_directory_ / (id + ".json");
  VANTU_TRY_CONTEXT(fs_utils::write_file_atomic(file, text),
                    "failed to write metadata to " + file.string());
  repositories_.insert_or_assign(id, std::move(record));
  return {};
}

Result<void, error::RepositoryManagerError> LocalRepositoryManager::add_repo(
    const std::string& url, const std::optional<std::string>& id) {
  // The error's subject is the URL as given, not the identifier derived from it.
  return add(url, id).map_error(std::bind_front(&RepositoryManagerError::AddRepo, url));
}

Result<void, ChainedError> LocalRepositoryManager::remove(const std::string& id) {
  // The map entry goes first. An unknown identifier returns here without touching the disk.
  if (repositories_.erase(id) == 0) return {};
  const fs::path directory = download_directory_ / id;
  std::error_code ec;
  fs::remove_all(directory, ec);
  if (ec) {
    return unexpected(
        fs_error(ec).context("cannot remove repository directory " + directory.string()));
  }
  const fs::path file = metadata_directory_ / (id + ".json");
  // fs::remove reports a missing file as false with no error code, so that case is turned into an
  // error here.
  if (!fs::remove(file, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return unexpected(fs_error(ec).context("cannot remove repository metadata"));
  return {};
}

Result<void, error::RepositoryManagerError> LocalRepositoryManager::remove_repo(
    const std::string& id) {
  return remove(id).map_error(std::bind_front(&RepositoryManagerError::RemoveRepo, id));
}

Result<void, error::RepositoryManagerError> LocalRepositoryManager::update_repo(
    const std::string& id) {
  auto it = repositories_.find(id);
  if (it == repositories_.end()) {
    return unexpected(RepositoryManagerError::UpdateRepo(
        id, ChainedError::msg("no repository with the given ID exists")));
  }
  // The recorded URL is cloned again; the record file is not rewritten.
  return install_clone(it->second.url, it->second.id)
      .map_error(std::bind_front(&RepositoryManagerError::UpdateRepo, id));
}

Result<void, error::RepositoryManagerError> LocalRepositoryManager::update_all_repos() {
  // Updates follow the map's iteration order, and those finished before a failure stay in place.
  for (const auto& [id, record] : repositories_) VANTU_TRY(update_repo(id));
  return {};
}

std::vector<data::RepositoryMetadata> LocalRepositoryManager::list_repos() const {
  std::vector<data::RepositoryMetadata> out;
  out.reserve(repositories_.size());
  for (const auto& [id, record] : repositories_) out.push_back(record);
  return out;
}

}  // namespace vantu::repository_manager
