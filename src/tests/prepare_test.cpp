// Preparing an exercise: how many examples, which, and in what order.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ludora/context.hpp"
#include "ludora/utils.hpp"

namespace {

using ludora::context::AppContext;
using ludora::context::ContextSeams;
using ludora::context::example_count;
using vantu::InternedString;
using vantu::data::ExerciseManifest;
using vantu::data::LiteracyAsset;
using LessonType = vantu::data::course_generator::literacy::LiteracyLessonType;

// Builds n Markdown entries such as "first *0*", "first *1*"; each renders as "<p>first
// <em>0</em></p>\n", so a shown item tells which list and which index it came from, and distinct
// indices keep every entry distinct.
std::vector<std::string> entries(const std::string& tag, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(tag + " *" + std::to_string(i) + "*");
  return out;
}

// Every id is derived from course, so example_count sees the course id; first and second give the
// lengths of examples and second_examples.
ExerciseManifest literacy(const std::string& course, std::size_t first, std::size_t second,
                          LessonType type = LessonType::Reading) {
  ExerciseManifest m;
  m.id = InternedString(course + "::lesson::ex");
  m.lesson_id = InternedString(course + "::lesson");
  m.course_id = InternedString(course);
  m.exercise_asset = LiteracyAsset{type, entries("first", first), entries("second", second)};
  return m;
}

// The generator sits behind a shared_ptr so every copy of the draw lambda advances one seeded
// stream; a fixed seed makes each run repeat the same draws.
AppContext seeded(std::uint64_t seed) {
  auto generator = std::make_shared<std::mt19937_64>(seed);
  return AppContext::create(ContextSeams{.draw = [generator](std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(*generator);
  }});
}

// From the table, word courses take 5 below 60, then n / 10 capped at 10 (69 gives 6, 70 gives 7,
// 1000 gives 10); other courses take 5 for every n, even 0, so the count is not clamped to the
// list length here.
TEST(ExampleCount, WordCoursesWithLongListsTakeMore) {
  const InternedString words("ludora::en::words::4"), other("ludora::en::sentences::4");
  const std::vector<std::pair<std::size_t, std::size_t>> words_cases = {
      {0, 5},  {3, 5},  {59, 5}, {60, 6}, {69, 6},   {70, 7},
      {79, 7}, {80, 8}, {90, 9}, {99, 9}, {100, 10}, {1000, 10}};
  for (auto [n, k] : words_cases) {
    EXPECT_EQ(example_count(words, n), k) << n;
    EXPECT_EQ(example_count(other, n), 5U) << n;
  }
  // A plain substring test, anywhere in the identifier.
  EXPECT_EQ(example_count(InternedString("x::texts::words::1"), 100), 10U);
  // The identifier contains the letters "words" but the test still expects 5, so the match needs
  // more than those bare letters.
  EXPECT_EQ(example_count(InternedString("ludora::en::wordsmith::1"), 100), 5U);
}

// Each list is sampled on its own, taking min(count, length): words::5 with 250 and 59 gives 10 +
// 5 = 15; the sentence course with 3 and 40 gives 3 + 5 = 8; 100 and 100 on a symbol course gives
// 5 + 5 = 10.
TEST(PrepareExercise, SampleSizes) {
  struct Case {
    std::string course;
    std::size_t first, second, items;
  };
  const std::vector<Case> cases = {
      {"ludora::en::sentences::2", 3, 40, 8},  {"ludora::en::words::5", 250, 59, 15},
      {"ludora::en::words::5", 60, 0, 6},      {"ludora::en::words::5", 59, 0, 5},
      {"ludora::en::symbols::1", 0, 0, 0},     {"ludora::en::symbols::1", 1, 0, 1},
      {"ludora::en::symbols::1", 100, 100, 10}};
  // One context serves every case, since the sizes checked do not depend on which entries are
  // drawn.
  const AppContext context = seeded(1);
  for (const Case& c : cases) {
    auto shown = context.prepare_exercise(literacy(c.course, c.first, c.second));
    EXPECT_EQ(shown.items.size(), c.items) << c.course << " " << c.first << "+" << c.second;
  }
}

TEST(PrepareExercise, ItemsAreDistinctRenderedHiddenAndUnmarked) {
  const AppContext context = seeded(2);
  // 80 entries give 8 from the first list and 7 entries give 5 from the second, hence the 8 + 5
  // expected below.
  const ExerciseManifest m = literacy("ludora::en::words::5", 80, 7, LessonType::Dictation);
  const auto& asset = std::get<LiteracyAsset>(m.exercise_asset);
  std::set<std::string> first, second;
  // Both sets hold rendered HTML so they compare with item.html; the "first" and "second" prefixes
  // keep the sets disjoint, so membership counts show each item's source list.
  for (const auto& e : asset.examples) first.insert(ludora::utils::markdown_to_html(e));
  for (const auto& e : asset.second_examples) second.insert(ludora::utils::markdown_to_html(e));

  auto shown = context.prepare_exercise(m);
  EXPECT_EQ(shown.exercise_id, m.id);
  EXPECT_EQ(shown.lesson_id, m.lesson_id);
  EXPECT_EQ(shown.course_id, m.course_id);
  EXPECT_EQ(shown.lesson_type, LessonType::Dictation);
  ASSERT_EQ(shown.items.size(), 8U + 5U);
  std::set<std::string> seen;
  std::size_t from_first = 0, from_second = 0;
  for (const auto& item : shown.items) {
    EXPECT_FALSE(item.correct);
    EXPECT_TRUE(item.hidden);
    // insert's second member is false on a repeat, which would reveal an entry drawn twice.
    EXPECT_TRUE(seen.insert(item.html).second) << "drawn twice: " << item.html;
    from_first += first.count(item.html);
    from_second += second.count(item.html);
  }
  EXPECT_EQ(from_first, 8U);
  EXPECT_EQ(from_second, 5U);
}

TEST(PrepareExercise, OtherAssetsGetNoItems) {
  const AppContext context = seeded(3);
  ExerciseManifest m = literacy("ludora::en::words::1", 10, 10, LessonType::Dictation);
  // Replacing the asset after building keeps the ids; the Dictation type is lost with it, so
  // lesson_type comes back as Reading.
  m.exercise_asset = vantu::data::FlashcardAsset{"front", "back"};
  auto shown = context.prepare_exercise(m);
  EXPECT_TRUE(shown.items.empty());
  EXPECT_EQ(shown.lesson_type, LessonType::Reading);
  EXPECT_EQ(shown.exercise_id, m.id);
  EXPECT_EQ(shown.course_id, m.course_id);
}

// Traced: before the shuffle the items are f0..f4, s0, s1; swapping i with 0 for i = 1..6 moves
// the item at i to the front and the old front to i, ending with s1 first and s0 last.
TEST(PrepareExercise, DrawsSampleThenShuffleAsWritten) {
  // Every draw gives its lower bound: the samples are the lists' first entries, and the
  // shuffle swaps each position i with position 0.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> draws;
  const AppContext context =
      AppContext::create(ContextSeams{.draw = [&draws](std::uint64_t lo, std::uint64_t hi) {
        draws.emplace_back(lo, hi);
        return lo;
      }});
  // A symbol course takes 5 of the 7 first entries and both second entries.
  auto shown = context.prepare_exercise(literacy("ludora::en::symbols::1", 7, 2));
  std::vector<std::string> order;
  for (const auto& item : shown.items) order.push_back(item.html);
  // Before the shuffle: first 0..4, second 0..1.
  const std::vector<std::string> expected = {
      "<p>second <em>1</em></p>\n", "<p>first <em>0</em></p>\n", "<p>first <em>1</em></p>\n",
      "<p>first <em>2</em></p>\n",  "<p>first <em>3</em></p>\n", "<p>first <em>4</em></p>\n",
      "<p>second <em>0</em></p>\n"};
  EXPECT_EQ(order, expected);
  // Sampling draws from lo = step index up to the list's last index, so returning lo picks entries
  // in order; the shuffle then makes seven draws, one per position i from 0 to 6, including {0,
  // 0}.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected_draws = {
      // 5 of 7, then 2 of 2, each step from the remaining positions
      {0, 6},
      {1, 6},
      {2, 6},
      {3, 6},
      {4, 6},
      {0, 1},
      {1, 1},
      // the shuffle: position i with one of 0..i
      {0, 0},
      {0, 1},
      {0, 2},
      {0, 3},
      {0, 4},
      {0, 5},
      {0, 6}};
  EXPECT_EQ(draws, expected_draws);
}

