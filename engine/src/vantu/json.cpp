/*
 * Reads JSON text into a Value tree, writes a tree back as indented JSON, and offers readers that
 * check a value's kind and report errors along a member path. Parsing feeds a TextSource or
 * StreamSource through a Scanner into nlohmann's SAX lexer, one byte or one whole number at a
 * time, while the Scanner swaps out NUL bytes and hides numbers beyond a double's range. A
 * TreeBuilder turns the lexer's events into the tree and puts each hidden number back by its
 * ordinal. Reader errors are ReadErrors, so nested_error can prefix a path segment as a caller
 * goes down into a value.
 */
#include "vantu/json.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <istream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <streambuf>
#include <system_error>

namespace vantu::json {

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

// Keeps the number's source text next to the double, so that an overflowed number can still be
// shown as written.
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

Value Value::too_deep() {
  Value v;
  v.kind_ = Kind::TooDeep;
  return v;
}

// Gives phrases for messages such as "expected a string, found an array"; the final return covers
// a kind value outside the enumerators.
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
  return "an unknown value";
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence_length(std::string_view s) {
  // Requires a non-empty `s`. C0, C1 and F5 to FF fall to the final else, since they can only
  // start overlong or out-of-range sequences. Example: E0 80 80 is refused because E0 raises the
  // second byte's floor to A0.
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid, not as a shorter sequence.
  if (s.size() < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// True for a number in JSON's form whose value lies beyond a double's range (1e400, -1e400,
// a 400-digit integer); a value too small for a double is no such number, it reads as 0.
bool beyond_double(std::string_view run) {
  std::size_t i = 0;
  if (i < run.size() && run[i] == '-') ++i;
  const std::size_t int_begin = i;
  if (i < run.size() && run[i] == '0') {
    ++i;
  } else {
    // No digit after the optional minus sign means this is not a JSON number at all; the lexer
    // reports it.
    if (i >= run.size() || !is_digit(run[i])) return false;
    while (i < run.size() && is_digit(run[i])) ++i;
  }
  const std::size_t int_end = i;
  std::size_t frac_begin = i;
  std::size_t frac_end = i;
  if (i < run.size() && run[i] == '.') {
    frac_begin = ++i;
    while (i < run.size() && is_digit(run[i])) ++i;
    frac_end = i;
    // "1." has no fraction digits and is not JSON, so it is left for the lexer to reject.
    if (frac_begin == frac_end) return false;
  }
  long long exponent = 0;
  bool has_exponent = false;
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    has_exponent = true;
    ++i;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    if (i >= run.size() || !is_digit(run[i])) return false;
    for (; i < run.size() && is_digit(run[i]); ++i) {
      // The exponent saturates near a billion, so an exponent with any number of digits cannot
      // overflow long long and still clearly lies beyond range.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (run[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  // A run with trailing characters, such as "1-2" or "1e5e5" gathered by the scanner, is no
  // number; the lexer sees it unchanged and fails.
  if (i != run.size()) return false;
  // Without an exponent, fewer than 309 integer digits always fit.
  if (!has_exponent && int_end - int_begin < 309) return false;
  double ignored = 0.0;
  // from_chars reports result_out_of_range for both overflow and underflow, so the decimal
  // magnitude below tells them apart.
  const auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), ignored);
  (void)end;
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range either way: too large when the first significant digit stands at or above
  // the units.
  long long magnitude = exponent;
  std::size_t first = int_begin;
  while (first < int_end && run[first] == '0') ++first;
  // Magnitude is the exponent plus the integer digits after leading zeros, minus one. Example:
  // "1e400" gives 400 + 1 - 1 = 400 > 0, too large; "1e-400" gives -400, too small.
  if (first < int_end) return magnitude + static_cast<long long>(int_end - first) - 1 > 0;
  for (std::size_t f = frac_begin; f < frac_end; ++f) {
    if (run[f] != '0') {
      // With no integer digit, each fraction place down to the first non-zero digit lowers the
      // magnitude. Example: "0.05e400" gives 400 - 2 = 398 > 0, too large.
      magnitude -= static_cast<long long>(f - frac_begin) + 1;
      return magnitude > 0;
    }
  }
  return false;
}

// Where the bytes come from: a text in memory or a stream read as it comes.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  // Returns bytes as 0 to 255, so a 0xFF byte is never mistaken for eof.
  int get() {
    if (pos_ >= text_.size()) return std::char_traits<char>::eof();
    return static_cast<unsigned char>(text_[pos_++]);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

class StreamSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in), buf_(in.rdbuf()) {}
  // Reads through the stream buffer directly; only end of input is reflected back on the stream,
  // as eofbit.
  int get() {
    if (buf_ == nullptr) return std::char_traits<char>::eof();
    const int c = buf_->sbumpc();
    if (c == std::char_traits<char>::eof()) in_.setstate(std::ios_base::eofbit);
    return c;
  }

 private:
  std::istream& in_;
  std::streambuf* buf_;
};

// A number the scanner hid from the lexer: its place among the numbers and its text.
struct HiddenNumber {
  std::size_t ordinal;
  std::string text;
};

// Stands between the source and nlohmann's lexer, which would otherwise take a NUL byte for
// the end of the input (ignoring all that follows) and refuse a well-formed number beyond a
// double's range outright, even in a member that a record skips. A NUL becomes a byte that is
// an error wherever it stands; such a number becomes 0 and is noted, so that the tree builder
// stores the real one in its place.
template <class Source>
class Scanner {
 public:
  // Fills the first chunk at once, so at_end is true from the start for an empty source.
  explicit Scanner(Source source) : source_(std::move(source)) { refill(); }

