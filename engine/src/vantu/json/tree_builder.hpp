// The tree builder: turns nlohmann's SAX events into a Value tree, without recursion, and
// writes the numbers the pre-lexer hid back in their places. Containers beyond kMaxDepth are
// counted but not stored: they become one TooDeep node.
//
// Internal to json/. One builder per parse, on the parsing thread.
#pragma once

#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantu/json/pre_lexer.hpp"
#include "vantu/json/value.hpp"

namespace vantu::json::detail {

class TreeBuilder {
 public:
  using json_t = nlohmann::json;

  explicit TreeBuilder(const std::vector<HiddenNumber>& hidden) : hidden_(hidden) {}

  bool null() { return add(Value::null()); }
  bool boolean(bool b) { return add(Value::boolean(b)); }
  // The lexer reports an integer as signed only when it was written with a minus sign.
  bool number_integer(json_t::number_integer_t i) { return number(Value::negative_integer(i)); }
  bool number_unsigned(json_t::number_unsigned_t u) { return number(Value::unsigned_integer(u)); }
  bool number_float(json_t::number_float_t d, const json_t::string_t& text) {
    return number(Value::floating(d, text));
  }
  bool string(json_t::string_t& s) { return add(Value::string(std::move(s))); }
  bool binary(json_t::binary_t& /*unused*/) { return fail_with("binary values are not JSON"); }

  bool start_object(std::size_t /*unused*/) { return open(Value::object()); }
  bool key(json_t::string_t& name) {
    if (skipping_ > 0) return true;
    stack_.back().members().emplace_back(std::move(name), Value());
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t /*unused*/) { return open(Value::array()); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& ex) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = ex.what();
    if (auto pos = what.find("] "); !what.empty() && what[0] == '[' && pos != what.npos) {
      what.remove_prefix(pos + 2);
    }
    return fail_with(std::string(what));
  }

  std::optional<Value>& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool fail_with(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool open(Value container) {
    if (skipping_ > 0 || stack_.size() >= kMaxDepth) {
      ++skipping_;
      return true;
    }
    stack_.push_back(std::move(container));
    return true;
  }

  bool close() {
    if (skipping_ > 0) {
      --skipping_;
      return skipping_ == 0 ? add(Value::too_deep()) : true;
    }
    Value done = std::move(stack_.back());
    stack_.pop_back();
    return add(std::move(done));
  }

  // Every number counts, stored or not, so that the scanner's ordinals match.
  bool number(Value v) {
    const std::size_t ordinal = numbers_++;
    if (next_hidden_ < hidden_.size() && hidden_[next_hidden_].ordinal == ordinal) {
      const std::string& text = hidden_[next_hidden_++].text;
      const double inf = std::numeric_limits<double>::infinity();
      v = Value::floating(text[0] == '-' ? -inf : inf, text);
    }
    return add(std::move(v));
  }

  bool add(Value v) {
    if (skipping_ > 0) return true;
    if (stack_.empty()) {
      root_ = std::move(v);
    } else if (stack_.back().kind() == Value::Kind::Array) {
      stack_.back().items().push_back(std::move(v));
    } else {
      stack_.back().members().back().second = std::move(v);
    }
    return true;
  }

  const std::vector<HiddenNumber>& hidden_;
  std::size_t next_hidden_ = 0;
  std::size_t numbers_ = 0;
  std::vector<Value> stack_;
  std::size_t skipping_ = 0;
  std::optional<Value> root_;
  std::string error_;
};

}  // namespace vantu::json::detail
