// The printer of the pretty form (see write_pretty in json.hpp).
//
// nlohmann's ordered_json::dump would print other bytes than the files already written hold:
// it writes 1.0 as "1.0" and 1e15 as "1e+15" where this prints "1" and "1000000000000000", it
// replaces a cut-short UTF-8 sequence by one U+FFFD where this replaces each of its bytes, and
// an ordered_json keeps one of two members of the same name. So the engine keeps its own.
#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "vantu/json.hpp"
#include "vantu/utf8.hpp"

namespace vantu::json {
namespace {

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x80) {
      // Invalid bytes become U+FFFD so that the file stays readable.
      const std::size_t len = utf8::sequence_length(s);
      if (len == 0) {
        out += "\xEF\xBF\xBD";
        s.remove_prefix(1);
      } else {
        out.append(s.substr(0, len));
        s.remove_prefix(len);
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u00{:02x}", c);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    s.remove_prefix(1);
  }
  out.push_back('"');
}

void write_value(std::string& out, const Value& v, std::size_t level, std::size_t indent) {
  auto newline = [&](std::size_t n) {
    out.push_back('\n');
    out.append(n * indent, ' ');
  };
  switch (v.kind()) {
    case Value::Kind::Null:
    case Value::Kind::TooDeep:
      out += "null";
      break;
    case Value::Kind::Bool:
      out += v.as_bool() ? "true" : "false";
      break;
    case Value::Kind::Unsigned:
      out += fmt::format("{}", v.as_unsigned());
      break;
    case Value::Kind::Negative:
      out += fmt::format("{}", v.as_negative());
      break;
    case Value::Kind::Float:
      // JSON has no form for infinities or NaN.
      if (std::isfinite(v.as_double())) {
        out += fmt::format("{}", v.as_double());
      } else {
        out += "null";
      }
      break;
    case Value::Kind::String:
      write_string(out, v.as_string());
      break;
    case Value::Kind::Array:
      if (v.items().empty()) {
        out += "[]";
        break;
      }
      out.push_back('[');
      for (std::size_t i = 0; i < v.items().size(); ++i) {
        if (i > 0) out.push_back(',');
        newline(level + 1);
        write_value(out, v.items()[i], level + 1, indent);
      }
      newline(level);
      out.push_back(']');
      break;
    case Value::Kind::Object:
      if (v.members().empty()) {
        out += "{}";
        break;
      }
      out.push_back('{');
      for (std::size_t i = 0; i < v.members().size(); ++i) {
        if (i > 0) out.push_back(',');
        newline(level + 1);
        write_string(out, v.members()[i].first);
        out += ": ";
        write_value(out, v.members()[i].second, level + 1, indent);
      }
      newline(level);
      out.push_back('}');
      break;
  }
}

}  // namespace

std::string write_pretty(const Value& value, std::size_t indent) {
  std::string out;
  write_value(out, value, 0, indent);
  return out;
}

}  // namespace vantu::json
