// File helpers for the files the engine rewrites and reads whole.
//
// `write_file_atomic` writes to a temporary file in the same folder, flushes it to disk and
// renames it over the target, so a crash leaves either the old or the new file, never a torn
// one. The temporary file has one fixed name (".<name>.tmp"); one left by a crash is reused by
// the next write, so they never pile up. A new file gets 0666 under the umask, a rewritten one
// keeps its mode. Safe to call from any thread: writers of one path, in this program or
// another, take turns through a lock on the temporary file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::fs_utils {

// Which step of an atomic write failed: making the temporary file, or writing and renaming it.
enum class WriteStage { Create, Write };

Result<void, ChainedError> write_file_atomic(const std::filesystem::path& path,
                                             std::string_view contents,
                                             WriteStage* failed_stage = nullptr);

// The write(2) of an atomic write, as a seam: the bytes written, or -1 with errno set.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// As write_file_atomic, through the temporary file `temp` (in the same folder), created or
// truncated: a fixed name, so a temporary file a crash left behind is reused, never piled up.
Result<void, ChainedError> write_file_atomic_via(const std::filesystem::path& path,
                                                 const std::filesystem::path& temp,
                                                 std::string_view contents,
                                                 const WriteCall& write_call);

// Reads a whole file that must be valid UTF-8. Anything but a regular file (a folder, a named
// pipe, a device) is refused at once, with an error that names it; nothing is read from it.
Result<std::string, ChainedError> read_text_file(const std::filesystem::path& path);

}  // namespace vantu::fs_utils
