/*
 * Checks that interning the same text anywhere gives equal handles backed by one stored copy, with
 * a hash equal to hash_text of the text. Further tests cover byte-wise ordering, the empty
 * default, embedded NUL bytes, long texts, display and debug formatting, and use as UstrMap and
 * UstrSet keys. Concurrent tests intern from several threads, from an InternBatch, and from other
 * threads while a batch is alive.
 */
#include "vantu/interned_string.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantu {
namespace {

TEST(InternedString, EqualTextsShareOneEntry) {
  const std::string text = "ludora::en::words::1";
  InternedString a(text);
  // Built by concatenation, so the second handle comes from a separate std::string buffer.
  InternedString b(std::string("ludora::en::") + "words::1");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Comparing data pointers shows both handles point at one stored copy, not just equal text.
  EXPECT_EQ(a.str().data(), b.str().data());  // one stored copy
  EXPECT_EQ(std::hash<InternedString>{}(a), static_cast<std::size_t>(a.hash()));
  EXPECT_EQ(a.hash(), hash_text(text));
}

TEST(InternedString, CaseAndLengthMatter) {
  EXPECT_NE(InternedString("Lesson"), InternedString("lesson"));
  // A trailing space is enough to make the texts different.
  EXPECT_NE(InternedString("a::b"), InternedString("a::b "));
  EXPECT_NE(InternedString("a").hash(), InternedString("A").hash());
}

TEST(InternedString, DefaultIsTheEmptyText) {
  InternedString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty, InternedString(""));
  EXPECT_EQ(empty.str(), "");
  EXPECT_STREQ(empty.c_str(), "");
}

// Texts compare by unsigned bytes, and a prefix sorts before any longer text. For example, "a::b"
// < "a::b::c", and "Z" (0x5a) < "a" (0x61).
TEST(InternedString, OrdersByBytesWithPrefixesFirst) {
  struct Case {
    const char* lower;
    const char* higher;
  };
  const Case cases[] = {
      {"a", "b"},          {"a", "aa"}, {"", "a"},
      {"a::b", "a::b::c"}, {"Z", "a"},  // upper case sorts before lower case by byte
      {"z", "\xc3\xa9"},                // bytes compare unsigned: 0xc3 > 'z'
      {"a\x01", "a\x7f"},
  };
  for (const Case& c : cases) {
    InternedString lo(c.lower);
    InternedString hi(c.higher);
    EXPECT_LT(lo, hi) << c.lower << " < " << c.higher;
    EXPECT_GT(hi, lo);
    EXPECT_EQ(lo <=> lo, std::strong_ordering::equal);
  }
}

TEST(InternedString, TextsWithNulAndLongTexts) {
  const std::string with_nul("a\0b", 3);
  InternedString s(with_nul);
  // A size of 3 shows the stored length counts past the NUL instead of stopping at it.
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.str(), with_nul);
  EXPECT_NE(s, InternedString("a"));

  const std::string long_text(100000, 'x');
  InternedString l(long_text);
  EXPECT_EQ(l.str(), long_text);
  EXPECT_EQ(l, InternedString(long_text));
}

TEST(InternedString, DisplayAndDebugForms) {
  InternedString s("say \"hi\"\\\n");
  EXPECT_EQ(fmt::format("{}", s), "say \"hi\"\\\n");
  EXPECT_EQ(s.debug(), "\"say \\\"hi\\\"\\\\\\n\"");
  EXPECT_EQ(InternedString("a\x01").debug(), "\"a\\u{1}\"");
  EXPECT_EQ(InternedString("\xc3\xa9").debug(), "\"\xc3\xa9\"");
}

TEST(InternedString, ConcurrentInterningAgrees) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 2000;
  std::vector<std::vector<InternedString>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &results] {
      for (int i = 0; i < kTexts; ++i) {
        // Every thread interns the same texts, in a different order.
        int n = (i * 7 + t * 131) % kTexts;
        results[t].push_back(InternedString("concurrent::" + std::to_string(n)));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kTexts; ++i) {
      int n = (i * 7 + t * 131) % kTexts;
      // Handles made on other threads must equal one made afterwards here.
      EXPECT_EQ(results[t][i], InternedString("concurrent::" + std::to_string(n)));
      EXPECT_EQ(results[t][i].str(), "concurrent::" + std::to_string(n));
    }
  }
}

