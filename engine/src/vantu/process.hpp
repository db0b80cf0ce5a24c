// Child processes started by name through the executable search path (PATH), with their
// arguments as a vector, never through a shell. Standard input is the null device; standard
// output and error are each discarded or captured. run() waits for the child on the
// caller's thread, without a time limit. Safe to call from several threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::process {

enum class Stream { Discard, Capture };

struct Command {
  // Looked up on PATH unless it holds a "/".
  std::string program;
  std::vector<std::string> args = {};
  Stream stdout_mode = Stream::Discard;
  Stream stderr_mode = Stream::Discard;
};

struct ExitStatus {
  // The exit code of a child that exited, or the signal that ended it.
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const noexcept { return code == 0; }
};

struct Output {
  ExitStatus status;
  std::string stdout_bytes;  // empty unless captured
  std::string stderr_bytes;  // empty unless captured
};

// Starts the child and waits for it. Fails only when the child cannot be started (for
// example, the program is not found) or cannot be waited for; a child that fails is a
// successful run with an unsuccessful status.
Result<Output, ChainedError> run(const Command& command);

}  // namespace vantu::process