  bool at_end() const { return pos_ >= out_.size(); }
  char current() {
    // Only a NUL that the lexer actually reads is recorded, so a NUL after the point where parsing
    // stopped does not change the error.
    if (nul_ahead_) saw_nul_ = true;
    return out_[pos_];
  }
  void advance() {
    if (++pos_ >= out_.size()) refill();
  }
  bool saw_nul() const { return saw_nul_; }
  const std::vector<HiddenNumber>& hidden() const { return hidden_; }

  // An input iterator over the scanner: every copy advances the same scanner. Two iterators
  // compare equal exactly when both are at the end, and a default iterator is always at the end.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    Iterator() = default;
    explicit Iterator(Scanner* scanner) : scanner_(scanner) {}
    char operator*() const { return scanner_->current(); }
    Iterator& operator++() {
      scanner_->advance();
      return *this;
    }
    void operator++(int) { scanner_->advance(); }
    bool operator==(const Iterator& other) const { return done() == other.done(); }

   private:
    bool done() const { return scanner_ == nullptr || scanner_->at_end(); }
    Scanner* scanner_ = nullptr;
  };

 private:
  // Gives back first the byte that ended the last number run, so that no byte is lost between
  // runs.
  int take() {
    if (lookahead_ != kNone) {
      const int c = lookahead_;
      lookahead_ = kNone;
      return c;
    }
    return source_.get();
  }

  // Each refill puts one byte into out_, or the whole run of a number, or nothing at end of input,
  // which makes at_end true.
  void refill() {
    out_.clear();
    pos_ = 0;
    nul_ahead_ = false;
    const int c = take();
    if (c == std::char_traits<char>::eof()) return;
    if (c == 0) {
      nul_ahead_ = true;
      // 0x01 is a control character that JSON refuses both inside and outside strings, so the
      // lexer fails exactly where the NUL stood.
      out_.push_back('\x01');
      return;
    }
    // Quotes and escapes are tracked so that digits inside a string are never taken for a number
    // or counted.
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
      }
    } else if (c == '"') {
      in_string_ = true;
    } else if (c == '-' || is_digit(c)) {
      out_.push_back(static_cast<char>(c));
      // Takes digits, signs, dots and exponent letters greedily; a malformed run is still passed
      // whole and left for beyond_double and the lexer to judge.
      for (int d = take();; d = take()) {
        if (!is_digit(d) && d != '+' && d != '-' && d != '.' && d != 'e' && d != 'E') {
          lookahead_ = d;
          break;
        }
        out_.push_back(static_cast<char>(d));
      }
      // Every number run outside strings gets an ordinal, even one kept as written, so the count
      // matches TreeBuilder::number.
      const std::size_t ordinal = numbers_++;
      if (beyond_double(out_)) {
        hidden_.push_back({ordinal, std::move(out_)});
        out_ = "0";
      }
      return;
    }
    out_.push_back(static_cast<char>(c));
  }

  static constexpr int kNone = -2;
  Source source_;
  std::string out_;
  std::size_t pos_ = 0;
  int lookahead_ = kNone;
  bool in_string_ = false;
  bool escaped_ = false;
  bool nul_ahead_ = false;
  bool saw_nul_ = false;
  std::size_t numbers_ = 0;
  std::vector<HiddenNumber> hidden_;
};

