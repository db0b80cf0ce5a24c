/*
 * Tests the metadata key-value filters, the choice of a study-session part by clock time, and the
 * JSON readers for saved filters and study sessions. Small builders wrap each filter and part
 * variant so cases read as nested calls. Most tests are tables of named cases run through one
 * loop, with the name streamed into each failure message. The reader tests cover accepted shapes,
 * rejected ones, input trailing the value, the nesting-depth limit and the path named in errors.
 */
#include "vantu/data/filter.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vantu::data::filter;
using vantu::InternedString;
using vantu::data::Metadata;
using KV = KeyValueFilter;

// Builders for the four KeyValueFilter shapes: course and lesson default to Include, while all and
// any join their members with FilterOp All or Any.
KV course(std::string key, std::string value, FilterType t = FilterType::Include) {
  return KV{KV::CourseFilter{std::move(key), std::move(value), t}};
}
KV lesson(std::string key, std::string value, FilterType t = FilterType::Include) {
  return KV{KV::LessonFilter{std::move(key), std::move(value), t}};
}
KV all(std::vector<KV> members) {
  return KV{KV::CombinedFilter{FilterOp::All, std::move(members)}};
}
KV any(std::vector<KV> members) {
  return KV{KV::CombinedFilter{FilterOp::Any, std::move(members)}};
}

// Include holds only when the key exists and its list contains the value exactly, with case
// mattering. Exclude is the opposite in every case, so a missing key or an empty list passes
// Exclude.
TEST(KeyValueFilter, PassesFilter) {
  const Metadata m = {{"level", {"one", "two"}}, {"empty", {}}};
  struct Case {
    const char* key;
    const char* value;
    bool include;
    bool exclude;
  };
  const std::vector<Case> cases = {
      {"level", "two", true, false},   {"level", "Two", false, true},  // exact comparison
      {"level", "three", false, true}, {"empty", "one", false, true},
      {"missing", "one", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KV::passes_filter(m, c.key, c.value, FilterType::Include), c.include) << c.value;
    EXPECT_EQ(KV::passes_filter(m, c.key, c.value, FilterType::Exclude), c.exclude) << c.value;
  }
  // Empty metadata behaves like a missing key.
  EXPECT_FALSE(KV::passes_filter({}, "level", "one", FilterType::Include));
  EXPECT_TRUE(KV::passes_filter({}, "level", "one", FilterType::Exclude));
}

// At course level a lesson member never passes, even inside Any beside a passing course member. An
// empty All passes and an empty Any fails. Nesting is asymmetric: All holding an Any of a passing
// member passes, yet an Any whose member is itself combined fails, as the last cases show. Without
// course metadata, Include fails and Exclude passes.
TEST(KeyValueFilter, CourseLevel) {
  const std::optional<Metadata> c = Metadata{{"kind", {"reading"}}};
  const KV passing = course("kind", "reading");
  const KV failing = course("kind", "writing");
  struct Case {
    const char* name;
    KV filter;
    std::optional<Metadata> metadata;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"course member passes", passing, c, true},
      {"course member fails", failing, c, false},
      {"exclude without metadata", course("kind", "x", FilterType::Exclude), std::nullopt, true},
      {"include without metadata", course("kind", "x"), std::nullopt, false},
      {"bare lesson filter", lesson("kind", "reading"), c, false},
      {"empty All", all({}), c, true},
      {"empty Any", any({}), c, false},
      {"All of passing course and lesson", all({passing, lesson("k", "v")}), c, false},
      {"All of passing course members", all({passing, passing}), c, true},
      {"All of passing and failing course members", all({passing, failing}), c, false},
      {"Any of a passing course member", any({passing}), c, true},
      {"Any of failing and passing course members", any({failing, passing}), c, true},
      {"Any of passing course and lesson", any({passing, lesson("k", "v")}), c, false},
      {"All holding Any of a passing course member", all({any({passing})}), c, true},
      {"Any holding that same nested filter", any({all({any({passing})})}), c, false},
      {"Any holding a nested Any", any({any({passing})}), c, false},
      {"All holding a failing nested filter", all({passing, all({failing})}), c, false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(tc.filter.apply_to_course(tc.metadata), tc.expected) << tc.name;
  }
}

