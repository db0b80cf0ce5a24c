// The outside addresses: their origins, and the local stand-in for the dictionary that only
// tests of the real window may ask for.
#include "ludora/links.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Links, OriginOfAnAddress) {
  struct Case {
    std::string address;
    std::string origin;
  };
  const Case cases[] = {
      {std::string(ludora::links::kDictionaryBaseAddress), "https://en.wiktionary.org"},
      {"http://127.0.0.1:8123/wiki/", "http://127.0.0.1:8123"},
      {"HTTPS://Example.ORG?q#f", "https://example.org"},
      {"https://example.org#f", "https://example.org"},
      {"ludora://app/help", "ludora://app"},
      {"https://", ""},
      {"/wiki/cat", ""},
      {"://host/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ludora::links::origin_of(c.address), c.origin) << c.address;
}

// Only a page server on this machine, given as a base address, may stand in; anything else
// leaves the online dictionary in place. (The one accepted address comes last: it stays.)
TEST(Links, LocalDictionaryOnlyFromThisMachine) {
  for (const char* refused :
       {"https://en.wiktionary.org/wiki/", "http://127.0.0.1:8123/wiki", "http://127.0.0.1:/wiki/",
        "http://127.0.0.1:80a/wiki/", "http://127.0.0.1:8123@evil.example/wiki/",
        "http://127.0.0.1.evil.example/wiki/", "http://localhost:8123/", "http://127.0.0.1:123456/",
        "file:///tmp/wiki/", ""}) {
    EXPECT_FALSE(ludora::links::use_local_dictionary_for_tests(refused)) << refused;
    EXPECT_EQ(ludora::links::dictionary_base_address(), ludora::links::kDictionaryBaseAddress);
  }
  EXPECT_TRUE(ludora::links::use_local_dictionary_for_tests("http://127.0.0.1:8123/wiki/"));
  EXPECT_EQ(ludora::links::dictionary_base_address(), "http://127.0.0.1:8123/wiki/");
}

}  // namespace