// Builds the value tree from nlohmann's SAX events without recursion. Containers beyond
// kMaxDepth are counted but not stored.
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
  // A key adds a member with a null value that the next value event fills through add; repeated
  // names become separate members.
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

  // When the outermost skipped container closes, it is replaced by one TooDeep value in its
  // parent.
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
    // hidden_ is in ordinal order, so comparing only the next entry is enough; the lexer's 0 is
    // swapped for an infinity with the sign of the written text.
    if (next_hidden_ < hidden_.size() && hidden_[next_hidden_].ordinal == ordinal) {
      const std::string& text = hidden_[next_hidden_++].text;
      const double inf = std::numeric_limits<double>::infinity();
      v = Value::floating(text[0] == '-' ? -inf : inf, text);
    }
    return add(std::move(v));
  }

  // A value with no open container becomes the root; in an object it fills the member that the
  // last key added.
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

template <class Source>
Result<Value, ChainedError> run_parser(Source source) {
  // The builder holds a reference to the scanner's hidden list, which keeps growing during the
  // parse; the scanner outlives the parse, so the reference stays valid.
  try {
    Scanner<Source> scanner(std::move(source));
    TreeBuilder builder(scanner.hidden());
    using Iterator = typename Scanner<Source>::Iterator;
    const bool ok = nlohmann::json::sax_parse(Iterator(&scanner), Iterator(), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    // Checked before the parse result, so a NUL is reported as such rather than as the lexer's
    // message about the 0x01 that replaced it.
    if (scanner.saw_nul()) return fail("a NUL character is not allowed");
    if (!ok || !builder.root()) {
      return fail(builder.error().empty() ? "invalid JSON" : builder.error());
    }
    return std::move(*builder.root());
  } catch (const std::exception& e) {
    // Any std::exception thrown while reading, scanning or building becomes an error result
    // instead of leaving the function.
    return unexpected<ChainedError>(ChainedError::from_exception(e));
  }
}

constexpr std::string_view kBomError = "a byte-order mark is not allowed";

// A path-tagged reading error; kept as its own type so that outer readers can extend the path.
class ReadError final : public ErrorObject {
 public:
  ReadError(std::string path, std::string what) : path_(std::move(path)), what_(std::move(what)) {}
  // The path comes first when set, for example "items[3]: expected a string, found null".
  std::string display() const override {
    return path_.empty() ? what_ : fmt::format("{}: {}", path_, what_);
  }
  const std::string& path() const { return path_; }
  const std::string& what() const { return what_; }

 private:
  std::string path_;
  std::string what_;
};

void write_string(std::string& out, std::string_view s) {
  out.push_back('"');
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s[0]);
    if (c >= 0x80) {
      // Invalid bytes become U+FFFD so that the file stays readable.
      const std::size_t len = utf8_sequence_length(s);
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

// Each element or member goes on its own line, indented by level times `indent` spaces. Example
// with indent 2: [1,2] becomes "[", "  1,", "  2", "]" on four lines, and empty containers stay
// "[]" or "{}".
void write_value(std::string& out, const Value& v, std::size_t level, std::size_t indent) {
  auto newline = [&](std::size_t n) {
    out.push_back('\n');
    out.append(n * indent, ' ');
  };
  switch (v.kind()) {
    case Value::Kind::Null:
    // A container dropped for depth has no content left to write.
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

unexpected<ChainedError> wrong_kind(const Value& v, std::string_view expected) {
  return unexpected<ChainedError>(kind_error(v, expected));
}

}  // namespace

// Empty text counts as valid.
bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t len = utf8_sequence_length(text);
    if (len == 0) return false;
    text.remove_prefix(len);
  }
  return true;
}

Result<Value, ChainedError> parse(std::string_view text) {
  // nlohmann skips a leading byte-order mark; the engine's files must not have one.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xEF) {
    return fail(std::string(kBomError));
  }
  return run_parser(TextSource(text));
}

Result<Value, ChainedError> parse(std::istream& in) {
  try {
    if (in.peek() == 0xEF) return fail(std::string(kBomError));
  } catch (const std::exception& e) {
    return unexpected<ChainedError>(ChainedError::from_exception(e));
  }
  return run_parser(StreamSource(in));
}

// The result has no trailing newline.
std::string write_pretty(const Value& value, std::size_t indent) {
  std::string out;
  write_value(out, value, 0, indent);
  return out;
}

ChainedError error_at(std::string_view path, std::string_view what) {
  return ChainedError::from(ReadError(std::string(path), std::string(what)));
}

