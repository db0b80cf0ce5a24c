/*
 * Checks the JSON module from both ends: parsing text or streams into Value trees, reading those
 * trees into typed results, and writing trees back out. Parse tests cover which texts are
 * accepted, which kind each number becomes and how deep nesting is stored. Read tests run
 * read_u32, read_u64, read_number, read_array, Record and read_variant on parsed values, and check
 * their error texts. Write tests check string escaping, number formats and the pretty layout, and
 * that written output parses back to an equal tree.
 */
#include "vantu/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <sstream>
#include <string>

namespace {

using vantu::ChainedError;
using vantu::Result;
using vantu::json::Record;
using vantu::json::Value;

// One parse case: a name for failure messages, the input text, and whether parsing must succeed.
struct Case {
  std::string name;
  std::string text;
  bool ok;
};

// Builds depth opening brackets followed by depth closing ones; depth 3 gives "[[[]]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The syntax rules hold both for texts in memory and for streams read as they come.
TEST(JsonParse, SyntaxRules) {
  // Form feed, a byte-order mark, comments and a NUL byte anywhere are all rejected. Numbers
  // beyond a double's range and nesting past the depth limit still parse.
  const std::vector<Case> cases = {
      {"object", "{}", true},
      {"whitespace around", " \t\r\n{}\n\n  ", true},
      {"scalar", "42", true},
      {"empty text", "", false},
      {"only whitespace", "  \n", false},
      {"second value", "{} {}", false},
      {"trailing character", "{}x", false},
      {"trailing comma", "[1,]", false},
      {"form feed is no whitespace", "\f{}", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"block comment", "/* c */ {}", false},
      {"line comment", "{} // c", false},
      {"raw control character in string", "\"a\x01z\"", false},
      {"raw tab in string", "\"a\tb\"", false},
      {"escaped control character", "\"a\\u0001\\t\"", true},
      {"ill-formed UTF-8", "\"\xC3\x28\"", false},
      {"overlong UTF-8", "\"\xC0\xAF\"", false},
      {"encoded surrogate", "\"\xED\xA0\x80\"", false},
      {"lone surrogate escape", "\"\\ud800\"", false},
      {"surrogate pair escape", "\"\\ud83d\\ude00\"", true},
      {"valid UTF-8", "\"\xC3\xA9\xF0\x9F\x98\x80\"", true},
      {"leading zero", "01", false},
      {"single quotes", "'a'", false},
      {"unclosed object", "{\"a\": 1", false},
      {"NUL after the value", std::string("{}\0{\"x\": garbage", 16), false},
      {"NUL after trailing whitespace", std::string("[1] \0", 5), false},
      {"NUL before the value", std::string("\0{}", 3), false},
      {"NUL between tokens", std::string("[1,\0 2]", 7), false},
      {"NUL inside a string", std::string("\"a\0\"", 4), false},
      {"number beyond a double's range", "1e400", true},
      {"negative number beyond a double's range", "[-1e400, 1e-400]", true},
      {"nesting at the limit", nested_arrays(127), true},
      {"nesting past the limit still parses", nested_arrays(500), true},
  };
  // Each case runs through both the string overload and an istringstream. The stream reader must
  // still reject "{}x" and "{} {}", so it cannot stop at the first complete value.
  for (const auto& c : cases) {
    EXPECT_EQ(vantu::json::parse(c.text).has_value(), c.ok) << c.name << " (text)";
    std::istringstream in(c.text);
    EXPECT_EQ(vantu::json::parse(in).has_value(), c.ok) << c.name << " (stream)";
  }
}

// The kind follows the form of the number. Digits alone that fit in 64 bits give Unsigned, and
// 2^64 already gives Float. A leading minus gives Negative, even for "-0". A fraction or exponent
// gives Float, even when the value is whole, as in "1.0".
TEST(JsonParse, NumberForms) {
  struct NumberCase {
    std::string text;
    Value::Kind kind;
  };
  const std::vector<NumberCase> cases = {
      {"0", Value::Kind::Unsigned},
      {"18446744073709551615", Value::Kind::Unsigned},
      {"18446744073709551616", Value::Kind::Float},
      {"-0", Value::Kind::Negative},
      {"-1", Value::Kind::Negative},
      {"1.0", Value::Kind::Float},
      {"1e2", Value::Kind::Float},
  };
  for (const auto& c : cases) {
    auto v = vantu::json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
  }
}

// A well-formed number too large for a double parses, so that a member holding one can be
// skipped; reading it as a number is an error.
TEST(JsonRead, NumbersBeyondADoublesRange) {
  for (const std::string& text :
       std::vector<std::string>{"1e400", "-1e400", "1" + std::string(400, '0')}) {
    auto v = vantu::json::parse(text);
    ASSERT_TRUE(v) << text << ": " << v.error().display();
    auto n = vantu::json::read_number(*v);
    ASSERT_FALSE(n) << text;
    EXPECT_EQ(n.error().display(), "number overflow: " + text);
  }
  // 1e-400 underflows and reads as 0.0 rather than failing. The -1.0 fallback would show a failed
  // read.
  auto tiny = vantu::json::parse("1e-400");
  ASSERT_TRUE(tiny);
  EXPECT_EQ(vantu::json::read_number(*tiny).value_or(-1.0), 0.0);
  auto big = vantu::json::parse("1.5e300");
  ASSERT_TRUE(big);
  EXPECT_EQ(vantu::json::read_number(*big).value_or(-1.0), 1.5e300);
}

TEST(JsonParse, ContainersPastTheDepthLimitAreNotStored) {
  // Follows the first item of each nested array and returns how many array levels it passed and
  // the kind of value where it stopped.
  auto depth_of = [](const Value& v) {
    std::size_t depth = 0;
    const Value* p = &v;
    while (p->kind() == Value::Kind::Array) {
      ++depth;
      if (p->items().empty()) break;
      p = &p->items().front();
    }
    return std::pair(depth, p->kind());
  };
  auto at_limit = vantu::json::parse(nested_arrays(127));
  ASSERT_TRUE(at_limit);
  // At 127 levels every array is stored, and the innermost one is empty.
  EXPECT_EQ(depth_of(*at_limit), std::pair(std::size_t{127}, Value::Kind::Array));

  auto past = vantu::json::parse(nested_arrays(128));
  ASSERT_TRUE(past);
  // At 128 levels only 127 arrays are kept; the 128th container is stored as a TooDeep value.
  EXPECT_EQ(depth_of(*past), std::pair(std::size_t{127}, Value::Kind::TooDeep));

  // A scalar inside the 127th level is fine; reading the 128th container is not.
  auto scalar = vantu::json::parse(std::string(127, '[') + "1" + std::string(127, ']'));
  ASSERT_TRUE(scalar);
  // Descends through the 127 stored arrays to the TooDeep value. Reading it as an array fails, and
  // the error names the 127-level limit.
  const Value* innermost = &*past;
  while (innermost->kind() == Value::Kind::Array) innermost = &innermost->items().front();
  auto read = vantu::json::read_array(*innermost, vantu::json::read_u64);
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().display().find("127 levels"), std::string::npos);
}

