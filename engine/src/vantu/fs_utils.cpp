#include "vantu/fs_utils.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantu/json.hpp"

namespace vantu::fs_utils {
namespace {

unexpected<ChainedError> os_error(std::string_view what, const std::filesystem::path& path,
                                  int err) {
  return fail(fmt::format("cannot {} {}: {}", what, path.string(), std::strerror(err)));
}

// What stands at a path that is no regular file, in words for a message.
const char* file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

bool write_all(int fd, std::string_view data, const WriteCall& write_call) {
  while (!data.empty()) {
    const ssize_t n = write_call ? write_call(fd, data.data(), data.size())
                                 : ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Opens the temporary file `tmp` and locks it against other writers of the same file (in this
// program or another). A temporary file left by a crash is taken up again. After the lock,
// the name must still lead to the file locked: a writer that held it before may have renamed
// it over the target meanwhile.
int open_locked_temporary(const std::filesystem::path& tmp) {
  for (;;) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    int rc = 0;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    struct stat held {};
    struct stat named {};
    if (rc != 0 || ::fstat(fd, &held) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
    if (::stat(tmp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return fd;
    }
    ::close(fd);
  }
}

// Writes `contents` into the open, locked temporary file `tmp`, flushes it and renames it over
// `path`. On failure the temporary file is removed.
Result<void, ChainedError> finish_atomic_write(int fd, const std::filesystem::path& tmp,
                                               const std::filesystem::path& path,
                                               std::string_view contents,
                                               const WriteCall& write_call) {
  auto abandon = [&](std::string_view what) {
    const int err = errno;
    ::unlink(tmp.c_str());
    ::close(fd);
    return os_error(what, path, err);
  };
  if (::ftruncate(fd, 0) != 0) return abandon("write");
  // A new file gets 0666 under the umask (as the open made it); a rewritten one keeps its mode.
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon("keep the mode of");
  }
  if (!write_all(fd, contents, write_call)) return abandon("write");
  if (::fsync(fd) != 0) return abandon("flush");
  // Renamed while still locked, so that no other writer truncates it before it is in place.
  if (::rename(tmp.c_str(), path.c_str()) != 0) return abandon("replace");
  if (::close(fd) != 0) return os_error("close", path, errno);
  // Make the rename itself durable; failing here leaves a complete file either way.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace

Result<void, ChainedError> write_file_atomic(const std::filesystem::path& path,
                                             std::string_view contents, WriteStage* failed_stage) {
  if (failed_stage != nullptr) *failed_stage = WriteStage::Create;
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::filesystem::path tmp = dir / ("." + path.filename().string() + ".tmp");
  const int fd = open_locked_temporary(tmp);
  if (fd < 0) return os_error("create a temporary file for", path, errno);
  if (failed_stage != nullptr) *failed_stage = WriteStage::Write;
  return finish_atomic_write(fd, tmp, path, contents, nullptr);
}

Result<void, ChainedError> write_file_atomic_via(const std::filesystem::path& path,
                                                 const std::filesystem::path& temp,
                                                 std::string_view contents,
                                                 const WriteCall& write_call) {
  const int fd = open_locked_temporary(temp);
  if (fd < 0) return os_error("create a temporary file for", path, errno);
  return finish_atomic_write(fd, temp, path, contents, write_call);
}

Result<std::string, ChainedError> read_text_file(const std::filesystem::path& path) {
  // Opened without blocking, so that a FIFO without a writer cannot hang the caller, and
  // checked on the open file itself, so that nothing swapped in after a check is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error("open", path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int err = errno;
    ::close(fd);
    return os_error("read", path, err);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(fmt::format("cannot read {}: it is {}, not a regular file", path.string(),
                            file_kind(info.st_mode)));
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_error("read", path, err);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!json::is_valid_utf8(text)) {
    return fail(fmt::format("{} is not valid UTF-8", path.string()));
  }
  return text;
}

}  // namespace vantu::fs_utils
