// Why a decode of the library's binary form failed (see serialized_library.hpp). Plain data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vantu/error.hpp"

namespace vantu {

enum class DecodeErrorKind {
  Truncated,               // fewer bytes remain than the next item needs
  InvalidIntegerEncoding,  // first byte 254 or 255, or 253 where 32 bits are read
  InvalidOptionalTag,      // a tag byte other than 0 and 1
  InvalidBoolean,          // a boolean byte other than 0 and 1
  InvalidUtf8,             // a string's bytes are not UTF-8
  InvalidVariantIndex,     // a variant index at or above the kind's number of variants
  NestingTooDeep,          // sub-passages nested beyond kMaxPassageDepth
};

// Why a decode failed, with the details of its kind. Converts into a ChainedError with
// ChainedError::from (no context is added).
class DecodeError final : public ErrorObject {
 public:
  using Kind = DecodeErrorKind;

  static DecodeError truncated(std::uint64_t missing_bytes);
  static DecodeError invalid_integer_encoding(unsigned target_bits, std::uint8_t first_byte);
  static DecodeError invalid_optional_tag(std::uint8_t tag);
  static DecodeError invalid_boolean(std::uint8_t byte);
  // `error_len` is none when the string ends inside a sequence.
  static DecodeError invalid_utf8(std::size_t valid_up_to, std::optional<std::size_t> error_len);
  static DecodeError invalid_variant_index(std::uint32_t index, std::uint32_t variants);
  static DecodeError nesting_too_deep(std::size_t limit);

  Kind kind() const noexcept { return kind_; }
  // Truncated: the number of bytes missing.
  std::uint64_t missing_bytes() const noexcept { return missing_; }
  // InvalidIntegerEncoding: the width read into (32 or 64) and the first byte found.
  unsigned target_bits() const noexcept { return target_bits_; }
  // InvalidIntegerEncoding, InvalidOptionalTag, InvalidBoolean: the byte found.
  std::uint8_t byte() const noexcept { return byte_; }
  // InvalidUtf8: the offset of the first invalid byte within the string, and the length of
  // the invalid sequence when known.
  std::size_t valid_up_to() const noexcept { return valid_up_to_; }
  std::optional<std::size_t> error_len() const noexcept { return error_len_; }
  // InvalidVariantIndex: the index found and the kind's number of variants.
  std::uint32_t variant_index() const noexcept { return index_; }
  std::uint32_t variant_count() const noexcept { return variants_; }
  // NestingTooDeep: the deepest nesting accepted.
  std::size_t depth_limit() const noexcept { return depth_limit_; }

  std::string display() const override;
  std::string debug() const override;

 private:
  explicit DecodeError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::uint64_t missing_ = 0;
  unsigned target_bits_ = 0;
  std::uint8_t byte_ = 0;
  std::size_t valid_up_to_ = 0;
  std::optional<std::size_t> error_len_;
  std::uint32_t index_ = 0;
  std::uint32_t variants_ = 0;
  std::size_t depth_limit_ = 0;
};

}  // namespace vantu