// read_u32 accepts only Unsigned values up to 4294967295, and read_u64 only up to
// 18446744073709551615. Negatives (including -0), floats (including 1.0 and 1e2), strings, null
// and booleans fail for both.
TEST(JsonRead, UnsignedIntegers) {
  struct IntCase {
    std::string text;
    bool ok32;
    bool ok64;
  };
  const std::vector<IntCase> cases = {
      {"0", true, true},
      {"4294967295", true, true},
      {"4294967296", false, true},
      {"18446744073709551615", false, true},
      {"18446744073709551616", false, false},
      {"-1", false, false},
      {"-0", false, false},
      {"1.0", false, false},
      {"1.5", false, false},
      {"1e2", false, false},
      {"\"1\"", false, false},
      {"null", false, false},
      {"true", false, false},
  };
  for (const auto& c : cases) {
    auto v = vantu::json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(vantu::json::read_u32(*v).has_value(), c.ok32) << c.text;
    EXPECT_EQ(vantu::json::read_u64(*v).has_value(), c.ok64) << c.text;
  }
  EXPECT_EQ(*vantu::json::read_u32(*vantu::json::parse("4294967295")), 4294967295U);
  EXPECT_EQ(*vantu::json::read_u64(*vantu::json::parse("18446744073709551615")),
            18446744073709551615ULL);
}

// A record with one required string, one nullable number and one list with a default.
struct Sample {
  std::string a;
  std::optional<std::uint64_t> b;
  std::vector<std::string> c;
  bool operator==(const Sample&) const = default;
};

