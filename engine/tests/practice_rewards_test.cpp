/*
 * Tests the SQLite reward store, which keeps rows in a practice_rewards table keyed by unit
 * numbers from a uids table. It also holds a per-unit queue in memory of recently written rewards,
 * which it uses to refuse near-duplicates. The fixture opens the store on a temporary file and can
 * reopen it, which empties that queue. Tests look at the file through RawDb to count rows, insert
 * rows in bulk, or corrupt and drop tables. Checks cover the duplicate window, the cap of twenty
 * rows per unit, trimming, case-insensitive prefix removal, file compaction and error kinds.
 */
#include "vantu/practice_rewards.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/store_files.hpp"

namespace {

using store_test::store_settings;
using store_test::RawDb;
using testing::ElementsAre;
using vantu::InternedString;
using vantu::TempDir;
using vantu::data::RewardEntry;
using vantu::error::PracticeRewardsErrorKind;
using vantu::practice_rewards::LocalPracticeRewards;

class PracticeRewardsTest : public testing::Test {
 protected:
  void SetUp() override { reopen(); }
  // Drops the old store before opening a new one on the same path. The new store starts with an
  // empty recent-reward queue.
  void reopen() {
    store_.reset();
    auto store = LocalPracticeRewards::new_from_disk(path_, store_settings());
    ASSERT_TRUE(store) << store.error().display_alternate();
    store_ = std::move(*store);
  }
  // Returns whether the store wrote a row; false means the reward was refused as a near-duplicate.
  // An error fails the test and also yields false.
  bool record(const char* unit, RewardEntry entry) {
    auto written = store_->record_unit_reward(InternedString(unit), entry);
    EXPECT_TRUE(written) << written.error().display();
    return written.value_or(false);
  }
  // At most n rewards for the unit, newest first. On error the test fails and an empty list comes
  // back.
  std::vector<RewardEntry> rewards(const char* unit, std::uint64_t n = 100) {
    auto r = store_->get_rewards(InternedString(unit), n);
    EXPECT_TRUE(r) << r.error().display();
    return r.value_or(std::vector<RewardEntry>{});
  }
  // Counts the unit's rows straight from the file and returns the count as text. The unit is
  // pasted into the SQL, so it must not contain a quote.
  std::string rows(const char* unit) {
    return RawDb(path_).scalar(
        std::string("SELECT count(*) FROM practice_rewards JOIN uids USING (unit_uid) WHERE "
                    "unit_id = '") +
        unit + "'");
  }