// At lesson level each member reads only its own metadata: course members read the course map and
// lesson members the lesson map. Unlike the course level, an Any holding a nested All passes here
// when that All does.
TEST(KeyValueFilter, LessonLevel) {
  const std::optional<Metadata> c = Metadata{{"kind", {"reading"}}};
  const std::optional<Metadata> l = Metadata{{"sound", {"sh"}}};
  const KV course_passing = course("kind", "reading");
  const KV lesson_passing = lesson("sound", "sh");
  const KV lesson_failing = lesson("sound", "ch");
  struct Case {
    const char* name;
    KV filter;
    std::optional<Metadata> course_metadata;
    std::optional<Metadata> lesson_metadata;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"course member on course metadata", course_passing, c, l, true},
      {"course member ignores lesson metadata", course("sound", "sh"), c, l, false},
      {"lesson member on lesson metadata", lesson_passing, c, l, true},
      {"lesson member ignores course metadata", lesson("kind", "reading"), c, l, false},
      {"exclude without lesson metadata", lesson("sound", "sh", FilterType::Exclude), c,
       std::nullopt, true},
      {"include without lesson metadata", lesson_passing, c, std::nullopt, false},
      {"empty All", all({}), c, l, true},
      {"empty Any", any({}), c, l, false},
      {"Any of passing course and failing lesson", any({course_passing, lesson_failing}), c, l,
       true},
      {"All of passing course and failing lesson", all({course_passing, lesson_failing}), c, l,
       false},
      {"All of passing course and passing lesson", all({course_passing, lesson_passing}), c, l,
       true},
      {"nested", any({lesson_failing, all({course_passing, lesson_passing})}), c, l, true},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(tc.filter.apply_to_lesson(tc.course_metadata, tc.lesson_metadata), tc.expected)
        << tc.name;
  }
}

// Builders for a part with no filter and a part naming a saved filter, each lasting the given
// number of minutes.
SessionPart no_filter(std::uint32_t minutes) { return SessionPart{SessionPart::NoFilter{minutes}}; }
SessionPart saved(std::string id, std::uint32_t minutes) {
  return SessionPart{SessionPart::SavedFilter{std::move(id), minutes}};
}