ChainedError kind_error(const Value& v, std::string_view expected) {
  if (v.kind() == Value::Kind::TooDeep) {
    return error_at("", "arrays and objects nest more than 127 levels");
  }
  return error_at("", fmt::format("expected {}, found {}", expected, kind_name(v.kind())));
}

// Joins the segment to an inner ReadError's path: a path starting with "[" is appended directly,
// any other after a dot. Example: "items" with "[3].name" gives "items[3].name", with "name" gives
// "items.name", with "" gives "items". Other errors get the segment as context instead.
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

// Example: 4294967296 passes read_u64 and then fails here with "4294967296 does not fit 32 bits".
Result<std::uint32_t, ChainedError> read_u32(const Value& v) {
  auto u = read_u64(v);
  if (!u) return unexpected<ChainedError>(std::move(u).error());
  if (*u > std::numeric_limits<std::uint32_t>::max()) {
    return unexpected<ChainedError>(error_at("", fmt::format("{} does not fit 32 bits", *u)));
  }
  return static_cast<std::uint32_t>(*u);
}

Result<std::uint64_t, ChainedError> read_u64(const Value& v) {
  // Negative integers and written floats such as 1.0 or 1e3 are refused, even when their value is
  // a whole number.
  if (v.kind() != Value::Kind::Unsigned) {
    return wrong_kind(v, "an integer without sign, fraction or exponent");
  }
  return v.as_unsigned();
}

Result<double, ChainedError> read_number(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned:
      // Values above 2^53 may be rounded to the nearest double.
      return static_cast<double>(v.as_unsigned());
    case Value::Kind::Negative:
      return static_cast<double>(v.as_negative());
    case Value::Kind::Float:
      // An infinite double here can only come from a number that was too large when it was read.
      if (std::isinf(v.as_double())) {
        return unexpected<ChainedError>(error_at("", "number overflow: " + v.as_string()));
      }
      return v.as_double();
    default:
      return wrong_kind(v, "a number");
  }
}

// Slots point into `v`, so `v` must outlive the Record. An object fills slots by name, ignores
// unlisted members and refuses a listed name given twice. An array fills slots by position and may
// be shorter: fields {x, y, z} with [1, 2] leave z's slot null.
Result<Record, ChainedError> Record::open(const Value& v,
                                          std::initializer_list<std::string_view> fields) {
  Record r;
  r.fields_.reserve(fields.size());
  for (std::string_view f : fields) r.fields_.emplace_back(f, nullptr);
  if (v.kind() == Value::Kind::Object) {
    for (const auto& [name, value] : v.members()) {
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

// Returns null both for a field the value did not give and for a name that is not among the
// record's fields.
const Value* Record::find(std::string_view field) const {
  for (const auto& [name, value] : fields_) {
    if (name == field) return value;
  }
  return nullptr;
}

// A fieldless variant is accepted as a bare name ("Stop") or as a one-member object whose value is
// null ({"Stop": null}); a variant with fields only as {"Move": {...}}, and then the returned
// pointer refers to that member's value inside `v`.
Result<VariantRef, ChainedError> read_variant(const Value& v,
                                              std::span<const VariantDef> variants) {
  auto lookup = [&](const std::string& name) -> Result<std::size_t, ChainedError> {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i].name == name) return i;
    }
    return unexpected<ChainedError>(error_at("", fmt::format("unknown variant \"{}\"", name)));
  };
  if (v.kind() == Value::Kind::String) {
    auto i = lookup(v.as_string());
    if (!i) return unexpected<ChainedError>(std::move(i).error());
    if (variants[*i].has_fields) {
      return unexpected<ChainedError>(error_at(
          "", fmt::format("variant \"{}\" has fields and cannot be a bare string", v.as_string())));
    }
    return VariantRef{*i, nullptr};
  }
  if (v.kind() == Value::Kind::Object) {
    if (v.members().size() != 1) {
      return unexpected<ChainedError>(error_at(
          "", fmt::format("a variant object has exactly one member, not {}", v.members().size())));
    }
    const auto& [name, value] = v.members().front();
    auto i = lookup(name);
    if (!i) return unexpected<ChainedError>(std::move(i).error());
    if (!variants[*i].has_fields) {
      if (!value.is_null()) {
        // The error carries the variant's name as its path, for example "Stop: expected null,
        // found an object".
        return unexpected<ChainedError>(nested_error(
            name, error_at("", fmt::format("expected null, found {}", kind_name(value.kind())))));
      }
      return VariantRef{*i, nullptr};
    }
    return VariantRef{*i, &value};
  }
  return wrong_kind(v, "a variant name or a one-member object");
}

}  // namespace vantu::json