// A failure at any step makes the whole read fail, as the record cases below show.
Result<Sample, ChainedError> read_sample(const Value& v) {
  // The name list also fixes the positional order for the array form, so ["x",3,["p"]] fills a, b
  // and c in turn.
  VANTU_LET(rec, Record::open(v, {"a", "b", "c"}));
  VANTU_LET(a, rec.required("a", vantu::json::read_string));
  // An absent member and a null member both give an empty optional.
  VANTU_LET(b, rec.optional("b", vantu::json::read_u64));
  // Only absence gives the default. An explicit null for c is an error, as the "list null" case
  // shows.
  VANTU_LET(
      c,
      rec.or_default(
          "c", [](const Value& l) { return vantu::json::read_array(l, vantu::json::read_string); },
          std::vector<std::string>()));
  return Sample{a, b, c};
}

TEST(JsonRead, RecordRules) {
  struct RecordCase {
    std::string name;
    std::string text;
    std::optional<Sample> expected;
  };
  // Unknown members are skipped, even when repeated or beyond a double's range. A known member
  // given twice fails, even when one copy is null. In the array form trailing values may be left
  // out, but an extra value fails.
  const std::vector<RecordCase> cases = {
      {"all members", R"({"a":"x","b":3,"c":["p"]})", Sample{"x", 3, {"p"}}},
      {"any order", R"({"c":["p"],"b":3,"a":"x"})", Sample{"x", 3, {"p"}}},
      {"optional and list absent", R"({"a":"x"})", Sample{"x", {}, {}}},
      {"optional null", R"({"a":"x","b":null})", Sample{"x", {}, {}}},
      {"unknown member skipped", R"({"z":{"deep":[1,{"q":null}]},"a":"x"})", Sample{"x", {}, {}}},
      {"unknown member twice", R"({"z":1,"z":2,"a":"x"})", Sample{"x", {}, {}}},
      {"unknown members beyond a double's range", R"({"z":1e400,"a":"x","y":[-1e400,{"q":1e999}]})",
       Sample{"x", {}, {}}},
      {"known member beyond a double's range", R"({"a":"x","b":1e400})", std::nullopt},
      {"known member twice", R"({"a":"x","a":"y"})", std::nullopt},
      {"known member twice, one null", R"({"a":"x","b":null,"b":1})", std::nullopt},
      {"required missing", R"({"b":1})", std::nullopt},
      {"names are case-sensitive", R"({"A":"x"})", std::nullopt},
      {"required null", R"({"a":null})", std::nullopt},
      {"list null", R"({"a":"x","c":null})", std::nullopt},
      {"wrong type", R"({"a":1})", std::nullopt},
      {"wrong item type", R"({"a":"x","c":[1]})", std::nullopt},
      {"array form", R"(["x",3,["p"]])", Sample{"x", 3, {"p"}}},
      {"array form, missing at the end", R"(["x"])", Sample{"x", {}, {}}},
      {"array form, null optional", R"(["x",null])", Sample{"x", {}, {}}},
      {"array form, too many values", R"(["x",3,[],4])", std::nullopt},
      {"array form, required missing", R"([])", std::nullopt},
      {"neither object nor array", R"("x")", std::nullopt},
      {"null record", R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = vantu::json::parse(c.text);
    ASSERT_TRUE(v) << c.name;
    auto r = read_sample(*v);
    if (c.expected) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().display();
      EXPECT_EQ(*r, *c.expected) << c.name;
    } else {
      EXPECT_FALSE(r) << c.name;
    }
  }
}

// Each definition pairs a name with whether the variant carries fields.
TEST(JsonRead, Variants) {
  static constexpr std::array<vantu::json::VariantDef, 2> kVariants{
      {{"Plain", false}, {"WithFields", true}}};
  struct VariantCase {
    std::string text;
    std::optional<std::size_t> index;
  };
  // A variant without fields may appear as a bare string or as {"Name":null}. A variant with
  // fields only appears as a one-member object. Names are case-sensitive, and an object with zero
  // or two members is rejected.
  const std::vector<VariantCase> cases = {
      {R"("Plain")", 0},
      {R"({"Plain":null})", 0},
      {R"({"WithFields":{"x":1}})", 1},
      {R"({"WithFields":[1]})", 1},
      {R"({"Plain":{}})", std::nullopt},
      {R"("WithFields")", std::nullopt},
      {R"("plain")", std::nullopt},
      {R"("Other")", std::nullopt},
      {R"({"Other":null})", std::nullopt},
      {R"({"Plain":null,"WithFields":{}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(0)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto v = vantu::json::parse(c.text);
    ASSERT_TRUE(v) << c.text;
    auto r = vantu::json::read_variant(*v, kVariants);
    ASSERT_EQ(r.has_value(), c.index.has_value()) << c.text;
    if (r) {
      EXPECT_EQ(r->index, *c.index) << c.text;
      // A fields pointer is set only for the variant that carries fields.
      EXPECT_EQ(r->fields != nullptr, *c.index == 1) << c.text;
    }
  }
}

TEST(JsonRead, ErrorsNameThePathOfTheValue) {
  // The second item of c is a number, where read_sample expects a string.
  auto v = vantu::json::parse(R"({"a":"x","c":["p", 7]})");
  ASSERT_TRUE(v);
  auto r = read_sample(*v);
  ASSERT_FALSE(r);
  // The path gives the member name, then the index of the failing item. The message names the
  // expected and found kinds.
  EXPECT_EQ(r.error().display(), "c[1]: expected a string, found an unsigned integer");
}

TEST(JsonUtf8, Validation) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // cut short
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\x80", false},              // stray continuation
      {"\xFF", false},
  };
  for (const auto& [text, ok] : cases) {
    EXPECT_EQ(vantu::json::is_valid_utf8(text), ok) << testing::PrintToString(text);
  }
}