// Parts run back to back from the start in their listed order. Times before the start pick the
// first part, and times at or past the sum of durations pick the last; with no parts the result is
// NoFilter of zero minutes. For ten then twenty minutes, 9:59.999 is still part one and exactly
// 10:00 is part two.
TEST(StudySessionData, GetPart) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const StudySessionData::Time start{seconds(1'700'000'000)};
  struct Case {
    const char* name;
    std::vector<SessionPart> parts;
    std::chrono::system_clock::duration offset;
    SessionPart expected;
  };
  const std::vector<SessionPart> ten_twenty = {saved("one", 10), saved("two", 20)};
  const std::vector<SessionPart> zero_then_five = {saved("zero", 0), saved("five", 5)};
  const std::vector<SessionPart> only_zero = {saved("zero", 0)};
  // A zero-minute first part is skipped at the start itself and anywhere in the 60 seconds before
  // it, even 59.9 s early; only 60 s or more before the start selects it. As the only part it is
  // chosen at each time tried. A first part of 4294967295 minutes, the largest 32-bit unsigned
  // value, still covers the time ten minutes in.
  const std::vector<Case> cases = {
      {"no parts", {}, seconds(0), no_filter(0)},
      {"no parts, later", {}, minutes(100), no_filter(0)},
      {"before the start", ten_twenty, -minutes(5), ten_twenty[0]},
      {"at the start", ten_twenty, seconds(0), ten_twenty[0]},
      {"just before ten minutes", ten_twenty, minutes(10) - std::chrono::milliseconds(1),
       ten_twenty[0]},
      {"at ten minutes", ten_twenty, minutes(10), ten_twenty[1]},
      {"at thirty minutes", ten_twenty, minutes(30), ten_twenty[1]},
      {"long after the end", ten_twenty, minutes(100'000), ten_twenty[1]},
      {"zero-minute first part at the start", zero_then_five, seconds(0), zero_then_five[1]},
      {"zero-minute first part at S-59 s", zero_then_five, -seconds(59), zero_then_five[1]},
      {"zero-minute first part at S-59.9 s", zero_then_five, -std::chrono::milliseconds(59'900),
       zero_then_five[1]},
      {"zero-minute first part at S-60 s", zero_then_five, -seconds(60), zero_then_five[0]},
      {"zero-minute first part at S-1 h", zero_then_five, -minutes(60), zero_then_five[0]},
      {"only part of zero minutes", only_zero, seconds(0), only_zero[0]},
      {"only part of zero minutes, later", only_zero, minutes(30), only_zero[0]},
      {"only part of zero minutes, earlier", only_zero, -minutes(30), only_zero[0]},
      {"a part of the longest duration",
       {saved("a", 4'294'967'295U), saved("b", 2)},
       minutes(10),
       saved("a", 4'294'967'295U)},
  };
  for (const auto& c : cases) {
    // Each case gets a session with id "s", an empty description and the case's parts, all
    // anchored at the same start.
    const StudySessionData data{StudySession{"s", "", c.parts}, start};
    EXPECT_EQ(data.get_part(start + c.offset), c.expected) << c.name;
  }
}

// ---- Reading ----

std::optional<SavedFilter> saved_filter(const std::string& text) {
  // Drops the error so the result compares directly with an expected optional.
  auto r = parse_saved_filter(text);
  if (!r) return std::nullopt;
  return *r;
}

// Unit filters accept an object with named fields or an array of fields in order, and field-less
// variants as a bare string or an object holding null. Rejected: a bare string for a variant with
// fields, unknown or wrongly cased names, two variant members in one object, fields given to a
// field-less variant, a missing field, a negative depth, a number as an identifier, and an op
// carrying fields. Depth 18446744073709551615 is the largest 64-bit unsigned value and must still
// read exactly.
TEST(SavedFilterReading, UnitFilterVariants) {
  auto ids = [](std::vector<const char*> v) {
    std::vector<InternedString> out;
    for (const char* s : v) out.emplace_back(s);
    return out;
  };
  struct Case {
    const char* name;
    std::string filter_json;
    std::optional<UnitFilter> expected;
  };
  const std::vector<Case> cases = {
      {"courses", R"({"CourseFilter":{"course_ids":["a","b"]}})",
       UnitFilter{UnitFilter::CourseFilter{ids({"a", "b"})}}},
      {"lessons as array form", R"({"LessonFilter":[["a::l"]]})",
       UnitFilter{UnitFilter::LessonFilter{ids({"a::l"})}}},
      {"review list", R"("ReviewListFilter")", UnitFilter{UnitFilter::ReviewListFilter{}}},
      {"review list as object", R"({"ReviewListFilter":null})",
       UnitFilter{UnitFilter::ReviewListFilter{}}},
      {"dependents", R"({"Dependents":{"unit_ids":[]}})", UnitFilter{UnitFilter::Dependents{}}},
      {"dependencies", R"({"Dependencies":{"depth":18446744073709551615,"unit_ids":["x"]}})",
       UnitFilter{UnitFilter::Dependencies{ids({"x"}), 18446744073709551615ULL}}},
      {"metadata",
       R"({"MetadataFilter":{"filter":{"CombinedFilter":{"op":"Any","filters":[
            {"CourseFilter":{"key":"k","value":"v","filter_type":"Include"}},
            {"LessonFilter":{"key":"k2","value":"v2","filter_type":{"Exclude":null}}}]}}}})",
       UnitFilter{UnitFilter::MetadataFilter{
           any({course("k", "v"), lesson("k2", "v2", FilterType::Exclude)})}}},
      {"bare variant with fields", R"("CourseFilter")", std::nullopt},
      {"unknown variant", R"({"Courses":{"course_ids":[]}})", std::nullopt},
      {"variant names are case-sensitive", R"("reviewListFilter")", std::nullopt},
      {"variant object with two members",
       R"({"CourseFilter":{"course_ids":[]},"LessonFilter":{"lesson_ids":[]}})", std::nullopt},
      {"review list with fields", R"({"ReviewListFilter":{}})", std::nullopt},
      {"missing required field", R"({"Dependencies":{"unit_ids":[]}})", std::nullopt},
      {"negative depth", R"({"Dependencies":{"unit_ids":[],"depth":-1}})", std::nullopt},
      {"identifier not a string", R"({"CourseFilter":{"course_ids":[1]}})", std::nullopt},
      {"filter op as object with fields",
       R"({"MetadataFilter":{"filter":{"CombinedFilter":{"op":{"All":{}},"filters":[]}}}})",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // Each fragment becomes the filter member of an otherwise valid record, so only the fragment
    // decides the outcome.
    const std::string text = R"({"id":"f","description":"d","filter":)" + c.filter_json + "}";
    auto r = saved_filter(text);
    ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.name;
    if (r) {
      EXPECT_EQ(r->filter, *c.expected) << c.name;
    }
  }
}

// A record reads from an object or from a positional array of id, description and filter. Unknown
// members are skipped whatever they hold, while a missing required member, a repeated member or a
// null where text is needed is rejected.
TEST(SavedFilterReading, RecordRules) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"complete", R"({"id":"f","description":"d","filter":"ReviewListFilter"})", true},
      {"array form", R"(["f","d","ReviewListFilter"])", true},
      {"unknown member skipped",
       R"({"id":"f","note":[1,{"x":null}],"description":"d","filter":"ReviewListFilter"})", true},
      {"description missing", R"({"id":"f","filter":"ReviewListFilter"})", false},
      {"id twice", R"({"id":"f","id":"g","description":"d","filter":"ReviewListFilter"})", false},
      {"description null", R"({"id":"f","description":null,"filter":"ReviewListFilter"})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(saved_filter(c.text).has_value(), c.ok) << c.name;
}

// A session needs only an id; description defaults to empty and parts to none. Parts accept the
// variant forms, and durations must be plain integers from 0 through 4294967295, so fractions,
// negatives, exponents and 4294967296 are refused.
TEST(StudySessionReading, Records) {
  auto only_id = parse_study_session(R"({"id":"s"})");
  ASSERT_TRUE(only_id);
  EXPECT_EQ(*only_id, (StudySession{"s", "", {}}));

  auto full = parse_study_session(R"({"description":"morning","id":"s","parts":[
      {"UnitFilter":{"filter":"ReviewListFilter","duration":10}},
      {"SavedFilter":{"filter_id":"f","duration":4294967295}},
      {"NoFilter":{"duration":0}},
      {"NoFilter":[5]}]})");
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(*full, (StudySession{"s",
                                 "morning",
                                 {SessionPart{SessionPart::UnitFilter{
                                      UnitFilter{UnitFilter::ReviewListFilter{}}, 10}},
                                  saved("f", 4294967295U), no_filter(0), no_filter(5)}}));

  struct Case {
    const char* name;
    std::string part;
  };
  const std::vector<Case> bad_parts = {
      {"fraction", R"({"NoFilter":{"duration":1.5}})"},
      {"negative", R"({"NoFilter":{"duration":-1}})"},
      {"past 32 bits", R"({"NoFilter":{"duration":4294967296}})"},
      {"exponent", R"({"NoFilter":{"duration":1e1}})"},
      {"duration missing", R"({"NoFilter":{}})"},
      {"bare variant with fields", R"("NoFilter")"},
      {"null fields", R"({"NoFilter":null})"},
      {"saved filter without id", R"({"SavedFilter":{"duration":3}})"},
  };
  for (const auto& c : bad_parts) {
    EXPECT_FALSE(parse_study_session(R"({"id":"s","parts":[)" + c.part + "]}")) << c.name;
  }
  // A missing id is rejected, and a parts member given as null is not treated as absent.
  EXPECT_FALSE(parse_study_session(R"({"description":"d"})"));
  EXPECT_FALSE(parse_study_session(R"({"id":"s","parts":null})"));
}

