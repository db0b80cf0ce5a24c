// The messages of a failed decode of the library's binary form.
#include "vantu/serialized_library/decode_error.hpp"

#include <fmt/format.h>

#include <string>

#include "vantu/interned_string.hpp"

namespace vantu {

// Each factory sets only the fields its kind reports and leaves the rest at their zero defaults,
// so a reader of a field must check kind() first.
DecodeError DecodeError::truncated(std::uint64_t missing_bytes) {
  DecodeError e(Kind::Truncated);
  e.missing_ = missing_bytes;
  return e;
}

DecodeError DecodeError::invalid_integer_encoding(unsigned target_bits, std::uint8_t first_byte) {
  DecodeError e(Kind::InvalidIntegerEncoding);
  e.target_bits_ = target_bits;
  e.byte_ = first_byte;
  return e;
}

DecodeError DecodeError::invalid_optional_tag(std::uint8_t tag) {
  DecodeError e(Kind::InvalidOptionalTag);
  e.byte_ = tag;
  return e;
}

DecodeError DecodeError::invalid_boolean(std::uint8_t byte) {
  DecodeError e(Kind::InvalidBoolean);
  e.byte_ = byte;
  return e;
}

DecodeError DecodeError::invalid_utf8(std::size_t valid_up_to,
                                      std::optional<std::size_t> error_len) {
  DecodeError e(Kind::InvalidUtf8);
  e.valid_up_to_ = valid_up_to;
  e.error_len_ = error_len;
  return e;
}

DecodeError DecodeError::invalid_variant_index(std::uint32_t index, std::uint32_t variants) {
  DecodeError e(Kind::InvalidVariantIndex);
  e.index_ = index;
  e.variants_ = variants;
  return e;
}

DecodeError DecodeError::nesting_too_deep(std::size_t limit) {
  DecodeError e(Kind::NestingTooDeep);
  e.depth_limit_ = limit;
  return e;
}

std::string DecodeError::display() const {
  switch (kind_) {
    case Kind::Truncated:
      // The suffix follows the count: 1 gives "1 more byte needed", 3 gives "3 more bytes needed".
      return fmt::format("unexpected end of input: {} more byte{} needed", missing_,
                         missing_ == 1 ? "" : "s");
    case Kind::InvalidIntegerEncoding: {
      // Names the rejected first byte: 253 is the 64-bit form (refused only where 32 bits are
      // read), 254 the 128-bit form, and anything else, such as 255, a reserved form; for example,
      // reading 32 bits and finding 253 gives "first byte 253 (the 64-bit form) cannot start a
      // 32-bit integer".
      const char* form = byte_ == 253   ? "the 64-bit form"
                         : byte_ == 254 ? "the 128-bit form"
                                        : "a reserved form";
      return fmt::format(
          "invalid integer encoding: first byte {} ({}) cannot start a {}-bit integer", byte_, form,
          target_bits_);
    }
    case Kind::InvalidOptionalTag:
      return fmt::format("invalid optional tag: found {}, expected 0 to 1", byte_);
    case Kind::InvalidBoolean:
      return fmt::format("invalid boolean: found byte {}, expected 0 or 1", byte_);
    case Kind::InvalidUtf8:
      // With no length the string ended partway through a multi-byte sequence, so the message
      // names only the offset.
      if (error_len_) {
        return fmt::format("invalid UTF-8 in a string: invalid sequence of {} byte{} at offset {}",
                           *error_len_, *error_len_ == 1 ? "" : "s", valid_up_to_);
      }
      return fmt::format(
          "invalid UTF-8 in a string: incomplete sequence at offset {} at the end of the string",
          valid_up_to_);
    case Kind::InvalidVariantIndex:
      return fmt::format("invalid value: integer `{}`, expected variant index 0 <= i < {}", index_,
                         variants_);
    case Kind::NestingTooDeep:
      return fmt::format("music passages nested deeper than {} levels", depth_limit_);
  }
  // Reached only if kind_ holds a value that none of the seven cases above matches.
  return "invalid course library";
}

std::string DecodeError::debug() const {
  // Indexed by the kind's underlying value, so these names must stay in DecodeErrorKind's
  // declaration order.
  static constexpr const char* kNames[] = {
      "Truncated",   "InvalidIntegerEncoding", "InvalidOptionalTag", "InvalidBoolean",
      "InvalidUtf8", "InvalidVariantIndex",    "NestingTooDeep"};
  return fmt::format("DecodeError::{}({})", kNames[static_cast<int>(kind_)],
                     quote_debug(display()));
}

}  // namespace vantu