TEST(JsonWrite, Escapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/\x7f", "\"/\x7f\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      // A byte that is not UTF-8 is replaced so that the file stays readable.
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},
      // Each byte of a cut-short sequence is replaced on its own.
      {"a\xE2\x82z", "\"a\xEF\xBF\xBD\xEF\xBF\xBDz\""},
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [raw, written] : cases) {
    // With a scalar at the top, the output is one line with no trailing newline.
    const std::string out = vantu::json::write_pretty(Value::string(raw), 2);
    EXPECT_EQ(out, written);
    auto back = vantu::json::parse(out);
    ASSERT_TRUE(back) << out;
  }
}

// Numbers print as the files already hold them: integers as written, other numbers in their
// shortest form that reads back the same, a whole value without ".0".
TEST(JsonWrite, Numbers) {
  // The smallest 64-bit value is built as -9223372036854775807 - 1 because 9223372036854775808
  // does not fit a signed 64-bit literal. Floats switch from whole digits to an exponent between
  // 1e15 and 1e16, and exponents keep two digits (1e-05). Infinity and NaN are written as null.
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value::unsigned_integer(0), "0"},
      {Value::negative_integer(-9223372036854775807 - 1), "-9223372036854775808"},
      {Value::floating(1.0), "1"},
      {Value::floating(-0.5), "-0.5"},
      {Value::floating(0.1), "0.1"},
      {Value::floating(1e15), "1000000000000000"},
      {Value::floating(1e16), "1e+16"},
      {Value::floating(1.5e300), "1.5e+300"},
      {Value::floating(1e-5), "1e-05"},
      {Value::floating(std::numeric_limits<double>::infinity(), "1e400"), "null"},
      {Value::floating(std::numeric_limits<double>::quiet_NaN()), "null"},
  };
  for (const auto& [value, written] : cases) {
    EXPECT_EQ(vantu::json::write_pretty(value, 2), written) << written;
  }
}

TEST(JsonWrite, PrettyForm) {
  const Value v = Value::object({
      {"s", Value::string("x")},
      {"n", Value::null()},
      {"u", Value::unsigned_integer(18446744073709551615ULL)},
      {"i", Value::negative_integer(-3)},
      {"b", Value::boolean(true)},
      {"empty_list", Value::array()},
      {"empty_object", Value::object()},
      {"list", Value::array({Value::unsigned_integer(1), Value::object({{"k", Value::null()}})})},
  });
  // Members keep their given order rather than being sorted. Each one sits on its own line, one
  // indent step deeper, with a space after the colon. Empty containers stay as [] and {}, and
  // there is no final newline.
  EXPECT_EQ(vantu::json::write_pretty(v, 2),
            "{\n"
            "  \"s\": \"x\",\n"
            "  \"n\": null,\n"
            "  \"u\": 18446744073709551615,\n"
            "  \"i\": -3,\n"
            "  \"b\": true,\n"
            "  \"empty_list\": [],\n"
            "  \"empty_object\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": null\n"
            "    }\n"
            "  ]\n"
            "}");
  // The second argument sets the indent step; 4 puts four spaces before null.
  EXPECT_EQ(vantu::json::write_pretty(Value::array({Value::null()}), 4), "[\n    null\n]");
  // What is written reads back as the same tree.
  auto back = vantu::json::parse(vantu::json::write_pretty(v, 4));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, v);
}

}  // namespace
