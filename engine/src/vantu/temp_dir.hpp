// A fresh directory in the system's temporary location, removed with everything in it when
// the value is dropped (its own permissions restored first, so a test that locked it out still
// leaves nothing behind). Move-only and not synchronised: the directory is made and removed on
// the thread that creates and drops the value; any thread may do so.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu {

class TempDir {
 public:
  static Result<TempDir, ChainedError> create();
  // For tests and benchmarks, which cannot go on without one: aborts with the error's text
  // when no directory can be made.
  static TempDir must_create();

  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const noexcept { return path_; }
  // The path of `name` inside the directory, as text.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace vantu
