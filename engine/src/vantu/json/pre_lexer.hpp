// The pre-lexer: stands between the bytes of a JSON text (in memory or from a stream) and
// nlohmann's lexer, which would otherwise take a NUL byte for the end of the input (ignoring all
// that follows) and refuse a well-formed number beyond a double's range outright, even in a
// member that a record skips. A NUL becomes a byte that is an error wherever it stands; such a
// number becomes 0 and is noted, so that the tree builder stores the real one in its place.
//
// Internal to json/. One scanner per parse, on the parsing thread; a StreamSource reads its
// stream as the parse goes.
#pragma once

#include <cstddef>
#include <istream>
#include <iterator>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantu::json::detail {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// True for a number in JSON's form whose value lies beyond a double's range (1e400, -1e400,
// a 400-digit integer); a value too small for a double is no such number, it reads as 0.
bool beyond_double(std::string_view run);

// Where the bytes come from: a text in memory or a stream read as it comes.
class TextSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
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

// The pre-lexer over one source, read as an input iterator by nlohmann's parser.
template <class Source>
class Scanner {
 public:
  explicit Scanner(Source source) : source_(std::move(source)) { refill(); }

  bool at_end() const { return pos_ >= out_.size(); }
  char current() {
    if (nul_ahead_) saw_nul_ = true;
    return out_[pos_];
  }
  void advance() {
    if (++pos_ >= out_.size()) refill();
  }
  bool saw_nul() const { return saw_nul_; }
  const std::vector<HiddenNumber>& hidden() const { return hidden_; }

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
  int take() {
    if (lookahead_ != kNone) {
      const int c = lookahead_;
      lookahead_ = kNone;
      return c;
    }
    return source_.get();
  }

  void refill() {
    out_.clear();
    pos_ = 0;
    nul_ahead_ = false;
    const int c = take();
    if (c == std::char_traits<char>::eof()) return;
    if (c == 0) {
      nul_ahead_ = true;
      out_.push_back('\x01');
      return;
    }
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
      for (int d = take();; d = take()) {
        if (!is_digit(d) && d != '+' && d != '-' && d != '.' && d != 'e' && d != 'E') {
          lookahead_ = d;
          break;
        }
        out_.push_back(static_cast<char>(d));
      }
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

}  // namespace vantu::json::detail
