/*
 * Exercises LocalBlacklist against a real database file. It covers adding and removing single
 * units, removing by prefix, reloading on reopen, errors when the file holds rows the store did
 * not write, and lookups from several threads. The fixture opens the store in SetUp. reopen()
 * destroys the current store and opens the same path again, which is how persistence is tested.
 * RawDb reaches the file directly, to count rows or to write behind the store.
 */
#include "vantu/blacklist.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/store_files.hpp"

namespace {

using store_test::store_settings;
using store_test::RawDb;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;
using vantu::InternedString;
using vantu::TempDir;
using vantu::blacklist::LocalBlacklist;
using vantu::error::BlacklistErrorKind;

InternedString id(const char* text) { return InternedString(text); }

class BlacklistTest : public testing::Test {
 protected:
  void SetUp() override { reopen(); }
  void reopen() {
    store_.reset();
    auto store = LocalBlacklist::new_from_disk(path_, store_settings());
    ASSERT_TRUE(store) << store.error().display_alternate();
    store_ = std::move(*store);
  }
  std::vector<InternedString> entries() {
    auto e = store_->get_blacklist_entries();
    EXPECT_TRUE(e) << e.error().display();
    return e.value_or(std::vector<InternedString>{});
  }

  // dir_ is declared before path_, which is built from it; member order decides initialization.
  TempDir dir_ = TempDir::must_create();
  std::string path_ = dir_.file("blacklist.db");
  std::unique_ptr<LocalBlacklist> store_;
};

TEST_F(BlacklistTest, AddedUnitsAreBlacklistedAndStored) {
  EXPECT_THAT(entries(), IsEmpty());
  EXPECT_FALSE(store_->blacklisted(id("c::l")));
  EXPECT_FALSE(store_->blacklisted(id("c::l")));
  ASSERT_TRUE(store_->add_to_blacklist(id("c::l")));
  EXPECT_TRUE(store_->blacklisted(id("c::l")));
  EXPECT_THAT(entries(), ElementsAre(id("c::l")));
  // A second add is answered from memory and writes nothing.
  ASSERT_TRUE(store_->add_to_blacklist(id("c::l")));
  EXPECT_EQ(RawDb(path_).scalar("SELECT count(*) FROM blacklist"), "1");
  EXPECT_FALSE(store_->blacklisted(id("c::other")));
}

TEST_F(BlacklistTest, ReopeningRestoresEveryEntry) {
  for (const char* u : {"c", "c::l", "c::l::e"}) ASSERT_TRUE(store_->add_to_blacklist(id(u)));
  reopen();
  for (const char* u : {"c", "c::l", "c::l::e"}) EXPECT_TRUE(store_->blacklisted(id(u))) << u;
  EXPECT_FALSE(store_->blacklisted(id("d")));
}

TEST_F(BlacklistTest, RemovingClearsTheFlag) {
  // Removing a unit that was never added succeeds.
  ASSERT_TRUE(store_->remove_from_blacklist(id("never")));
  EXPECT_FALSE(store_->blacklisted(id("never")));
  ASSERT_TRUE(store_->add_to_blacklist(id("c::l")));
  ASSERT_TRUE(store_->remove_from_blacklist(id("c::l")));
  EXPECT_FALSE(store_->blacklisted(id("c::l")));
  EXPECT_THAT(entries(), IsEmpty());
  ASSERT_TRUE(store_->add_to_blacklist(id("c::l")));  // and it can come back
  EXPECT_TRUE(store_->blacklisted(id("c::l")));
}

TEST_F(BlacklistTest, RemovePrefixClearsMatchesAndVacuums) {
  // Long identifiers fill pages, so that the deletions leave free pages behind.
  const std::string pad(600, 'x');
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(store_->add_to_blacklist(InternedString("a::b::" + pad + std::to_string(i))));
  }
  for (const char* u : {"a::b::c", "a::bc", "A::B::d", "a::c"}) {
    ASSERT_TRUE(store_->add_to_blacklist(id(u)));
  }
  ASSERT_TRUE(store_->remove_prefix_from_blacklist("a::b"));
  // The prefix match ignores case, so it takes A::B::d. It is not bound to ::, so it takes a::bc.
  // a::c survives.
  for (const char* u : {"a::b::c", "a::bc", "A::B::d"}) EXPECT_FALSE(store_->blacklisted(id(u)));
  EXPECT_FALSE(store_->blacklisted(InternedString("a::b::" + pad + "7")));
  EXPECT_TRUE(store_->blacklisted(id("a::c")));
  EXPECT_THAT(entries(), ElementsAre(id("a::c")));
  // No free pages remain after the deletions, so the file was vacuumed.
  EXPECT_EQ(RawDb(path_).scalar("PRAGMA freelist_count"), "0");

  ASSERT_TRUE(store_->add_to_blacklist(id("a_c::1")));
  ASSERT_TRUE(store_->add_to_blacklist(id("abc::1")));
  ASSERT_TRUE(store_->remove_prefix_from_blacklist("a_c"));  // "_" matches any character
  // Both a_c::1 and abc::1 are gone, leaving only a::c.
  EXPECT_THAT(entries(), ElementsAre(id("a::c")));
}

TEST_F(BlacklistTest, RowAddedBehindTheStoreFailsTheInsert) {
  // The row goes straight into the file, so the store's in-memory view lacks it and tries an
  // insert, which the unique constraint rejects. The failed add leaves the unit unlisted.
  RawDb(path_).exec("INSERT INTO blacklist (unit_id) VALUES ('outside')");
  auto added = store_->add_to_blacklist(id("outside"));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().kind(), BlacklistErrorKind::AddUnit);
  EXPECT_EQ(
      added.error().display(),
      "cannot add unit outside to the blacklist: UNIQUE constraint failed: blacklist.unit_id");
  EXPECT_FALSE(store_->blacklisted(id("outside")));
}

TEST_F(BlacklistTest, UnreadableEntryFailsTheOpening) {
  store_.reset();
  // The store is closed first. The row written is a blob, not text, and reading it back fails the
  // whole opening.
  RawDb(path_).exec("INSERT INTO blacklist (unit_id) VALUES (x'6869')");
  auto store = LocalBlacklist::new_from_disk(path_, store_settings());
  ASSERT_FALSE(store);
  EXPECT_THAT(store.error().display(), HasSubstr("cannot get entries from the blacklist: "));
}

TEST_F(BlacklistTest, ManyReadersAskAtOnce) {
  ASSERT_TRUE(store_->add_to_blacklist(id("in")));
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  // Four threads each do 500 rounds of one hit and one miss, with distinct miss IDs per thread;
  // any wrong answer is counted atomically.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (!store_->blacklisted(id("in"))) ++wrong;
        if (store_->blacklisted(InternedString("out" + std::to_string(t * 1000 + i)))) ++wrong;
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