// Many texts, so that the table grows several times and many of them share the top bits
// of their hashes (which the table keeps beside each entry).
TEST(InternedString, ManyTextsStayDistinctAndFindable) {
  constexpr int kTexts = 100000;
  std::vector<InternedString> first;
  first.reserve(kTexts);
  for (int i = 0; i < kTexts; ++i) first.emplace_back("many::" + std::to_string(i));
  for (int i = 0; i < kTexts; ++i) {
    const InternedString again("many::" + std::to_string(i));
    ASSERT_EQ(again, first[i]) << i;
    ASSERT_EQ(again.str(), "many::" + std::to_string(i));
  }
  std::vector<const char*> texts;
  // Pointers are collected, not text. After sorting, no two may be equal, which means each
  // distinct text has its own entry.
  for (const InternedString s : first) texts.push_back(s.c_str());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());  // one entry each
}

TEST(InternedString, BatchGivesTheSameHandles) {
  const InternedString before("batch::before");
  std::vector<InternedString> from_batch;
  {
    InternBatch batch(5000);
    // A text interned before the batch comes back as the existing handle. The caller passes the
    // precomputed hash.
    EXPECT_EQ(batch.intern("batch::before", hash_text("batch::before")), before);
    for (int i = 0; i < 5000; ++i) {
      const std::string text = "batch::" + std::to_string(i);
      from_batch.push_back(batch.intern(text, hash_text(text)));
    }
    // Interning on the batch's own thread does not wait for the lock the batch holds, nor
    // does a batch inside it.
    EXPECT_EQ(InternedString("batch::7"), from_batch[7]);
    EXPECT_EQ(InternedString("batch::new on the same thread").str(),
              "batch::new on the same thread");
    {
      InternBatch inner;
      // The inner batch finds a text the outer batch added earlier.
      EXPECT_EQ(inner.intern("batch::8", hash_text("batch::8")), from_batch[8]);
    }
    // The outer batch still interns after the inner one has ended.
    EXPECT_EQ(
        batch.intern("batch::after the inner one", hash_text("batch::after the inner one")).str(),
        "batch::after the inner one");
  }
  // The lock is free again: another thread interns without waiting for anything.
  std::thread([] { EXPECT_EQ(InternedString("batch::1").str(), "batch::1"); }).join();
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(InternedString("batch::" + std::to_string(i)), from_batch[i]);
    // The hash held by each batch-made handle equals hash_text of its text.
    EXPECT_EQ(from_batch[i].hash(), hash_text("batch::" + std::to_string(i)));
  }
}

TEST(InternedString, OtherThreadsInternWhileABatchLives) {
  InternBatch batch;
  std::atomic<bool> done{false};
  InternedString from_thread;
  std::thread other([&] {
    from_thread = InternedString("batch::from another thread");
    done = true;
  });
  // The batch lets the waiting thread in between its texts, long before it ends.
  for (int i = 0; i < 10'000'000 && !done; ++i) {
    const std::string text = "waiting::" + std::to_string(i % 1000);
    (void)batch.intern(text, hash_text(text));
  }
  // If the other thread could not intern until the batch ended, done would still be false here.
  EXPECT_TRUE(done.load());
  other.join();
  EXPECT_EQ(from_thread.str(), "batch::from another thread");
}

TEST(InternedString, MapsKeyedByIdentifiers) {
  UstrMap<int> m;
  m[InternedString("x")] = 1;
  m[InternedString("y")] = 2;
  // Assigning through an equal key overwrites the value, so m keeps two entries and x maps to 3.
  m[InternedString("x")] = 3;
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(InternedString("x")), 3);
  // The duplicate x collapses, leaving two members.
  UstrSet s{InternedString("x"), InternedString("x"), InternedString("z")};
  EXPECT_EQ(s.size(), 2u);
}

}  // namespace
}  // namespace vantu
