// The checked readers: turn Values into records, each error naming the path of the value at
// fault (see json.hpp). Pure functions over plain data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "vantu/error.hpp"
#include "vantu/json/value.hpp"
#include "vantu/result.hpp"

namespace vantu::json {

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
    VANTU_LET(value, wrap(field, read(*v)));
    return std::optional<T>(std::move(value));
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
struct VariantDef {
  std::string_view name;
  bool has_fields;
};

// The variant read: its index in the list of variants and, for a variant with fields, the value
// holding them (null for a variant without fields).
struct VariantRef {
  std::size_t index;
  const Value* fields;
};

// Reads an enumeration: a variant without fields as the bare string of its name or as a
// one-member object whose value is null; a variant with fields as a one-member object whose
// value holds the fields.
Result<VariantRef, ChainedError> read_variant(const Value& v, std::span<const VariantDef> variants);

}  // namespace vantu::json
