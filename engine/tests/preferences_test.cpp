/*
 * Checks the JSON text form of user preferences and repository metadata. Literal inputs are parsed
 * and compared with expected structs, and structs are written and compared with exact expected
 * text. Each writing test then parses its own output back and expects the original value, so the
 * reader and the writer must agree. The reading cases cover which members may be missing or null,
 * which numbers a batch size accepts, the positional array forms, and what may follow the
 * top-level value.
 */
#include "vantu/data/preferences.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vantu::data::RepositoryMetadata;
using vantu::data::SchedulerPreferences;
using vantu::data::UserPreferences;
using vantu::data::course_generator::Instrument;
using vantu::data::course_generator::transcription::TranscriptionPreferences;

// Exact text for a default-constructed UserPreferences: two-space indent, unset optionals written
// as null, the empty path list as [], and no trailing newline.
const std::string kDefaultFile =
    "{\n"
    "  \"transcription\": null,\n"
    "  \"scheduler\": null,\n"
    "  \"ignored_paths\": []\n"
    "}";

TEST(UserPreferences, DefaultFileIsWrittenByteForByte) {
  EXPECT_EQ(vantu::data::write_user_preferences(UserPreferences{}), kDefaultFile);
  auto empty = vantu::data::parse_user_preferences("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, UserPreferences{});
  // Writing what "{}" parsed to gives the full default text, so absent members come back written
  // out rather than left out.
  EXPECT_EQ(vantu::data::write_user_preferences(*empty), kDefaultFile);
  auto back = vantu::data::parse_user_preferences(kDefaultFile);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, UserPreferences{});
}

TEST(UserPreferences, Reading) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<UserPreferences> expected;
  };
  // Each case names its input, and an empty expected value means parsing must fail. A missing or
  // null batch_size leaves it unset, while 0 and the largest 64-bit value are kept. Negative,
  // fractional and exponent forms fail, even 1e2, which is a whole number. ignored_paths may be
  // left out but not null. Unknown members are skipped even 300 arrays deep. An instrument is an
  // object or a [name, id] pair, and a top-level array is read by position as transcription, then
  // scheduler.
  const std::vector<Case> cases = {
      {"scheduler without batch size", R"({"scheduler":{}})",
       UserPreferences{std::nullopt, SchedulerPreferences{}, {}}},
      {"batch size null", R"({"scheduler":{"batch_size":null}})",
       UserPreferences{std::nullopt, SchedulerPreferences{}, {}}},
      {"batch size 0", R"({"scheduler":{"batch_size":0}})",
       UserPreferences{std::nullopt, SchedulerPreferences{0}, {}}},
      {"largest batch size", R"({"scheduler":{"batch_size":18446744073709551615}})",
       UserPreferences{std::nullopt, SchedulerPreferences{18446744073709551615ULL}, {}}},
      {"batch size -1", R"({"scheduler":{"batch_size":-1}})", std::nullopt},
      {"batch size 2.5", R"({"scheduler":{"batch_size":2.5}})", std::nullopt},
      {"batch size 1e2", R"({"scheduler":{"batch_size":1e2}})", std::nullopt},
      {"ignored paths null", R"({"ignored_paths":null})", std::nullopt},
      {"ignored paths", R"({"ignored_paths":["a","b"]})",
       UserPreferences{std::nullopt, std::nullopt, {"a", "b"}}},
      {"transcription and scheduler null", R"({"transcription":null,"scheduler":null})",
       UserPreferences{}},
      {"unknown member", R"({"theme":"dark","ignored_paths":["x"]})",
       UserPreferences{std::nullopt, std::nullopt, {"x"}}},
      {"deep unknown member", R"({"z":)" + std::string(300, '[') + std::string(300, ']') + "}",
       UserPreferences{}},
      {"empty transcription", R"({"transcription":{}})",
       UserPreferences{TranscriptionPreferences{}, std::nullopt, {}}},
      {"transcription",
       R"({"transcription":{"instruments":[{"name":"Piano","id":"piano"},["Voice","voice"]],
           "download_path":"/tmp/a","download_path_alias":null}})",
       UserPreferences{TranscriptionPreferences{
                           {{"Piano", "piano"}, {"Voice", "voice"}}, "/tmp/a", std::nullopt},
                       std::nullopt,
                       {}}},
      {"instrument without id", R"({"transcription":{"instruments":[{"name":"Piano"}]}})",
       std::nullopt},
      {"instruments null", R"({"transcription":{"instruments":null}})", std::nullopt},
      {"array form", R"([null,{"batch_size":7}])",
       UserPreferences{std::nullopt, SchedulerPreferences{7}, {}}},
      {"value followed by line feeds and spaces", "{}\n\n   \n", UserPreferences{}},
      {"second value", "{} {}", std::nullopt},
      {"trailing character", "{}.", std::nullopt},
      {"NUL and junk after the value", std::string("{}\0{\"x\": garbage", 16), std::nullopt},
      {"unknown member beyond a double's range", R"({"z":1e400,"q":-1e400,"ignored_paths":["x"]})",
       UserPreferences{std::nullopt, std::nullopt, {"x"}}},
      {"batch size beyond a double's range", R"({"scheduler":{"batch_size":1e400}})", std::nullopt},
      {"scheduler twice", R"({"scheduler":{},"scheduler":{}})", std::nullopt},
      {"not a record", R"("prefs")", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = vantu::data::parse_user_preferences(c.text);
    // Comparing success first ends the test at the first wrong outcome; r.error() is read only
    // when r holds no value, so the parser's message is appended only on failure.
    ASSERT_EQ(r.has_value(), c.expected.has_value())
        << c.name << (r ? std::string() : ": " + r.error().display());
    if (r) {
      EXPECT_EQ(*r, *c.expected) << c.name;
    }
  }
}

