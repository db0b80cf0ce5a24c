#include "vantu/ustr_flat_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantu {
namespace {

TEST(UstrFlatMap, FindsInsertsAndErases) {
  UstrFlatMap<int> map;
  const InternedString a("flat::a");
  const InternedString b("flat::b");
  EXPECT_EQ(map.find(a), nullptr);
  EXPECT_FALSE(map.erase(a));  // an empty map has no slots yet

  map.insert_or_assign(a, 1);
  map.insert_or_assign(b, 2);
  map.insert_or_assign(a, 3);  // replaces
  ASSERT_NE(map.find(a), nullptr);
  EXPECT_EQ(*map.find(a), 3);
  EXPECT_EQ(*map.find(b), 2);
  EXPECT_EQ(map.size(), 2U);

  EXPECT_TRUE(map.erase(a));
  EXPECT_FALSE(map.erase(a));
  EXPECT_FALSE(map.contains(a));
  EXPECT_TRUE(map.contains(b));
  EXPECT_EQ(map.size(), 1U);

  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.contains(b));
  map.insert_or_assign(b, 4);  // usable again after clear
  EXPECT_EQ(*map.find(b), 4);
}

TEST(UstrFlatMap, TheEmptyTextIsAKeyLikeAnyOther) {
  UstrFlatMap<int> map;
  map.insert_or_assign(InternedString(), 7);
  ASSERT_TRUE(map.contains(InternedString()));
  EXPECT_EQ(*map.find(InternedString()), 7);
  EXPECT_FALSE(map.contains(InternedString("flat::not-empty")));
}

// Random inserts, replacements and erasures against the standard map, through many growths:
// erasing from the middle of a probe run must leave every later member of the run findable.
TEST(UstrFlatMap, AgreesWithTheStandardMapUnderChurn) {
  std::vector<InternedString> keys;
  for (int i = 0; i < 3000; ++i) keys.emplace_back("flat::churn::" + std::to_string(i));
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  std::uniform_int_distribution<int> action(0, 2);

  UstrFlatMap<int> flat;
  std::unordered_map<InternedString, int> model;
  for (int step = 0; step < 60000; ++step) {
    const InternedString key = keys[pick(rng)];
    if (action(rng) == 0) {
      EXPECT_EQ(flat.erase(key), model.erase(key) > 0);
    } else {
      flat.insert_or_assign(key, step);
      model.insert_or_assign(key, step);
    }
    if (step % 5000 == 0) {
      ASSERT_EQ(flat.size(), model.size());
      for (InternedString k : keys) {
        const auto it = model.find(k);
        const int* found = flat.find(k);
        ASSERT_EQ(found != nullptr, it != model.end()) << k.str();
        if (found != nullptr) {
          ASSERT_EQ(*found, it->second) << k.str();
        }
      }
    }
  }
  // Emptied key by key, the map finds nothing and holds nothing.
  for (InternedString k : keys) EXPECT_EQ(flat.erase(k), model.erase(k) > 0);
  EXPECT_TRUE(flat.empty());
  for (InternedString k : keys) EXPECT_FALSE(flat.contains(k));
}

}  // namespace
}  // namespace vantu
