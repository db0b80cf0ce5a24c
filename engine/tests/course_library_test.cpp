/*
 * Tests LocalCourseLibrary built from a SerializedCourseLibrary, which holds a unit graph plus
 * course, lesson and exercise manifest maps. The fixture makes the graph and the manifests
 * disagree on purpose: course `ghost` exists only in the graph, lesson `a::10` has no exercises,
 * and exercise `b::x::bare` has a manifest but no graph entry. Each test shows which source a
 * query reads from. The tests cover manifest lookups, identifier lists and their order, prefix
 * matching, full-text search with its result cap, transcription links, and sharing of the graph
 * handle.
 */
#include "vantu/course_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vantu::course_library {
namespace {

using data::UnitType;
using I = InternedString;

// Builds interned ids in the given order, for comparing with ordered results.
std::vector<I> ids(std::initializer_list<const char*> texts) {
  std::vector<I> out;
  for (const char* t : texts) out.emplace_back(t);
  return out;
}

// Fills only the fields the tests read. Description and metadata default to empty.
data::CourseManifest course(const char* id, std::string name,
                            std::optional<std::string> description = std::nullopt,
                            std::optional<data::Metadata> metadata = std::nullopt) {
  data::CourseManifest m;
  m.id = I(id);
  m.name = std::move(name);
  m.description = std::move(description);
  m.metadata = std::move(metadata);
  return m;
}

data::LessonManifest lesson(const char* id, const char* course_id, std::string name,
                            std::optional<std::string> description = std::nullopt,
                            std::optional<data::Metadata> metadata = std::nullopt) {
  data::LessonManifest m;
  m.id = I(id);
  m.course_id = I(course_id);
  m.name = std::move(name);
  m.description = std::move(description);
  m.metadata = std::move(metadata);
  return m;
}

// The name embeds the id, and the default literacy asset carries no transcription link.
data::ExerciseManifest exercise(const char* id, const char* lesson_id, const char* course_id,
                                data::ExerciseAsset asset = data::LiteracyAsset{}) {
  data::ExerciseManifest m;
  m.id = I(id);
  m.lesson_id = I(lesson_id);
  m.course_id = I(course_id);
  m.name = std::string("exercise ") + id;
  m.exercise_asset = std::move(asset);
  return m;
}

// Two courses with manifests (a, b), one course only in the graph (ghost).
SerializedCourseLibrary fixture() {
  SerializedCourseLibrary lib;
  auto& g = lib.graph;
  EXPECT_TRUE(g.add_course(I("a")).has_value());
  EXPECT_TRUE(g.add_course(I("b")).has_value());
  // Added out of order so the listing tests show that results are sorted as text, with `a::10`
  // before `a::2`.
  for (const char* l : {"a::2", "a::10", "a::1"})
    EXPECT_TRUE(g.add_lesson(I(l), I("a")).has_value());
  EXPECT_TRUE(g.add_lesson(I("b::x"), I("b")).has_value());
  // The graph accepts a lesson under `ghost` although `ghost` was never added as a course and gets
  // no manifest.
  EXPECT_TRUE(g.add_lesson(I("ghost::l"), I("ghost")).has_value());
  for (const char* e : {"a::1::reading", "a::1::dictation"}) {
    EXPECT_TRUE(g.add_exercise(I(e), I("a::1")).has_value());
  }
  EXPECT_TRUE(g.add_exercise(I("a::2::reading"), I("a::2")).has_value());
  EXPECT_TRUE(g.add_exercise(I("b::x::reading"), I("b::x")).has_value());

  lib.courses.emplace(I("a"),
                      course("a", "Letter sounds", "First sounds of the alphabet",
                             data::Metadata{{"track", {"symbols"}}, {"level", {"1", "2"}}}));
  lib.courses.emplace(I("b"), course("b", "Words"));
  lib.lessons.emplace(I("a::1"), lesson("a::1", "a", "s a t p", "blending practice"));
  lib.lessons.emplace(
      I("a::2"), lesson("a::2", "a", "i n m d", std::nullopt, data::Metadata{{"phase", {"two"}}}));
  lib.lessons.emplace(I("a::10"), lesson("a::10", "a", "ten"));
  lib.lessons.emplace(I("b::x"), lesson("b::x", "b", "cvc words"));
  lib.exercises.emplace(I("a::1::reading"), exercise("a::1::reading", "a::1", "a"));
  lib.exercises.emplace(I("a::1::dictation"), exercise("a::1::dictation", "a::1", "a"));
  lib.exercises.emplace(I("a::2::reading"), exercise("a::2::reading", "a::2", "a"));
  data::TranscriptionLinkAsset with_link{
      "listen", data::course_generator::transcription::TranscriptionLink{"https://example.org/a"}};
  lib.exercises.emplace(I("b::x::reading"), exercise("b::x::reading", "b::x", "b", with_link));
  // Only in the manifests, never in the graph, with a transcription asset whose link is empty.
  lib.exercises.emplace(I("b::x::bare"),
                        exercise("b::x::bare", "b::x", "b", data::TranscriptionLinkAsset{"t", {}}));
  return lib;
}

LocalCourseLibrary make() {
  // Default user preferences; the fixture is expected to load.
  auto lib = LocalCourseLibrary::new_from_serialized(fixture(), data::UserPreferences{});
  EXPECT_TRUE(lib.has_value());
  return std::move(*lib);
}

TEST(CourseLibrary, ManifestsAreCopies) {
  LocalCourseLibrary lib = make();
  auto a = lib.get_course_manifest(I("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->name, "Letter sounds");
  // Lookups return copies, so editing one leaves the stored manifest as it was.
  a->name = "changed";
  EXPECT_EQ(lib.get_course_manifest(I("a"))->name, "Letter sounds");
  EXPECT_EQ(lib.get_lesson_manifest(I("a::1"))->course_id, I("a"));
  EXPECT_EQ(lib.get_exercise_manifest(I("a::1::reading"))->lesson_id, I("a::1"));
  // A lookup is per kind: `ghost` has no course manifest, and a course id finds no lesson.
  EXPECT_FALSE(lib.get_course_manifest(I("ghost")));
  EXPECT_FALSE(lib.get_lesson_manifest(I("a")));
  EXPECT_FALSE(lib.get_exercise_manifest(I("nope")));
}

TEST(CourseLibrary, IdentifierLists) {
  LocalCourseLibrary lib = make();
  // Course ids come from manifests only.
  EXPECT_EQ(lib.get_course_ids(), ids({"a", "b"}));  // ghost has no manifest
  EXPECT_EQ(lib.get_lesson_ids(I("a")), ids({"a::1", "a::10", "a::2"}));
  // Lesson ids come from the graph, so `ghost` still lists its lesson.
  EXPECT_EQ(lib.get_lesson_ids(I("ghost")), ids({"ghost::l"}));
  EXPECT_FALSE(lib.get_lesson_ids(I("a::1")));
  EXPECT_FALSE(lib.get_lesson_ids(I("unknown")));
  EXPECT_EQ(lib.get_exercise_ids(I("a::1")), ids({"a::1::dictation", "a::1::reading"}));
  // A lesson without exercises gives an empty optional, not an empty list.
  EXPECT_FALSE(lib.get_exercise_ids(I("a::10")));  // no exercises recorded

  // `b::x::bare` is listed although the graph lacks it. A course, lesson or exercise id narrows
  // the list, and unknown ids give an empty list.
  EXPECT_EQ(
      lib.get_all_exercise_ids(std::nullopt),
      ids({"a::1::dictation", "a::1::reading", "a::2::reading", "b::x::bare", "b::x::reading"}));
  EXPECT_EQ(lib.get_all_exercise_ids(I("a")),
            ids({"a::1::dictation", "a::1::reading", "a::2::reading"}));
  EXPECT_EQ(lib.get_all_exercise_ids(I("a::1")), ids({"a::1::dictation", "a::1::reading"}));
  EXPECT_EQ(lib.get_all_exercise_ids(I("a::2::reading")), ids({"a::2::reading"}));
  EXPECT_EQ(lib.get_all_exercise_ids(I("unknown")), ids({}));
  EXPECT_EQ(lib.get_all_exercise_ids(I("a::10")), ids({}));
}

TEST(CourseLibrary, MatchingPrefix) {
  LocalCourseLibrary lib = make();
  struct Case {
    std::string prefix;
    std::optional<UnitType> type;
    std::vector<I> expected;
  };
  // Matching is a plain text prefix, so lesson prefix `a::1` also takes `a::10`. The empty prefix
  // returns every unit with a manifest, leaving out `ghost` and `ghost::l`.
  const Case cases[] = {
      {"a::1", UnitType::Lesson, ids({"a::1", "a::10"})},
      {"a::1", UnitType::Exercise, ids({"a::1::dictation", "a::1::reading"})},
      {"a", UnitType::Course, ids({"a"})},
      {"A", std::nullopt, ids({})},  // case-sensitive
      {"b", std::nullopt, ids({"b", "b::x", "b::x::bare", "b::x::reading"})},
      {"", std::nullopt,
       ids({"a", "b", "a::1", "a::10", "a::2", "b::x", "a::1::dictation", "a::1::reading",
            "a::2::reading", "b::x::bare", "b::x::reading"})},
  };
  for (const Case& c : cases) {
    // Compared as sets, so order is not checked.
    UstrSet got = lib.get_matching_prefix(c.prefix, c.type);
    EXPECT_EQ(got, UstrSet(c.expected.begin(), c.expected.end())) << c.prefix;
  }
}

// Sorts the hits before comparing, and prints the error's display text if the search fails.
std::vector<I> sorted_search(const LocalCourseLibrary& lib, const std::string& q) {
  auto r = lib.search(q);
  EXPECT_TRUE(r.has_value()) << q << ": " << (r ? "" : r.error().display());
  if (!r) return {};
  std::vector<I> v = *r;
  sort_ids(v);
  return v;
}

TEST(CourseLibrary, SearchesEveryField) {
  LocalCourseLibrary lib = make();
  // Search looks at descriptions, metadata keys and values, names and identifier words, ignoring
  // case.
  EXPECT_EQ(sorted_search(lib, "blending"), ids({"a::1"}));  // description
  EXPECT_EQ(sorted_search(lib, "phase"), ids({"a::2"}));     // metadata key
  EXPECT_EQ(sorted_search(lib, "two"), ids({"a::2"}));       // metadata value
  EXPECT_EQ(sorted_search(lib, "symbols"), ids({"a"}));
  EXPECT_EQ(sorted_search(lib, "cvc"), ids({"b::x"}));                   // name
  EXPECT_EQ(sorted_search(lib, "dictation"), ids({"a::1::dictation"}));  // identifier word
  EXPECT_EQ(sorted_search(lib, "SOUNDS"), ids({"a"}));                   // lower-cased
  EXPECT_EQ(sorted_search(lib, "zebra"), ids({}));
}

TEST(CourseLibrary, SearchFailureNamesTheQuery) {
  LocalCourseLibrary lib = make();
  // An unbalanced quote makes the query fail to parse. The error keeps the query, shows it in its
  // message and carries a source error.
  auto r = lib.search("\"unbalanced");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().query(), "\"unbalanced");
  EXPECT_NE(r.error().display().find("\"unbalanced"), std::string::npos);
  EXPECT_NE(r.error().source(), nullptr);
}

TEST(CourseLibrary, SearchReturnsAtMostFifty) {
  SerializedCourseLibrary s;
  // 120 courses all match `common`, yet the result is capped at 50.
  for (int i = 0; i < 120; ++i) {
    std::string id = "c" + std::to_string(i);
    s.courses.emplace(I(id), course(id.c_str(), "common word"));
  }
  auto lib = LocalCourseLibrary::new_from_serialized(std::move(s), data::UserPreferences{});
  ASSERT_TRUE(lib.has_value());
  auto r = lib->search("common");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 50u);
}

TEST(CourseLibrary, TranscriptionLinks) {
  LocalCourseLibrary lib = make();
  // The link comes from the exercise's TranscriptionLinkAsset.
  auto link = lib.get_transcription_link(I("b::x::reading"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->url, "https://example.org/a");
  EXPECT_FALSE(lib.get_transcription_link(I("b::x::bare")));     // asset without link
  EXPECT_FALSE(lib.get_transcription_link(I("a::1::reading")));  // literacy asset
  EXPECT_FALSE(lib.get_transcription_link(I("unknown")));
}

TEST(CourseLibrary, SharesOneGraphHandle) {
  LocalCourseLibrary lib = make();
  // Each call hands out a handle to the same graph, and `read()` gives query access to it.
  Shared<graph::UnitGraph> g = lib.unit_graph();
  EXPECT_TRUE(g.same_as(lib.unit_graph()));
  EXPECT_EQ(g.read()->get_unit_type(I("a::1")), UnitType::Lesson);
}

}  // namespace
}  // namespace vantu::course_library
