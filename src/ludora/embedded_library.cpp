/*
 * Returns the scrambled course library that sits between two linker-placed symbols. It also
 * unscrambles that library into a fresh vector by XOR with the shared table, starting at table
 * offset 0.
 */
#include "ludora/embedded_library.hpp"

#include "ludora/scramble_table.hpp"

// Bounds of the stored blob, placed by embedded_library.S.
extern "C" const std::uint8_t ludora_embedded_library_start[];
extern "C" const std::uint8_t ludora_embedded_library_end[];

namespace ludora::context {

std::vector<std::uint8_t> descramble(std::span<const std::uint8_t> stored, std::size_t offset) {
  return xor_with_scramble_table(stored, offset);
}

std::span<const std::uint8_t> embedded_library() {
  return {ludora_embedded_library_start, ludora_embedded_library_end};
}

std::vector<std::uint8_t> embedded_library_bytes() { return descramble(embedded_library(), 0); }

}  // namespace ludora::context
