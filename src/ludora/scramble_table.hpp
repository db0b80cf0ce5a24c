// The 64-byte table with which the embedded course library is stored: each stored byte i is
// the serialized byte i XOR-ed with kScrambleTable[i % 64]. Shared by the step that stores the
// library (tools/library_builder) and the program that reads it back, so the two cannot drift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ludora::context {

inline constexpr std::array<std::uint8_t, 64> kScrambleTable = {
    0x4a, 0xea, 0xcf, 0xab, 0xb2, 0x8b, 0xa2, 0xea, 0x2c, 0x71, 0x36, 0xea, 0xcb, 0x9f, 0xce, 0xb5,
    0xf7, 0x51, 0x34, 0xc1, 0x24, 0x63, 0xce, 0xe0, 0xa8, 0x7b, 0xef, 0xa0, 0xaf, 0xaf, 0x5a, 0xa6,
    0x1c, 0x9d, 0x64, 0x80, 0xf8, 0xae, 0x6e, 0x46, 0xed, 0x76, 0x26, 0xc9, 0x39, 0x8c, 0x8d, 0x63,
    0x05, 0xed, 0x36, 0x84, 0x16, 0xb8, 0x0d, 0xd7, 0x12, 0xf9, 0x76, 0xfe, 0xae, 0x98, 0x72, 0x0e,
};

// A new list holding byte i XOR kScrambleTable[(i + offset) % 64] for every i. The one place of
// the operation: it scrambles and unscrambles alike, applied twice with one offset it gives
// the bytes back.
inline std::vector<std::uint8_t> xor_with_scramble_table(std::span<const std::uint8_t> bytes,
                                                         std::size_t offset) {
  constexpr std::size_t kTable = kScrambleTable.size();
  std::vector<std::uint8_t> out(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(bytes[i] ^
                                       kScrambleTable[(i % kTable + offset % kTable) % kTable]);
  }
  return out;
}

}  // namespace ludora::context
