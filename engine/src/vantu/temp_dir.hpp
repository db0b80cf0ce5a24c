// A fresh directory in the system's temporary location, removed with everything in it when
// the value is dropped. Move-only; not synchronised.
#pragma once

#include <filesystem>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu {

class TempDir {
 public:
  static Result<TempDir, ChainedError> create();

  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace vantu
