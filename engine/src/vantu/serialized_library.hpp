// The embedded course library in its compact binary form: the unit graph and every manifest.
//
// The form has no header, names or version: a value is its parts in declaration order.
// Unsigned integers are variable-length (one byte up to 250; 251, 252 and 253 introduce a
// little-endian 16-, 32- or 64-bit payload), strings and containers are a length or count and
// then their contents, optional values a 0/1 tag, closed kinds their variant index and then
// their fields. The decoder is one front-to-back pass that interns every identifier as it
// reads it. Both functions are pure and thread-safe (interning takes the identifier table's
// lock).
//
// In serialized_library/: `layout.hpp` gives every record's fields in binary order, for the
// decoder (`decoder.cpp`, with its identifier shortcuts in `identifier_lookup.hpp`) and the
// encoder (`encoder.cpp`) alike; `decode_error.hpp` says why a decode failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantu/data.hpp"
#include "vantu/graph.hpp"
#include "vantu/interned_string.hpp"
#include "vantu/result.hpp"
#include "vantu/serialized_library/decode_error.hpp"

namespace vantu {

// The decoded course library, handed whole to the engine when it is built.
struct SerializedCourseLibrary {
  graph::InMemoryUnitGraph graph;
  UstrMap<data::CourseManifest> courses;
  UstrMap<data::LessonManifest> lessons;
  UstrMap<data::ExerciseManifest> exercises;

  bool operator==(const SerializedCourseLibrary&) const = default;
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