// Reading from a stream allows trailing whitespace after the value but rejects any other trailing
// text.
TEST(StudySessionReading, FromAStream) {
  std::istringstream good(R"({"id":"s","parts":[{"NoFilter":{"duration":3}}]}  )");
  auto r = parse_study_session(good);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->parts, std::vector<SessionPart>{no_filter(3)});
  std::istringstream trailing(R"({"id":"s"} x)");
  EXPECT_FALSE(parse_study_session(trailing));
}

// Whatever follows a NUL byte must not slip past the reader, from a text or from a stream.
TEST(StudySessionReading, ANulAfterTheValueIsAnError) {
  // The prefix before the NUL is a valid session, so a reader that stopped at the NUL would accept
  // it; the text after it opens an object that never closes.
  const std::string session = std::string(R"({"id":"s","parts":[]})") + '\0' + "{\"x\": junk";
  EXPECT_FALSE(parse_study_session(session));
  std::istringstream session_stream(session);
  EXPECT_FALSE(parse_study_session(session_stream));

  const std::string filter =
      std::string(R"({"id":"f","description":"d","filter":"ReviewListFilter"})") + '\0' + "junk";
  // The part before the NUL parses on its own, so the later rejection comes only from the bytes
  // after it.
  const std::string clean = filter.substr(0, filter.find('\0'));
  ASSERT_TRUE(parse_saved_filter(clean)) << parse_saved_filter(clean).error().display();
  EXPECT_FALSE(parse_saved_filter(filter));
  std::istringstream filter_stream(filter);
  EXPECT_FALSE(parse_saved_filter(filter_stream));
}

