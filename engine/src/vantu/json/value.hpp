// The JSON value tree: what the parser builds, the record readers read and the printer prints.
// Plain data, not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

}  // namespace vantu::json
