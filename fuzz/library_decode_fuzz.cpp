// The course-library decoder on arbitrary bytes: it must fail cleanly or give a library that
// encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vantu/serialized_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = vantu::decode_library_from_slice(std::span(data, size));
  if (!decoded) {
    if (decoded.error().display().empty()) std::abort();
    return 0;
  }
  if (decoded->second > size) std::abort();
  const auto bytes = vantu::encode_library(decoded->first);
  auto again = vantu::decode_library_from_slice(bytes);
  if (!again || again->second != bytes.size() || !(again->first == decoded->first)) std::abort();
  return 0;
}
