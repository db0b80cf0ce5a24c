/*
 * Makes a uniquely named directory under the system's temporary path with mkdtemp, and removes it
 * with all its contents in the destructor. Removal first adds owner permissions so that a locked
 * directory can still be deleted.
 */
#include "vantu/temp_dir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace vantu {

Result<TempDir, ChainedError> TempDir::create() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(ec.message());
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string and
  // ends up holding the final path.
  std::string pattern = (base / "vantu-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(std::strerror(errno));
  return TempDir(std::filesystem::path(pattern));
}

TempDir TempDir::must_create() {
  auto made = create();
  if (!made) {
    std::fprintf(stderr, "cannot make a temporary directory: %s\n", made.error().display().c_str());
    std::abort();
  }
  return std::move(*made);
}

// A moved-from value has an empty path and removes nothing. Errors go into ec, so the destructor
// never throws.
TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
}

}  // namespace vantu
