#include "vantu/utf8.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantu::utf8::first_fault;
using vantu::utf8::sequence_length;

// The first bad offset as the printer sees it, one sequence at a time.
std::optional<std::size_t> first_bad_by_sequences(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = sequence_length(s.substr(i));
    if (len == 0) return i;
    i += len;
  }
  return std::nullopt;
}

// A fault at every offset of ASCII texts of every length around the eight-byte blocks, so that
// the block test, the overlapping tail and the byte-at-a-time rest all report where it is.
TEST(Utf8, FaultOffsetsAroundTheAsciiBlocks) {
  for (std::size_t n = 0; n <= 25; ++n) {
    const std::string ascii(n, 'a');
    EXPECT_FALSE(first_fault(ascii)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      for (const char bad : {'\x80', '\xFF', '\xC3'}) {
        std::string text = ascii;
        text[at] = bad;
        const auto fault = first_fault(text);
        ASSERT_TRUE(fault) << n << " " << at;
        EXPECT_EQ(fault->valid_up_to, at) << n << " " << at;
        // A lead byte at the very end is cut short; elsewhere the 'a' after it breaks it.
        const bool cut_short = bad == '\xC3' && at + 1 == n;
        EXPECT_EQ(fault->error_len, cut_short ? std::nullopt : std::optional<std::size_t>(1))
            << n << " " << at;
      }
    }
  }
}

TEST(Utf8, SequencesAndFaults) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t first_length;  // sequence_length of the text
    std::optional<std::size_t> offset = std::nullopt;
    std::optional<std::size_t> len = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"ascii", "a\xC3\xA9", 1},
      {"two bytes", "\xC3\xA9z", 2},
      {"three bytes", "\xE2\x82\xAC", 3},
      {"four bytes", "\xF0\x9F\x98\x80", 4},
      {"largest code point", "\xF4\x8F\xBF\xBF", 4},
      {"smallest three-byte form", "\xE0\xA0\x80", 3},
      {"last before the surrogates", "\xED\x9F\xBF", 3},
      {"stray continuation", "\x80", 0, 0, 1},
      {"overlong two-byte", "\xC1\xBF", 0, 0, 1},
      {"overlong three-byte", "\xE0\x9F\xBF", 0, 0, 1},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0, 0, 1},
      {"surrogate", "\xED\xA0\x80", 0, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0, 1},
      {"no lead byte", "\xF8\x80\x80\x80", 0, 0, 1},
      {"bad third byte", "\xE2\x82z", 0, 0, 2},
      {"bad fourth byte", "\xF0\x9F\x98z", 0, 0, 3},
      {"cut short after two of three", "\xE2\x82", 0, 0, std::nullopt},
      {"cut short after the lead", "ab\xF0", 1, 2, std::nullopt},
      {"fault after a good sequence", "\xC3\xA9\xFF", 2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sequence_length(c.text), c.first_length);
    const auto fault = first_fault(c.text);
    EXPECT_EQ(fault.has_value(), c.offset.has_value());
    EXPECT_EQ(vantu::utf8::is_valid(c.text), !c.offset.has_value());
    if (fault) {
      EXPECT_EQ(fault->valid_up_to, *c.offset);
      EXPECT_EQ(fault->error_len, c.len);
    }
    // The validator and the printer's sequences agree on where the text goes bad.
    EXPECT_EQ(first_bad_by_sequences(c.text), c.offset);
  }
}

}  // namespace