TEST(UserPreferences, Writing) {
  // An empty scheduler object plus an unknown member: the unknown member is dropped on write, and
  // the unset batch_size comes out as null inside the nested object.
  auto scheduler_only = vantu::data::parse_user_preferences(R"({"scheduler":{},"theme":1})");
  ASSERT_TRUE(scheduler_only);
  EXPECT_EQ(vantu::data::write_user_preferences(*scheduler_only),
            "{\n"
            "  \"transcription\": null,\n"
            "  \"scheduler\": {\n"
            "    \"batch_size\": null\n"
            "  },\n"
            "  \"ignored_paths\": []\n"
            "}");

  // Values that need escaping: a double quote in an instrument name and a tab in an ignored path,
  // along with non-ASCII bytes in the download path.
  const UserPreferences full{
      TranscriptionPreferences{{{"Pi\"ano", "p"}}, "/music/caf\xC3\xA9", std::nullopt},
      SchedulerPreferences{25},
      {"a\tb"}};
  const std::string text = vantu::data::write_user_preferences(full);
  // The quote is written as \" and the tab as \t, while the non-ASCII bytes pass through
  // unescaped; each nesting level adds two spaces.
  EXPECT_EQ(text,
            "{\n"
            "  \"transcription\": {\n"
            "    \"instruments\": [\n"
            "      {\n"
            "        \"name\": \"Pi\\\"ano\",\n"
            "        \"id\": \"p\"\n"
            "      }\n"
            "    ],\n"
            "    \"download_path\": \"/music/caf\xC3\xA9\",\n"
            "    \"download_path_alias\": null\n"
            "  },\n"
            "  \"scheduler\": {\n"
            "    \"batch_size\": 25\n"
            "  },\n"
            "  \"ignored_paths\": [\n"
            "    \"a\\tb\"\n"
            "  ]\n"
            "}");
  auto back = vantu::data::parse_user_preferences(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, full);
}

TEST(RepositoryMetadata, ReadingAndWriting) {
  const RepositoryMetadata repo{"phonics", "https://example.org/phonics.git"};
  const std::string text = vantu::data::write_repository_metadata(repo);
  // Repository metadata uses a four-space indent, unlike the two-space user preferences, and puts
  // id before url.
  EXPECT_EQ(text,
            "{\n"
            "    \"id\": \"phonics\",\n"
            "    \"url\": \"https://example.org/phonics.git\"\n"
            "}");
  auto back = vantu::data::parse_repository_metadata(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, repo);

  // Members may come in any order and a two-element [id, url] array is accepted, but a missing
  // url, a repeated url, a null url or a third array element fails.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"url":"u","id":"i"})", true},
      {R"(["i","u"])", true},
      {R"({"id":"i"})", false},
      {R"({"id":"i","url":"u","url":"v"})", false},
      {R"({"id":"i","url":null})", false},
      {R"(["i","u","x"])", false},
  };
  for (const auto& [input, ok] : cases) {
    EXPECT_EQ(vantu::data::parse_repository_metadata(input).has_value(), ok) << input;
  }
}

}  // namespace
