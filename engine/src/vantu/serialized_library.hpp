// The embedded course library in its compact binary form: the unit graph and every manifest.
//
// The form has no header, names or version: a value is its parts in declaration order.
// Unsigned integers are variable-length (one byte up to 250; 251, 252 and 253 introduce a
// little-endian 16-, 32- or 64-bit payload), strings and containers are a length or count and
// then their contents, optional values a 0/1 tag, closed kinds their variant index and then
// their fields. The decoder is one front-to-back pass that interns every identifier as it
// reads it. Both functions are pure and thread-safe (interning takes the identifier table's
// lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/error.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"

namespace vantu {

// The decoded course library, handed whole to the engine when it is built.
struct SerializedCourseLibrary {
  graph::InMemoryUnitGraph graph;
  UstrMap<data::CourseManifest> courses;
  UstrMap<data::LessonManifest> lessons;
  UstrMap<data::ExerciseManifest> exercises;

  bool operator==(const SerializedCourseLibrary&) const = default;
};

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

// Music passages deeper than this fail to decode: the nested maps are walked recursively
// (by the decoder, copies, comparisons and destruction), so an unbounded depth taken from
// damaged bytes would overflow the stack.
inline constexpr std::size_t kMaxPassageDepth = 256;

// Decodes one library from the start of `bytes`, giving it with the number of bytes it
// consumed; bytes after it are not read. Identifiers interned before a failure stay interned.
Result<std::pair<SerializedCourseLibrary, std::size_t>, DecodeError> decode_library_from_slice(
    std::span<const std::uint8_t> bytes);

// The binary form of `library`, with every integer in its shortest form. Map entries and set
// elements are written in byte order of their keys, so equal libraries give equal bytes.
std::vector<std::uint8_t> encode_library(const SerializedCourseLibrary& library);

}  // namespace vantu
