// The course library carried in the program's read-only data, scrambled with the shared table
// (ludora/scramble_table.hpp). Opening a library copies it out with embedded_library_bytes and
// decodes the copy; the stored bytes never change. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ludora::context {

// A new list holding stored byte i XOR kScrambleTable[(i + offset) % 64] for every i. The same
// operation scrambles and unscrambles: applying it twice with one offset gives the bytes back.
std::vector<std::uint8_t> descramble(std::span<const std::uint8_t> stored, std::size_t offset);

// The embedded library, unscrambled into a fresh list.
std::vector<std::uint8_t> embedded_library_bytes();

// The stored (scrambled) range itself.
std::span<const std::uint8_t> embedded_library();

}  // namespace ludora::context
