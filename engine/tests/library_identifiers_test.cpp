// The decoder's identifier cache: sized from the unit count at the start of the bytes, grown
// when the identifiers outnumber it, never trusting a count the bytes cannot hold.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vantu/serialized_library.hpp"

namespace {

using vantu::InternedString;
using vantu::SerializedCourseLibrary;

TEST(LibraryIdentifiers, MoreIdentifiersThanUnitsDecodeAsWritten) {
  // One typed unit, thousands named only in the relations: the cache starts small and grows
  // many times; every handle must still be the interned one.
  for (int units : {1, 100, 5000}) {
    SerializedCourseLibrary lib;
    lib.graph.type_map.emplace(InternedString("typed"), vantu::data::UnitType::Course);
    for (int i = 0; i < units; ++i) {
      const InternedString unit(fmt::format("cache::unit::{}", i));
      const InternedString dependency(fmt::format("cache::dependency::{}", i % 37));
      lib.graph.dependency_graph[unit].insert(dependency);
      lib.graph.dependent_graph[dependency].insert(unit);
      lib.graph.lesson_course_map.emplace(unit, dependency);
    }
    const std::vector<std::uint8_t> bytes = vantu::encode_library(lib);
    auto decoded = vantu::decode_library_from_slice(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
    EXPECT_EQ(decoded->first, lib) << units;
    EXPECT_EQ(decoded->second, bytes.size());
  }
}

TEST(LibraryIdentifiers, AnEnormousUnitCountFailsAsTruncated) {
  // 2^60 units claimed in nine bytes: no cache of that size, just the truncation.
  const std::vector<std::uint8_t> bytes{253, 0, 0, 0, 0, 0, 0, 0, 0x10};
  auto decoded = vantu::decode_library_from_slice(bytes);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind(), vantu::DecodeErrorKind::Truncated);
}

}  // namespace
