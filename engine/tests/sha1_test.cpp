/*
 * Checks hex_digest against fixed input and digest pairs: an empty input, short strings, a million
 * bytes that span many hash blocks, and a string with a zero byte inside, which must be hashed by
 * its length rather than cut at the zero.
 */
#include "vantu/sha1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu::sha1 {
namespace {

TEST(Sha1, KnownDigests) {
  struct Case {
    std::string input;
    std::string digest;
  };
  const std::vector<Case> cases = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1'000'000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {std::string("a\0b", 3), "4a3dec2d1f8245280855c42db0ee4239f917fdb8"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto digest = hex_digest(cases[i].input);
    // hex_digest returns an optional, so this stops the case before an empty one is read.
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, cases[i].digest);
  }
}

}  // namespace
}  // namespace vantu::sha1
