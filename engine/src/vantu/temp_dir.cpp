#include "vantu/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace vantu {

Result<TempDir, ChainedError> TempDir::create() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(ec.message());
  std::string pattern = (base / "vantu-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(std::strerror(errno));
  return TempDir(std::filesystem::path(pattern));
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

}  // namespace vantu
