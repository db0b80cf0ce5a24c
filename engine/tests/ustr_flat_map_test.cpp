#include "vantu/ustr_flat_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(UstrFlatMap, ReplacingAValueKeepsTheNewOne) {
  // Values that a move empties: a replacement must not store a moved-from value.
  UstrFlatMap<std::vector<int>> lists;
  const InternedString key("flat::list");
  lists.insert_or_assign(key, {1});
  lists.insert_or_assign(key, {2, 3});
  ASSERT_NE(lists.find(key), nullptr);
  EXPECT_EQ(*lists.find(key), (std::vector<int>{2, 3}));

  UstrFlatMap<std::string, HugePageAllocator> texts;
  texts.insert_or_assign(key, "first, and long enough to live on the heap");
  EXPECT_EQ(texts.insert_or_assign(key, "second, and long enough to live on the heap"),
            "second, and long enough to live on the heap");
  EXPECT_EQ(*texts.find(key), "second, and long enough to live on the heap");
  // try_emplace keeps what is there.
  auto [value, added] = texts.try_emplace(key, "third");
  EXPECT_FALSE(added);
  EXPECT_EQ(*value, "second, and long enough to live on the heap");
}

// A slot that is taken when its value says so, as the graph view's index slots are.
struct IndexSlot {
  static constexpr std::uint32_t kFree = UINT32_MAX;
  InternedString key;
  std::uint32_t index = kFree;
  bool taken() const noexcept { return index != kFree; }
};

TEST(UstrFlatTable, SlotsTakenByTheirValueThroughReserveGrowthAndErasure) {
  std::vector<InternedString> keys;
  for (std::uint32_t i = 0; i < 2000; ++i) keys.emplace_back("flat::index::" + std::to_string(i));
  UstrFlatTable<IndexSlot, HugePageAllocator> table;
  table.reserve(100);
  const std::size_t reserved = table.slots();
  EXPECT_GE(reserved, 200U);  // at most half full

  auto claim_all = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) {
      auto [slot, added] = table.claim(keys[i]);
      ASSERT_TRUE(added) << i;
      EXPECT_EQ(slot->key, keys[i]);
      slot->index = i;
    }
  };
  claim_all(0, 100);
  EXPECT_EQ(table.slots(), reserved);  // the reserved room was enough
  claim_all(100, 2000);                // and then the table grows
  EXPECT_EQ(table.size(), keys.size());

  for (std::uint32_t i = 0; i < keys.size(); i += 2) EXPECT_TRUE(table.erase(keys[i]));
  EXPECT_FALSE(table.erase(keys[0]));
  EXPECT_EQ(table.size(), keys.size() / 2);
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    const IndexSlot& slot = table.probe(keys[i]);
    if (i % 2 == 0) {
      EXPECT_FALSE(slot.taken()) << i;
    } else {
      ASSERT_TRUE(slot.taken()) << i;
      EXPECT_EQ(slot.index, i);
      // Claiming a present key hands back its slot.
      auto [again, added] = table.claim(keys[i]);
      EXPECT_FALSE(added);
      EXPECT_EQ(again, &slot);
    }
  }
  EXPECT_FALSE(table.probe(InternedString("flat::index::absent")).taken());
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
