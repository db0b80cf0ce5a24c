#include "vantu/huge_pages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace vantu {
namespace {

using Ints = std::vector<std::uint32_t, HugePageAllocator<std::uint32_t>>;

// Sizes on both sides of the threshold and of a huge page's multiple; each array is written
// whole and read back, grown (a new mapping, the old one unmapped) and read again.
TEST(HugePageAllocator, ArraysOfEverySizeHoldTheirValues) {
  constexpr std::size_t kFrom = HugePageAllocator<std::uint32_t>::kHugeFrom / 4;
  for (const std::size_t n :
       {std::size_t{1}, std::size_t{1000}, kFrom - 1, kFrom, kFrom + 1, kHugePage / 4 * 3 + 5}) {
    SCOPED_TRACE(n);
    Ints values(n);
    std::iota(values.begin(), values.end(), 7U);
    if (n * sizeof(std::uint32_t) >= HugePageAllocator<std::uint32_t>::kHugeFrom) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kHugePage, 0U);
    }
    values.resize(2 * n + 3, 1U);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(values[i], 7U + i);
    for (std::size_t i = n; i < values.size(); ++i) ASSERT_EQ(values[i], 1U);
  }
}

// Neighbouring mappings stay apart: trimming one mapping to its aligned part must not cut
// into another.
TEST(HugePageAllocator, MappingsDoNotOverlap) {
  constexpr std::size_t n = HugePageAllocator<std::uint32_t>::kHugeFrom / 4 + 100;
  std::vector<Ints> arrays;
  for (std::uint32_t k = 0; k < 4; ++k) arrays.emplace_back(n, k);
  arrays.erase(arrays.begin() + 1);
  arrays.emplace_back(n, 9U);
  const std::uint32_t expected[] = {0, 2, 3, 9};
  for (std::size_t a = 0; a < arrays.size(); ++a) {
    for (std::uint32_t v : arrays[a]) ASSERT_EQ(v, expected[a]);
  }
}

}  // namespace
}  // namespace vantu
