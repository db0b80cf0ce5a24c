/*
 * Keeps the dictionary address override in one function-local static string.
 * dictionary_base_address reads it, and use_local_dictionary_for_tests writes it; while the string
 * is empty the online constant is used. The setter accepts only a loopback address with a port of
 * one to five digits and a trailing slash. origin_of cuts an absolute address down to its
 * lower-cased scheme and authority.
 */
#include "ludora/links.hpp"

#include <algorithm>
#include <cctype>

namespace ludora::links {
namespace {

std::string& local_dictionary() {
  static std::string address;
  return address;
}

}  // namespace

std::string_view dictionary_base_address() {
  const std::string& local = local_dictionary();
  return local.empty() ? kDictionaryBaseAddress : std::string_view(local);
}

bool use_local_dictionary_for_tests(std::string_view address) {
  constexpr std::string_view kLocal = "http://127.0.0.1:";
  if (!address.starts_with(kLocal) || !address.ends_with("/")) return false;
  // A port of digits, then the path: nothing that could name another host.
  const std::string_view rest = address.substr(kLocal.size());
  const std::size_t slash = rest.find('/');
  const std::string_view port = rest.substr(0, slash);
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  local_dictionary() = std::string(address);
  return true;
}

std::string origin_of(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  // A separator at position 0, as in "://x", leaves no scheme, so there is no origin.
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const std::size_t host_end = address.find_first_of("/?#", scheme_end + 3);
  std::string origin(address.substr(0, host_end));
  if (origin.size() == scheme_end + 3) return {};
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

}  // namespace ludora::links