// Builds a saved filter whose combined filters nest `levels` times around an innermost
// `filters` array holding `innermost`. Returns the text and its deepest level.
std::pair<std::string, int> nested_saved_filter(int levels, const std::string& innermost) {
  // The prefix reaches depth three: the record object, the filter object and the MetadataFilter
  // fields. Each level then adds the CombinedFilter object, its fields and the filters array.
  std::string open = R"({"id":"f","description":"d","filter":{"MetadataFilter":{"filter":)";
  std::string close = "}}}";
  for (int i = 0; i < levels; ++i) {
    open += R"({"CombinedFilter":{"op":"All","filters":[)";
    close = "]}}" + close;
  }
  const std::string text = open + innermost + close;
  // Depth is measured by counting brackets; the generated text has none inside quoted strings, so
  // the count is exact.
  int depth = 0;
  int deepest = 0;
  for (char ch : text) {
    if (ch == '{' || ch == '[') deepest = std::max(deepest, ++depth);
    if (ch == '}' || ch == ']') --depth;
  }
  return {text, deepest};
}

// Depths traced: 3 + 41·3 = 126 with an empty innermost array. The leaf adds its variant object
// and its fields, so 40 levels with a leaf reach 125 and 41 reach 128. The reader accepts 125 and
// 126 and rejects 128.
TEST(SavedFilterReading, NestingLimit) {
  const std::string leaf = R"({"CourseFilter":{"key":"k","value":"v","filter_type":"Include"}})";
  // Each level of combined filters adds three levels: variant object, fields, array.
  auto [shallow, shallow_depth] = nested_saved_filter(41, "");
  ASSERT_EQ(shallow_depth, 126);
  auto shallow_read = parse_saved_filter(shallow);
  ASSERT_TRUE(shallow_read) << shallow_read.error().display();

  auto [at_limit, limit_depth] = nested_saved_filter(40, leaf);
  ASSERT_EQ(limit_depth, 125);
  EXPECT_TRUE(parse_saved_filter(at_limit));

  auto [deep, deep_depth] = nested_saved_filter(41, leaf);
  ASSERT_EQ(deep_depth, 128);
  EXPECT_FALSE(parse_saved_filter(deep));

  // The same depth inside a member that is skipped is no error.
  const std::string skipped = R"({"id":"f","description":"d","filter":"ReviewListFilter","x":)" +
                              std::string(200, '[') + std::string(200, ']') + "}";
  // Two hundred nested arrays in an unknown member pass, because the depth limit is not applied to
  // the content of a skipped member.
  EXPECT_TRUE(parse_saved_filter(skipped));
}

// Errors name where they arose as member names joined by dots, with array indexes in brackets,
// followed by the message. Here the first filters entry is a string that names no known variant.
TEST(SavedFilterReading, ErrorsNameTheirPath) {
  auto r = parse_saved_filter(R"({"id":"f","description":"d","filter":{"MetadataFilter":
      {"filter":{"CombinedFilter":{"op":"All","filters":["x"]}}}}})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "filter.MetadataFilter.filter.CombinedFilter.filters[0]: unknown variant \"x\"");
}

}  // namespace
