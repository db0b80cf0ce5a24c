// The engine's one JSON reader and writer, shared by every JSON file it reads or writes.
//
// Reading happens in two steps. `parse` turns the text into a `Value` tree under the strict
// syntax rules: exactly one value with only space, tab, line feed and carriage return around
// it, no comments, no byte-order mark, strings of valid UTF-8 without raw control characters.
// Containers deeper than `kMaxDepth` are not stored; they become a `TooDeep` node, so a deep
// value inside a member that a record skips costs nothing and is no error, while any attempt
// to read such a node as a field is one.
//
// The checked readers below then turn values into records: `Record` matches the members of a
// record given as an object (any order, unknown names skipped, a known name twice an error) or
// as an array of its fields in declaration order; `read_variant` reads an enumeration by
// variant name; `read_u32`/`read_u64` take integers without sign, fraction or exponent that fit
// their width. Every reading error is a ChainedError whose message starts with the path of
// the offending value, e.g. `filter.CombinedFilter.filters[2]: expected a string`.
//
// Writing builds a `Value` and prints it with `write_pretty`: every member on its own line,
// indented by the given unit, ": " after names, "[]" and "{}" when empty, no final line feed.
//
// A reader for a record { "name": string, "size": optional u64 } reads, in outline:
//
//   Result<Item, ChainedError> read_item(const json::Value& v) {
//     VANTU_LET(rec, json::Record::open(v, {"name", "size"}));  // field names are literals
//     VANTU_LET(name, rec.required("name", json::read_string));
//     VANTU_LET(size, rec.optional("size", json::read_u64));
//     return Item{std::move(name), size};
//   }
//   auto item = json::parse_with(text, read_item);
//
// Values are plain data and not synchronised. Every function here may run on any thread and
// touches nothing but its arguments (parsing a stream reads that stream). Nothing throws.
//
// In json/: the tree (`value.hpp`), the checked readers (`record_reader.hpp`), and behind
// `parse` the pre-lexer (`pre_lexer.hpp`) and the tree builder (`tree_builder.hpp`) around
// nlohmann's SAX parser (`parser.cpp`); `printer.cpp` prints. UTF-8 is checked by `utf8.hpp`.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>

#include "vantu/error.hpp"
#include "vantu/json/record_reader.hpp"
#include "vantu/json/value.hpp"
#include "vantu/result.hpp"
#include "vantu/utf8.hpp"

namespace vantu::json {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF). Callers that read a whole file check this before parsing.
inline bool is_valid_utf8(std::string_view text) { return utf8::is_valid(text); }

// Parses a whole text held in memory.
Result<Value, ChainedError> parse(std::string_view text);
// Parses a stream as it is read, with the same rules for every byte.
Result<Value, ChainedError> parse(std::istream& in);

// Prints `value` in the pretty form with `indent` spaces per level.
std::string write_pretty(const Value& value, std::size_t indent);

// Parses `text` and reads the top-level value with `read`.
template <class F>
auto parse_with(std::string_view text, F&& read)
    -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
  VANTU_LET(v, parse(text));
  return read(v);
}
template <class F>
auto parse_with(std::istream& in, F&& read)
    -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
  VANTU_LET(v, parse(in));
  return read(v);
}

}  // namespace vantu::json