  // Members initialise in declaration order, so dir_ exists before path_ names a file inside it.
  TempDir dir_ = TempDir::must_create();
  std::string path_ = dir_.file("practice_rewards.db");
  std::unique_ptr<LocalPracticeRewards> store_;
};

TEST_F(PracticeRewardsTest, SameRewardTwiceIsWrittenOnce) {
  const RewardEntry entry{.timestamp = 1000, .reward = 0.5F, .weight = 1.0F};
  EXPECT_TRUE(record("c::l", entry));
  // An identical second write is refused with a false result, not an error, and no second row is
  // stored.
  EXPECT_FALSE(record("c::l", entry));
  EXPECT_EQ(rows("c::l"), "1");
  EXPECT_THAT(rewards("c::l"), ElementsAre(entry));
  // Another unit has a queue of its own.
  EXPECT_TRUE(record("c::m", entry));
}

TEST_F(PracticeRewardsTest, NearDuplicateWindow) {
  const RewardEntry base{.timestamp = 1'000'000, .reward = -0.25F, .weight = 1.0F};
  struct Case {
    const char* name;
    RewardEntry second;
    bool written;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The window is under 86400 s on either side. Weights 0.1 apart count as different and 0.05
  // apart as the same. The reward itself must match exactly, down to one float step.
  const Case cases[] = {
      {"a day less a second later", {base.timestamp + 86'399, base.reward, base.weight}, false},
      {"a day less a second earlier", {base.timestamp - 86'399, base.reward, base.weight}, false},
      {"a day later", {base.timestamp + 86'400, base.reward, base.weight}, true},
      {"weight 0.1 higher", {base.timestamp + 1, base.reward, 1.1F}, true},
      {"weight 0.1 lower", {base.timestamp + 1, base.reward, 0.9F}, true},
      {"weight 0.05 higher", {base.timestamp + 1, base.reward, 1.05F}, false},
      {"value off by the least amount",
       {base.timestamp + 1, std::nextafter(base.reward, 0.0F), base.weight},
       true},
      {"far in the past",
       {std::numeric_limits<std::int64_t>::min(), base.reward, base.weight},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case uses its own unit, so earlier cases leave nothing in its queue.
    const std::string unit = std::string("unit ") + c.name;
    ASSERT_TRUE(record(unit.c_str(), base));
    EXPECT_EQ(record(unit.c_str(), c.second), c.written);
  }
  // A NaN never matches, not even itself.
  const RewardEntry odd{.timestamp = 5, .reward = nan, .weight = 1.0F};
  EXPECT_TRUE(record("nan", odd));
  EXPECT_TRUE(record("nan", odd));
}

TEST_F(PracticeRewardsTest, EachUnitKeepsItsTwentyNewestRows) {
  for (int i = 1; i <= 25; ++i) {
    ASSERT_TRUE(
        record("c::l", {.timestamp = i * 10, .reward = static_cast<float>(i), .weight = 1}));
  }
  // 25 writes leave 20 rows, so the five oldest (timestamps 10 to 50) were dropped.
  EXPECT_EQ(rows("c::l"), "20");
  std::vector<std::int64_t> newest;
  for (const auto& r : rewards("c::l", 5)) newest.push_back(r.timestamp);
  EXPECT_THAT(newest, ElementsAre(250, 240, 230, 220, 210));
  // The oldest row kept is the sixth one written: 6 × 10 = 60.
  EXPECT_EQ(rewards("c::l").back().timestamp, 60);
}

TEST_F(PracticeRewardsTest, OnlyTheLastTenWrittenAreRemembered) {
  const RewardEntry first{.timestamp = 100, .reward = 1.0F, .weight = 1.0F};
  ASSERT_TRUE(record("u", first));
  for (int i = 1; i <= 9; ++i) {
    ASSERT_TRUE(record("u", {.timestamp = 100 + i, .reward = 1.0F + i, .weight = 1.0F}));
  }
  // first plus nine more is ten writes, so first is still in the queue and refused.
  EXPECT_FALSE(record("u", first));  // still among the last ten
  // The eleventh distinct write pushes first out of the ten-entry queue.
  ASSERT_TRUE(record("u", {.timestamp = 200, .reward = 50.0F, .weight = 1.0F}));
  EXPECT_TRUE(record("u", first));  // rolled out of the queue
}

TEST_F(PracticeRewardsTest, ReopeningForgetsRecentRewards) {
  const RewardEntry entry{.timestamp = 7, .reward = 0.75F, .weight = 0.5F};
  ASSERT_TRUE(record("u", entry));
  reopen();
  // After reopening the queue is empty, so the same entry is written again, giving two rows.
  EXPECT_TRUE(record("u", entry));
  EXPECT_EQ(rows("u"), "2");
}

TEST_F(PracticeRewardsTest, TrimKeepsExactlyN) {
  for (int i = 0; i < 6; ++i) {
    // All of a's rows share one timestamp but differ in reward, so none is refused and the trim
    // has to break ties.
    ASSERT_TRUE(record("a", {.timestamp = 50, .reward = static_cast<float>(i), .weight = 1}));
    ASSERT_TRUE(record("b", {.timestamp = i, .reward = static_cast<float>(i), .weight = 1}));
  }
  // Keeps three rows per unit, not three in total.
  ASSERT_TRUE(store_->trim_rewards(3));
  EXPECT_EQ(rows("a"), "3");
  EXPECT_EQ(rows("b"), "3");
  std::vector<std::int64_t> kept;
  for (const auto& r : rewards("b")) kept.push_back(r.timestamp);
  EXPECT_THAT(kept, ElementsAre(5, 4, 3));
  // A limit above any unit's count removes nothing.
  ASSERT_TRUE(store_->trim_rewards(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(rows("b"), "3");
  // Zero removes every row of every unit.
  ASSERT_TRUE(store_->trim_rewards(0));
  EXPECT_EQ(RawDb(path_).scalar("SELECT count(*) FROM practice_rewards"), "0");
}

TEST_F(PracticeRewardsTest, RemovePrefixLeavesRecentRewards) {
  const RewardEntry entry{.timestamp = 9, .reward = 0.5F, .weight = 1.0F};
  for (const char* u : {"a::b::c", "a::bc", "A::B", "a::c"}) ASSERT_TRUE(record(u, entry));
  ASSERT_TRUE(store_->remove_rewards_with_prefix("a::b"));
  // Matching ignores case and has no separator boundary, so a::bc and A::B go along with a::b::c.
  for (const char* u : {"a::b::c", "a::bc", "A::B"}) EXPECT_EQ(rows(u), "0") << u;
  EXPECT_EQ(rows("a::c"), "1");
  // Removing rows leaves the in-memory queue as it was, so the same entry is still refused.
  EXPECT_FALSE(record("a::b::c", entry));  // still remembered in this run
  EXPECT_TRUE(record("a::b::c", {.timestamp = 9, .reward = 0.6F, .weight = 1.0F}));
}

// The removal gives the pages it frees back, so the file shrinks.
TEST_F(PracticeRewardsTest, RemovePrefixCompactsTheFile) {
  const RewardEntry entry{.timestamp = 1, .reward = 0.5F, .weight = 1.0F};
  for (const char* u : {"a::b", "a::c"}) ASSERT_TRUE(record(u, entry));
  RawDb raw(path_);
  // Inserts timestamps 2 to 5000 for every unit in uids, without going through the store's cap.
  // With the one recorded row, each unit has 5000.
  raw.exec(
      "WITH RECURSIVE t(v) AS (SELECT 2 UNION ALL SELECT v + 1 FROM t WHERE v < 5000) INSERT "
      "INTO practice_rewards (unit_uid, reward, weight, timestamp) SELECT unit_uid, 0.5, 1, v "
      "FROM uids, t");
  ASSERT_TRUE(store_->remove_rewards_with_prefix("a::b"));
  EXPECT_EQ(rows("a::b"), "0");
  EXPECT_EQ(rows("a::c"), "5000");
  EXPECT_EQ(raw.scalar("PRAGMA freelist_count"), "0");
}

TEST_F(PracticeRewardsTest, FailuresCarryTheirVariant) {
  ASSERT_TRUE(record("u", {.timestamp = 1, .reward = 1, .weight = 1}));
  RawDb raw(path_);
  // A NULL weight cannot be read back, so the read fails with the store's own message.
  raw.exec("UPDATE practice_rewards SET weight = NULL");
  auto read = store_->get_rewards(InternedString("u"), 5);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().display(),
            "cannot get rewards for unit u: failed to retrieve rewards from practice rewards DB");

  // With the table gone, every later write and maintenance call fails with its own error kind.
  raw.exec("DROP TABLE practice_rewards");
  const RewardEntry entry{.timestamp = 2, .reward = 2, .weight = 1};
  auto written = store_->record_unit_reward(InternedString("u"), entry);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), PracticeRewardsErrorKind::RecordReward);
  // Nothing was written, so the same reward is tried again, not refused.
  EXPECT_FALSE(store_->record_unit_reward(InternedString("u"), entry).has_value());
  EXPECT_EQ(store_->trim_rewards(1).error().kind(), PracticeRewardsErrorKind::TrimReward);
  auto removed = store_->remove_rewards_with_prefix("u");
  ASSERT_FALSE(removed);
  // The prefix error carries the SQLite message itself, not a fixed text.
  EXPECT_EQ(removed.error().display(),
            "cannot remove rewards from units matching prefix u: no such table: practice_rewards");
}

}  // namespace
