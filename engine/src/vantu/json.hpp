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
// Values are plain data and not synchronised; every function here is pure and may run on
// any thread. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/result.hpp"

namespace vantu::json {

// Arrays and objects may nest this many levels, the outermost counting as the first.
inline constexpr std::size_t kMaxDepth = 127;

// One parsed or to-be-written JSON value.
class Value {
 public:
  enum class Kind { Null, Bool, Unsigned, Negative, Float, String, Array, Object, TooDeep };
  using Members = std::vector<std::pair<std::string, Value>>;

  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  // A number written without sign, fraction or exponent.
  static Value unsigned_integer(std::uint64_t u);
  // A number written with a minus sign and without fraction or exponent ("-0" included).
  static Value negative_integer(std::int64_t i);
  // Any other number; `text` is its form in the source, empty for built values.
  static Value floating(double d, std::string text = {});
  static Value string(std::string s);
  static Value array(std::vector<Value> items = {});
  // Members keep their order, duplicates included.
  static Value object(Members members = {});
  static Value too_deep();

  Kind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == Kind::Null; }

  bool as_bool() const noexcept { return bool_; }
  std::uint64_t as_unsigned() const noexcept { return unsigned_; }
  std::int64_t as_negative() const noexcept { return negative_; }
  double as_double() const noexcept { return double_; }
  const std::string& as_string() const noexcept { return text_; }
  const std::vector<Value>& items() const noexcept { return items_; }
  const Members& members() const noexcept { return members_; }
  std::vector<Value>& items() noexcept { return items_; }
  Members& members() noexcept { return members_; }

  bool operator==(const Value&) const = default;

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::uint64_t unsigned_ = 0;
  std::int64_t negative_ = 0;
  double double_ = 0.0;
  std::string text_;  // string contents, or the source text of a float
  std::vector<Value> items_;
  Members members_;
};

// "null", "a boolean", "an unsigned integer", ... for error messages.
std::string_view kind_name(Value::Kind kind);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or code points above
// U+10FFFF). Callers that read a whole file check this before parsing.
bool is_valid_utf8(std::string_view text);

// Parses a whole text held in memory.
Result<Value, ChainedError> parse(std::string_view text);
// Parses a stream as it is read, with the same rules for every byte.
Result<Value, ChainedError> parse(std::istream& in);

// Prints `value` in the pretty form with `indent` spaces per level.
std::string write_pretty(const Value& value, std::size_t indent);

// ---- Checked reading ----------------------------------------------------------------------

// An error about the value at `path` (empty for the top-level value).
ChainedError error_at(std::string_view path, std::string_view what);
// Prefixes the path of an error raised while reading a nested value; `segment` is a member
// name or "[i]".
ChainedError nested_error(std::string_view segment, ChainedError inner);

// "expected <expected>, found <kind>", or the depth error for a container past kMaxDepth.
ChainedError kind_error(const Value& v, std::string_view expected);

Result<bool, ChainedError> read_bool(const Value& v);
Result<std::string, ChainedError> read_string(const Value& v);
Result<std::uint32_t, ChainedError> read_u32(const Value& v);
Result<std::uint64_t, ChainedError> read_u64(const Value& v);
// Any JSON number; an integer that a double cannot hold exactly is rounded.
Result<double, ChainedError> read_number(const Value& v);

// Reads an array, each item with `read_item(const Value&) -> Result<T, ChainedError>`.
template <class F>
auto read_array(const Value& v, F&& read_item)
    -> Result<std::vector<typename std::invoke_result_t<F&, const Value&>::value_type>,
              ChainedError> {
  using T = typename std::invoke_result_t<F&, const Value&>::value_type;
  if (v.kind() != Value::Kind::Array) {
    return unexpected<ChainedError>(kind_error(v, "an array"));
  }
  std::vector<T> out;
  out.reserve(v.items().size());
  for (std::size_t i = 0; i < v.items().size(); ++i) {
    auto item = read_item(v.items()[i]);
    if (!item) {
      return unexpected<ChainedError>(
          nested_error("[" + std::to_string(i) + "]", std::move(item).error()));
    }
    out.push_back(std::move(*item));
  }
  return out;
}

// The members of one record, matched against its field names in declaration order.
class Record {
 public:
  // `v` must be an object (members by name, unknown names skipped, a known name twice an
  // error) or an array of at most `fields.size()` values in declaration order.
  static Result<Record, ChainedError> open(const Value& v,
                                           std::initializer_list<std::string_view> fields);

  // The value of a field, or null when it is absent. Null JSON values are returned as they
  // are; the typed helpers below decide what null means.
  const Value* find(std::string_view field) const;

  // A field that must be present; its value is read with `read`.
  template <class F>
  auto required(std::string_view field, F&& read) const
      -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
    const Value* v = find(field);
    if (v == nullptr) {
      return unexpected<ChainedError>(
          error_at("", "missing required member \"" + std::string(field) + "\""));
    }
    return wrap(field, read(*v));
  }

  // A field that may be absent or null, both meaning no value.
  template <class F>
  auto optional(std::string_view field, F&& read) const
      -> Result<std::optional<typename std::invoke_result_t<F&, const Value&>::value_type>,
                ChainedError> {
    using T = typename std::invoke_result_t<F&, const Value&>::value_type;
    const Value* v = find(field);
    if (v == nullptr || v->is_null()) return std::optional<T>();
    auto r = wrap(field, read(*v));
    if (!r) return unexpected<ChainedError>(std::move(r).error());
    return std::optional<T>(std::move(*r));
  }

  // A field that may be absent (giving `fallback`) but not null.
  template <class F, class T>
  auto or_default(std::string_view field, F&& read, T fallback) const
      -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
    const Value* v = find(field);
    if (v == nullptr) return fallback;
    return wrap(field, read(*v));
  }

 private:
  template <class R>
  static R wrap(std::string_view field, R r) {
    if (!r) return unexpected<ChainedError>(nested_error(field, std::move(r).error()));
    return r;
  }

  std::vector<std::pair<std::string_view, const Value*>> fields_;
};

// One variant of an enumeration: its name and whether it carries fields.
struct VariantSpec {
  std::string_view name;
  bool has_fields;
};

// The variant read: its index in the list of specs and, for a variant with fields, the value
// holding them (null for a variant without fields).
struct VariantRef {
  std::size_t index;
  const Value* fields;
};

// Reads an enumeration: a variant without fields as the bare string of its name or as a
// one-member object whose value is null; a variant with fields as a one-member object whose
// value holds the fields.
Result<VariantRef, ChainedError> read_variant(const Value& v, std::span<const VariantSpec> specs);

// Parses `text` and reads the top-level value with `read`.
template <class F>
auto parse_with(std::string_view text, F&& read)
    -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
  auto v = parse(text);
  if (!v) return unexpected<ChainedError>(std::move(v).error());
  return read(*v);
}
template <class F>
auto parse_with(std::istream& in, F&& read)
    -> Result<typename std::invoke_result_t<F&, const Value&>::value_type, ChainedError> {
  auto v = parse(in);
  if (!v) return unexpected<ChainedError>(std::move(v).error());
  return read(*v);
}

}  // namespace vantu::json
