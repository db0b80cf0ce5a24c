// The embedded course library: its stored form and the library it decodes into.
#include "ludora/embedded_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "ludora/scramble_table.hpp"
#include "ludora/unit_id.hpp"
#include "vantu/serialized_library.hpp"

namespace {

// Decodes the embedded library once and returns the same instance to every later caller. On a
// decode failure the EXPECTs record it and an empty library is returned, so
// `DecodesIntoAConsistentGraph` then stops at its empty-courses check instead of crashing.
const vantu::SerializedCourseLibrary& library() {
  static const auto lib = [] {
    auto bytes = ludora::context::embedded_library_bytes();
    auto r = vantu::decode_library_from_slice(bytes);
    EXPECT_TRUE(r) << (r ? "" : r.error().display());
    // The second element of the decode result is the count of bytes consumed, so the decoder must
    // use the whole blob with nothing left over.
    EXPECT_EQ(r ? r->second : 0, bytes.size());
    return r ? std::move(r->first) : vantu::SerializedCourseLibrary{};
  }();
  return lib;
}

}  // namespace

// Checks three things about `descramble`. Applying it twice at the same offset restores the input,
// it changes every non-empty range, and shifting the offset by 64 gives the same output. Sizes 63,
// 64 and 65 straddle the 64-byte period.
TEST(EmbeddedLibrary, DescramblingTwiceGivesTheStoredBytes) {
  std::vector<std::uint8_t> stored(200);
  // Fills the bytes with 7, 8, …, 206, so no byte wraps past 255 and no two neighbours are equal.
  std::iota(stored.begin(), stored.end(), std::uint8_t{7});
  for (std::size_t size : {0u, 1u, 63u, 64u, 65u, 200u}) {
    for (std::size_t offset : {0u, 1u, 63u, 64u, 1000u}) {
      SCOPED_TRACE(testing::Message() << "size " << size << ", offset " << offset);
      std::span<const std::uint8_t> range(stored.data(), size);
      const auto once = ludora::context::descramble(range, offset);
      ASSERT_EQ(once.size(), size);
      if (size > 0) {
        // Skipped for size 0, because `std::equal` over an empty range is always true.
        EXPECT_FALSE(std::equal(once.begin(), once.end(), range.begin()));
      }
      EXPECT_EQ(ludora::context::descramble(once, offset),
                std::vector<std::uint8_t>(range.begin(), range.end()));
      // The table repeats every 64 bytes, so offsets 64 apart unscramble alike.
      EXPECT_EQ(ludora::context::descramble(range, offset + 64), once);
    }
  }
}

// `embedded_library()` yields the stored, scrambled form. `embedded_library_bytes()` yields the
// same number of bytes, descrambled from offset 0. The size check requires more than 1000 bytes.
TEST(EmbeddedLibrary, IsStoredScrambledAndCopiedOutFresh) {
  const auto stored = ludora::context::embedded_library();
  const auto a = ludora::context::embedded_library_bytes();
  ASSERT_EQ(a.size(), stored.size());
  EXPECT_GT(a.size(), 1000u);
  EXPECT_FALSE(std::equal(a.begin(), a.end(), stored.begin()));
  // Because descrambling is its own inverse, descrambling the returned bytes at offset 0 must give
  // back the stored form.
  EXPECT_EQ(ludora::context::descramble(a, 0),
            std::vector<std::uint8_t>(stored.begin(), stored.end()));
  // A second call must return equal bytes.
  EXPECT_EQ(ludora::context::embedded_library_bytes(), a);
}

// Cross-checks the course, lesson and exercise maps against the unit graph in both directions. The
// graph must also be free of cycles.
TEST(EmbeddedLibrary, DecodesIntoAConsistentGraph) {
  const auto& lib = library();
  ASSERT_FALSE(lib.courses.empty());
  auto checked = lib.graph.check_cycles();
  EXPECT_TRUE(checked) << (checked ? "" : checked.error().display());

  for (const auto& [id, course] : lib.courses) {
    EXPECT_EQ(course.id, id);
    EXPECT_EQ(lib.graph.get_unit_type(id), vantu::data::UnitType::Course) << id.str();
    EXPECT_TRUE(lib.graph.get_starting_lessons(id).has_value()) << id.str();
    EXPECT_TRUE(course.instructions.has_value()) << id.str();
  }
  for (const auto& [id, lesson] : lib.lessons) {
    EXPECT_EQ(lib.graph.get_lesson_course(id), lesson.course_id) << id.str();
    EXPECT_TRUE(lib.courses.contains(lesson.course_id)) << id.str();
    // Lesson ids nest under their course id with a `::` separator. For example, course `a::b` owns
    // lessons `a::b::…`.
    EXPECT_TRUE(id.str().starts_with(std::string(lesson.course_id.str()) + "::")) << id.str();
  }
  for (const auto& [id, exercise] : lib.exercises) {
    EXPECT_EQ(lib.graph.get_exercise_lesson(id), exercise.lesson_id) << id.str();
    // Every exercise must hold the `LiteracyAsset` alternative, with at least one example.
    const auto* asset = std::get_if<vantu::data::LiteracyAsset>(&exercise.exercise_asset);
    ASSERT_NE(asset, nullptr) << id.str();
    EXPECT_FALSE(asset->examples.empty()) << id.str();
  }
  // Every dependency names a unit of the library.
  for (const auto& [unit, deps] : lib.graph.dependency_graph) {
    for (const auto& d : deps)
      EXPECT_TRUE(lib.graph.get_unit_type(d).has_value()) << unit.str() << " -> " << d.str();
  }
}

TEST(EmbeddedLibrary, CourseIdentifiersHaveTheFormsTheDisplayExpects) {
  std::map<std::string, int> per_track;
  for (const auto& [id, _] : library().courses) {
    const auto text = id.str();
    // The welcome-letter course is exempt from the track checks. It is counted under its own key
    // and must occur exactly once.
    if (text.starts_with("ludora::en::welcome_letter")) {
      ++per_track["welcome_letter"];
      continue;
    }
    const auto unit = ludora::unit_id::parse(text);
    // At least four parts are needed, so that the root, language, track and level fields are all
    // present.
    ASSERT_GE(unit.parts, 4u) << text;
    EXPECT_EQ(unit.root, "ludora");
    EXPECT_EQ(unit.language, "en");
    const std::string track(unit.track);
    ++per_track[track];
    ASSERT_TRUE(unit.level) << text;
    EXPECT_TRUE(ludora::unit_id::is_canonical_level(*unit.level)) << text;
    // `texts` ids carry a fifth part, a text name of lowercase ASCII letters and underscores.
    // Every other allowed track has exactly four parts.
    if (track == "texts") {
      ASSERT_EQ(unit.parts, 5u) << text;
      EXPECT_TRUE(std::all_of(unit.text_name.begin(), unit.text_name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || c == '_';
      })) << text;
    } else {
      EXPECT_TRUE(track == "symbols" || track == "words" || track == "sentences" ||
                  track == "writing")
          << text;
      ASSERT_EQ(unit.parts, 4u) << text;
    }
  }
  // `operator[]` on the map inserts a zero count for a track that never appeared, so an absent
  // track fails these bounds rather than throwing.
  EXPECT_EQ(per_track["welcome_letter"], 1);
  EXPECT_GE(per_track["words"], 20);
  EXPECT_GE(per_track["sentences"], 10);
  EXPECT_GT(per_track["symbols"], 0);
  EXPECT_GT(per_track["texts"], 0);
  EXPECT_GT(per_track["writing"], 0);
}
