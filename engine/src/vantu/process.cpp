/*
 * Runs an external program through posix_spawnp with stdin from /dev/null and each of stdout and
 * stderr either captured through a pipe or sent to /dev/null, then waits for it and returns the
 * captured bytes with its exit code or signal. Fd and FileActions release their descriptors and
 * spawn actions on every return. The order matters: open /dev/null, make the pipes, record the
 * dup2 actions, spawn, close our write ends, drain both pipes with poll, then reap the child with
 * waitpid.
 */
#include "vantu/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

// Passed to posix_spawnp so the child inherits the caller's environment.
extern char** environ;

namespace vantu::process {

namespace {

// The strerror text of err, with what as its context.
ChainedError system_error(int err, const std::string& what) {
  return ChainedError::msg(std::string(std::strerror(err))).context(what);
}

// Closes its descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const noexcept { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // -1 means no descriptor is owned, so reset and the destructor close nothing.
  int fd_ = -1;
};

class FileActions {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only initialised actions.
  FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  bool ok() const noexcept { return ok_; }
  posix_spawn_file_actions_t* get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

// Reads both pipes until the child closes them; reading them in turn could deadlock when
// the child fills one while we wait on the other.
int drain(int out_fd, std::string& out, int err_fd, std::string& err) {
  // A descriptor set to -1 is ignored by poll, which is how a closed pipe, or one never made,
  // drops out; the loop ends when both are -1.
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 4096> buffer{};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      // A failed poll returns its errno; read errors are not reported, they only end that pipe.
      return errno;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
      }
    }
  }
  return 0;
}

}  // namespace

Result<Output, ChainedError> run(const Command& command) {
  const std::string what = "cannot run " + command.program;
  // O_CLOEXEC keeps these out of the child except as the dup2 targets, which POSIX dup2 leaves
  // without the close-on-exec flag.
  Fd null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd null_out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (null_in.get() < 0 || null_out.get() < 0) return unexpected(system_error(errno, what));

  // Read ends stay with us, write ends go to the child; all are closed on exec.
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  // When a stream is not captured its pipe stays {-1, -1} and the Fd holders below own nothing.
  if (command.stdout_mode == Stream::Capture && ::pipe2(out_pipe.data(), O_CLOEXEC) != 0) {
    return unexpected(system_error(errno, what));
  }
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (command.stderr_mode == Stream::Capture && ::pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
    return unexpected(system_error(errno, what));
  }
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  FileActions actions;
  // A failed init is reported as ENOMEM.
  if (!actions.ok()) return unexpected(system_error(ENOMEM, what));
  int stdout_fd = command.stdout_mode == Stream::Capture ? out_write.get() : null_out.get();
  int stderr_fd = command.stderr_mode == Stream::Capture ? err_write.get() : null_out.get();
  int rc = posix_spawn_file_actions_adddup2(actions.get(), null_in.get(), STDIN_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), stdout_fd, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(actions.get(), stderr_fd, STDERR_FILENO);
  if (rc != 0) return unexpected(system_error(rc, what));

  std::vector<char*> argv;
  // Room for the program name, each argument and the terminating null; the pointers stay valid
  // while command lives.
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH when the program name has no slash.
  rc = posix_spawnp(&pid, command.program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (rc != 0) return unexpected(system_error(rc, what));
  // Our copies of the write ends must close before draining, or the pipes never reach end of file
  // and drain waits forever.
  out_write.reset();
  err_write.reset();

  Output output;
  int drain_error = 0;
  // Nothing was captured, so there is nothing to drain.
  if (out_read.get() >= 0 || err_read.get() >= 0) {
    drain_error = drain(out_read.get(), output.stdout_bytes, err_read.get(), output.stderr_bytes);
  }

  int status = 0;
  // Reaps the child even when draining failed, retrying when a signal interrupts the wait.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return unexpected(system_error(errno, "cannot wait for " + command.program));
  }
  if (drain_error != 0) return unexpected(system_error(drain_error, what));
  // code is set only for a normal exit and signal only for death by a signal; the other keeps
  // Output's default.
  if (WIFEXITED(status)) output.status.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) output.status.signal = WTERMSIG(status);
  return output;
}

}  // namespace vantu::process