TEST(PrepareExercise, SamplesAndOrdersAreUniform) {
  const AppContext context = seeded(4);
  // 12000 / 21 is 571 with tolerance 142; 12000 / 6 is 2000 with tolerance 400.
  constexpr int kRuns = 12000;
  ExerciseManifest m = literacy("ludora::en::symbols::1", 0, 0);
  auto& asset = std::get<LiteracyAsset>(m.exercise_asset);

  // 5 of 7 entries: each of the 21 sets once in 21.
  asset.examples = {"a", "b", "c", "d", "e", "f", "g"};
  std::map<std::set<std::string>, int> sets;
  for (int i = 0; i < kRuns; ++i) {
    std::set<std::string> s;
    for (const auto& item : context.prepare_exercise(m).items) s.insert(item.html);
    ASSERT_EQ(s.size(), 5U);
    sets[s]++;
  }
  // All C(7, 5) = 21 subsets must appear.
  EXPECT_EQ(sets.size(), 21U);
  for (const auto& [s, n] : sets) EXPECT_NEAR(n, kRuns / 21, kRuns / 21 / 4);

  // One entry in each list and one more in the first: each of the 6 orders once in 6, the
  // second list's item included.
  asset.examples = {"a", "b"};
  // The counts cap at 2 and 1, so every run shows all three entries and only their order varies,
  // giving 3! = 6 orders.
  asset.second_examples = {"c"};
  std::map<std::string, int> orders;
  for (int i = 0; i < kRuns; ++i) {
    std::string order;
    for (const auto& item : context.prepare_exercise(m).items) order += item.html;
    orders[order]++;
  }
  EXPECT_EQ(orders.size(), 6U);
  for (const auto& [order, n] : orders) EXPECT_NEAR(n, kRuns / 6, kRuns / 6 / 5) << order;
}

TEST(ThreadUniform, StaysInItsRangeAndReachesBothEnds) {
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t v = ludora::context::thread_uniform(3, 7);
    ASSERT_GE(v, 3U);
    ASSERT_LE(v, 7U);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5U);
  // With lo equal to hi the range holds one value, which is returned.
  EXPECT_EQ(ludora::context::thread_uniform(9, 9), 9U);
  // Each thread's generator is seeded from the system, not from one fixed value: the first
  // draws of two new threads agree with chance 2^-64.
  std::uint64_t a = 0, b = 0;
  // The threads run one after the other and each is joined before the next starts, so the two
  // values come from the first draws of two distinct threads.
  std::thread([&a] { a = ludora::context::thread_uniform(0, UINT64_MAX); }).join();
  std::thread([&b] { b = ludora::context::thread_uniform(0, UINT64_MAX); }).join();
  EXPECT_NE(a, b);
}

}  // namespace
