// UTF-8 validation, the one the engine uses for every text it takes in or writes out: the
// library decoder's strings, the files and paths read whole, and the JSON printer.
//
// Only well-formed sequences pass: no overlong forms, surrogates or values above U+10FFFF.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace vantu::utf8 {

// Where a text stops being UTF-8: the offset of the first bad byte and, when the text does not
// end inside it, the length of the bad sequence (the bytes before the one that broke it).
struct Fault {
  std::size_t valid_up_to;
  std::optional<std::size_t> error_len;
};

// Length of the well-formed sequence at the start of `s`, or 0 when there is none (or `s` is
// empty).
std::size_t sequence_length(std::string_view s) noexcept;

// The first fault in `s[from..]`, whose bytes before `from` are taken as checked.
std::optional<Fault> first_fault_from(std::string_view s, std::size_t from) noexcept;

// The first fault in `s`, or none when `s` is UTF-8. Inline because the library decoder calls
// it for every string, and those are nearly always ASCII: eight bytes are tested at a time.
inline std::optional<Fault> first_fault(std::string_view s) noexcept {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kHighBits) break;
  }
  if (i + 8 > n && i < n && n >= 8) {
    // Every block was ASCII: the last eight bytes cover the tail, overlapping checked ones.
    std::uint64_t word;
    std::memcpy(&word, p + n - 8, 8);
    if (!(word & kHighBits)) return std::nullopt;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) & 0x80) return first_fault_from(s, i);
  }
  return std::nullopt;
}

inline bool is_valid(std::string_view s) noexcept { return !first_fault(s); }

}  // namespace vantu::utf8
