// The JSON value tree's constructors and kind names.
#include "vantu/json/value.hpp"

namespace vantu::json {

// Each factory starts from a default Value, which is null, and sets only its kind and its own
// field, leaving the rest at their defaults.
Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Bool;
  v.bool_ = b;
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.kind_ = Kind::Unsigned;
  v.unsigned_ = u;
  return v;
}

Value Value::negative_integer(std::int64_t i) {
  Value v;
  v.kind_ = Kind::Negative;
  v.negative_ = i;
  return v;
}

// text takes part in the defaulted operator==, so a parsed 1.0 holding its source text does not
// equal floating(1.0) built with empty text.
Value Value::floating(double d, std::string text) {
  Value v;
  v.kind_ = Kind::Float;
  v.double_ = d;
  v.text_ = std::move(text);
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.kind_ = Kind::String;
  v.text_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.kind_ = Kind::Array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(Members members) {
  Value v;
  v.kind_ = Kind::Object;
  v.members_ = std::move(members);
  return v;
}

// Carries no payload; kind_name gives its wording for error messages.
Value Value::too_deep() {
  Value v;
  v.kind_ = Kind::TooDeep;
  return v;
}

std::string_view kind_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return "a boolean";
    case Value::Kind::Unsigned:
      return "an unsigned integer";
    case Value::Kind::Negative:
      return "a negative integer";
    case Value::Kind::Float:
      return "a number with a fraction or exponent";
    case Value::Kind::String:
      return "a string";
    case Value::Kind::Array:
      return "an array";
    case Value::Kind::Object:
      return "an object";
    case Value::Kind::TooDeep:
      return "a value nested too deeply";
  }
  // Each of the nine enumerators returns above, so this is reached only for a kind outside them,
  // such as one cast from an integer.
  return "an unknown value";
}

}  // namespace vantu::json
