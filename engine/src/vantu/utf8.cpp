// UTF-8 past the ASCII fast path: the validator's slow path and the length of one sequence.
#include "vantu/utf8.hpp"

namespace vantu::utf8 {
namespace {

// The sequence that starts at s[0] as far as it goes: how many bytes it takes when
// well-formed, and how many of them are (`width` when it is whole).
struct Sequence {
  std::size_t width;
  std::size_t valid;
};

Sequence scan(std::string_view s) noexcept {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {1, 1};
  std::size_t width = 0;
  unsigned char lo = 0x80;  // the range allowed for the second byte
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {1, 0};
  }
  for (std::size_t k = 1; k < width; ++k) {
    if (k >= s.size()) return {width, k};
    const auto c = static_cast<unsigned char>(s[k]);
    const bool ok = k == 1 ? (c >= lo && c <= hi) : (c & 0xC0) == 0x80;
    if (!ok) return {width, k};
  }
  return {width, width};
}

}  // namespace

std::size_t sequence_length(std::string_view s) noexcept {
  if (s.empty()) return 0;
  const Sequence seq = scan(s);
  return seq.valid == seq.width ? seq.width : 0;
}

std::optional<Fault> first_fault_from(std::string_view s, std::size_t from) noexcept {
  for (std::size_t i = from; i < s.size();) {
    const std::string_view rest = s.substr(i);
    const Sequence seq = scan(rest);
    if (seq.valid == seq.width) {
      i += seq.width;
      continue;
    }
    if (seq.valid == 0) return Fault{i, 1};  // a byte that starts no sequence
    if (seq.valid == rest.size()) return Fault{i, std::nullopt};
    return Fault{i, seq.valid};
  }
  return std::nullopt;
}

}  // namespace vantu::utf8
