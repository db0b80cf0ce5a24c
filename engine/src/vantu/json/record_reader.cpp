// The checked readers (see record_reader.hpp) and their path-tagged errors.
#include "vantu/json/record_reader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace vantu::json {
namespace {

// A path-tagged reading error; kept as its own type so that outer readers can extend the path.
class ReadError final : public ErrorObject {
 public:
  ReadError(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what)) {}
  std::string display() const override {
    return path_.empty() ? what_ : fmt::format("{}: {}", path_, what_);
  }
  const std::string& path() const { return path_; }
  const std::string& what() const { return what_; }

 private:
  // The path from the value being read down to the value at fault, as member names joined by dots
  // and "[i]" indexes; it is empty at the value itself.
  std::string path_;
  std::string what_;
};

unexpected<ChainedError> wrong_kind(const Value& v, std::string_view expected) {
  return unexpected<ChainedError>(kind_error(v, expected));
}

}  // namespace

// Errors start with an empty path at the value that failed; each enclosing reader prefixes its own
// segment with nested_error.
ChainedError error_at(std::string_view path, std::string_view what) {
  return ChainedError::from(ReadError(std::string(path), std::string(what)));
}

ChainedError kind_error(const Value& v, std::string_view expected) {
  // A container past the depth limit was never stored, so its kind is unknown; reading it reports
  // the depth instead of a kind mismatch.
  if (v.kind() == Value::Kind::TooDeep) {
    return error_at("", "arrays and objects nest more than 127 levels");
  }
  return error_at("", fmt::format("expected {}, found {}", expected, kind_name(v.kind())));
}

// Builds the path from the inside out: segment "filters" on inner path "[2]" gives "filters[2]",
// and segment "filter" on "CombinedFilter.filters[2]" gives "filter.CombinedFilter.filters[2]",
// with no dot before an index. An error that is not a ReadError keeps its own message and gets the
// segment as context.
ChainedError nested_error(std::string_view segment, ChainedError inner) {
  const auto* read = dynamic_cast<const ReadError*>(&inner.head());
  if (read == nullptr) return std::move(inner).context(std::string(segment));
  std::string path(segment);
  if (!read->path().empty()) {
    if (read->path()[0] != '[') path.push_back('.');
    path += read->path();
  }
  return error_at(path, read->what());
}

Result<bool, ChainedError> read_bool(const Value& v) {
  if (v.kind() != Value::Kind::Bool) return wrong_kind(v, "a boolean");
  return v.as_bool();
}

Result<std::string, ChainedError> read_string(const Value& v) {
  if (v.kind() != Value::Kind::String) return wrong_kind(v, "a string");
  return v.as_string();
}

// Reads through read_u64 so a wrong kind gets the same message; 4294967296 then fails as not
// fitting 32 bits.
Result<std::uint32_t, ChainedError> read_u32(const Value& v) {
  VANTU_LET(u, read_u64(v));
  if (u > std::numeric_limits<std::uint32_t>::max()) {
    return unexpected<ChainedError>(error_at("", fmt::format("{} does not fit 32 bits", u)));
  }
  return static_cast<std::uint32_t>(u);
}

Result<std::uint64_t, ChainedError> read_u64(const Value& v) {
  if (v.kind() != Value::Kind::Unsigned) {
    return wrong_kind(v, "an integer without sign, fraction or exponent");
  }
  return v.as_unsigned();
}

Result<double, ChainedError> read_number(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      return static_cast<double>(v.as_unsigned());
    case Value::Kind::Negative:
      return static_cast<double>(v.as_negative());
    case Value::Kind::Float:
      // An infinite Float is a number beyond a double's range, stored by the tree builder; it
      // parsed without error but cannot be read as a number.
      if (std::isinf(v.as_double())) {
        return unexpected<ChainedError>(error_at("", "number overflow: " + v.as_string()));
      }
      return v.as_double();
    default:
      return wrong_kind(v, "a number");
  }
}

// Each slot starts null and is then pointed at a member or item of v, and the field names are
// views of the caller's strings, so v and those strings must outlive the Record.
Result<Record, ChainedError> Record::open(const Value& v,
                                          std::initializer_list<std::string_view> fields) {
  Record r;
  r.fields_.reserve(fields.size());
  for (std::string_view f : fields) r.fields_.emplace_back(f, nullptr);
  if (v.kind() == Value::Kind::Object) {
    for (const auto& [name, value] : v.members()) {
      // Every field is compared with every member; a member whose name matches no field is
      // skipped.
      for (auto& [field, slot] : r.fields_) {
        if (field != name) continue;
        if (slot != nullptr) {
          return unexpected<ChainedError>(
              error_at("", fmt::format("member \"{}\" is given twice", name)));
        }
        slot = &value;
      }
    }
    return r;
  }
  if (v.kind() == Value::Kind::Array) {
    // Fewer values than fields leave the trailing fields absent: with fields a, b, c, the array
    // [1] sets only a.
    if (v.items().size() > fields.size()) {
      return unexpected<ChainedError>(
          error_at("", fmt::format("{} values given for a record of {} fields", v.items().size(),
                                   fields.size())));
    }
    for (std::size_t i = 0; i < v.items().size(); ++i) r.fields_[i].second = &v.items()[i];
    return r;
  }
  return wrong_kind(v, "an object or an array");
}

// Linear search; returns null both for an absent member and for a name that was not given to open.
const Value* Record::find(std::string_view field) const {
  for (const auto& [name, value] : fields_) {
    if (name == field) return value;
  }
  return nullptr;
}

Result<VariantRef, ChainedError> read_variant(const Value& v,
                                              std::span<const VariantDef> variants) {
  auto lookup = [&](const std::string& name) -> Result<std::size_t, ChainedError> {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i].name == name) return i;
    }
    return unexpected<ChainedError>(error_at("", fmt::format("unknown variant \"{}\"", name)));
  };
  if (v.kind() == Value::Kind::String) {
    VANTU_LET(i, lookup(v.as_string()));
    if (variants[i].has_fields) {
      return unexpected<ChainedError>(error_at(
          "", fmt::format("variant \"{}\" has fields and cannot be a bare string", v.as_string())));
    }
    return VariantRef{i, nullptr};
  }
  if (v.kind() == Value::Kind::Object) {
    // An empty object or one with several members is refused, naming the count, e.g. "not 0".
    if (v.members().size() != 1) {
      return unexpected<ChainedError>(error_at(
          "", fmt::format("a variant object has exactly one member, not {}", v.members().size())));
    }
    const auto& [name, value] = v.members().front();
    VANTU_LET(i, lookup(name));
    if (!variants[i].has_fields) {
      // A variant without fields in object form must hold null; the error's path is the variant
      // name.
      if (!value.is_null()) {
        return unexpected<ChainedError>(nested_error(
            name, error_at("", fmt::format("expected null, found {}", kind_name(value.kind())))));
      }
      return VariantRef{i, nullptr};
    }
    // The value holding the fields is returned unread, for the caller to read.
    return VariantRef{i, &value};
  }
  return wrong_kind(v, "a variant name or a one-member object");
}

}  // namespace vantu::json
