/*
 * Tests the SQLite score store. Each trial is a practice_stats row holding a score and a
 * timestamp, keyed by a unit number from the uids table. The fixture opens the store on a
 * temporary file and can reopen it to show the data persists. Helpers record a trial and read back
 * timestamps newest first. Tests cover score round trips, ordering and limits, trimming that keeps
 * ties, prefix removal that follows SQL LIKE, compaction, stable unit numbers, unreadable rows,
 * and a read of all units that must agree with each unit's own read.
 */
#include "vantu/practice_stats.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "support/store_files.hpp"

namespace {

using store_test::store_settings;
using store_test::RawDb;
using testing::ElementsAre;
using vantu::InternedString;
using vantu::TempDir;
using vantu::data::ExerciseTrial;
using vantu::data::MasteryScore;
using vantu::error::PracticeStatsErrorKind;
using vantu::practice_stats::LocalPracticeStats;

class PracticeStatsTest : public testing::Test {
 protected:
  void SetUp() override { reopen(); }
  // Drops the old store before opening a new one on the same file; anything still found afterwards
  // was on disk.
  void reopen() {
    store_.reset();
    auto store = LocalPracticeStats::new_from_disk(path_, store_settings());
    ASSERT_TRUE(store) << store.error().display_alternate();
    store_ = std::move(*store);
  }
  // Fails the test right away if the write fails. The score defaults to Three.
  void record(const char* unit, std::int64_t time, MasteryScore score = MasteryScore::Three) {
    ASSERT_TRUE(store_->record_exercise_score(InternedString(unit), score, time));
  }
  // Timestamps of at most n trials, newest first. On error the test fails and the list is empty.
  std::vector<std::int64_t> times(const char* unit, std::uint64_t n = 100) {
    auto scores = store_->get_scores(InternedString(unit), n);
    EXPECT_TRUE(scores) << scores.error().display();
    std::vector<std::int64_t> out;
    for (const auto& t : scores.value_or(std::vector<ExerciseTrial>{})) out.push_back(t.timestamp);
    return out;
  }

  TempDir dir_ = TempDir::must_create();
  std::string path_ = dir_.file("practice_stats.db");
  std::unique_ptr<LocalPracticeStats> store_;
};

TEST_F(PracticeStatsTest, TrialsComeBackWithTheirStoredScore) {
  // A unit never recorded reads as an empty list, not as an error.
  EXPECT_TRUE(times("a::b::never").empty());
  const std::pair<MasteryScore, float> cases[] = {{MasteryScore::One, 1.0F},
                                                  {MasteryScore::Two, 2.0F},
                                                  {MasteryScore::Three, 3.0F},
                                                  {MasteryScore::Four, 4.0F},
                                                  {MasteryScore::Five, 5.0F}};
  for (auto [score, value] : cases) {
    std::string unit = "course::lesson::ex" + std::to_string(value);
    record(unit.c_str(), 1000, score);
    auto scores = store_->get_scores(InternedString(unit), 10);
    ASSERT_TRUE(scores);
    // Each MasteryScore comes back as the float of its rank, e.g. Four as 4.0.
    EXPECT_THAT(*scores, ElementsAre(ExerciseTrial{value, 1000}));
  }
}

TEST_F(PracticeStatsTest, NewestFirstAndAtMostN) {
  record("e", 100);
  record("e", 300);
  record("e", 200);
  record("other", 400);
  // Newest first whatever the insert order, and other's trial is not mixed in.
  EXPECT_THAT(times("e"), ElementsAre(300, 200, 100));
  EXPECT_THAT(times("e", 2), ElementsAre(300, 200));
  // n = 0 returns nothing.
  EXPECT_TRUE(times("e", 0).empty());
  // The largest n still returns all three trials.
  EXPECT_THAT(times("e", std::numeric_limits<std::uint64_t>::max()), ElementsAre(300, 200, 100));
  reopen();
  // The same order after reopening shows the trials are on disk.
  EXPECT_THAT(times("e"), ElementsAre(300, 200, 100));
}

TEST_F(PracticeStatsTest, TrimKeepsTheNewestAndTheirTies) {
  for (std::int64_t t : {100, 200, 200, 300}) record("a", t);
  for (std::int64_t t : {1, 2, 3}) record("b", t);
  record("c", 5);
  ASSERT_TRUE(store_->trim_scores(2));
  // Keeping 2 keeps 300 and both 200s. Ties at the cutoff all stay, so a unit can keep more than
  // n.
  EXPECT_THAT(times("a"), ElementsAre(300, 200, 200));
  // b had three trials and keeps its two newest, so 1 is gone.
  EXPECT_THAT(times("b"), ElementsAre(3, 2));
  EXPECT_THAT(times("c"), ElementsAre(5));

  ASSERT_TRUE(store_->trim_scores(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_THAT(times("a"), ElementsAre(300, 200, 200));

  // Zero clears every unit.
  ASSERT_TRUE(store_->trim_scores(0));
  EXPECT_TRUE(times("a").empty());
  EXPECT_TRUE(times("b").empty());
  EXPECT_EQ(RawDb(path_).scalar("SELECT count(*) FROM practice_stats"), "0");
}

TEST_F(PracticeStatsTest, RemovePrefixFollowsLike) {
  struct Case {
    const char* prefix;
    std::vector<const char*> removed;
    std::vector<const char*> kept;
  };
  // '_' matches any one character and '%' any run, so "100%" removes 100::y but keeps 10::z. Case
  // is ignored, and the quote in "it's" is taken literally.
  const Case cases[] = {
      {"a::b", {"a::b::c", "a::bc", "A::B::c"}, {"a::c", "xa::b"}},
      {"a_b", {"axb::c", "a_b"}, {"ab"}},
      {"100%", {"100%::x", "100::y"}, {"10::z"}},
      {"it's", {"it's::1"}, {"its::1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    for (const char* u : c.removed) record(u, 10);
    for (const char* u : c.kept) record(u, 10);
    ASSERT_TRUE(store_->remove_scores_with_prefix(c.prefix));
    for (const char* u : c.removed) EXPECT_TRUE(times(u).empty()) << u;
    for (const char* u : c.kept) EXPECT_THAT(times(u), ElementsAre(10)) << u;
    // Clears every trial so the next case starts empty; rows in uids remain.
    ASSERT_TRUE(store_->trim_scores(0));
  }
}

// Both maintenance passes give the pages they free back, so the file shrinks.
TEST_F(PracticeStatsTest, TrimAndPrefixRemovalCompactTheFile) {
  RawDb raw(path_);
  // Gives a::b and a::c timestamps 1 to 5000 each, which is 5000 rows per unit, without going
  // through the store.
  const auto fill = [&] {
    record("a::b", 1);
    record("a::c", 1);
    raw.exec(
        "WITH RECURSIVE t(v) AS (SELECT 2 UNION ALL SELECT v + 1 FROM t WHERE v < 5000) INSERT "
        "INTO practice_stats (unit_uid, score, timestamp) SELECT unit_uid, 3, v FROM uids, t");
  };
  fill();
  ASSERT_TRUE(store_->trim_scores(1));
  // Trim 1 keeps each unit's single newest row (5000, with no tie), so 2 rows are left.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM practice_stats"), "2");
  EXPECT_EQ(raw.scalar("PRAGMA freelist_count"), "0");

  fill();
  ASSERT_TRUE(store_->remove_scores_with_prefix("a::b"));
  EXPECT_TRUE(times("a::b").empty());
  // Only 100 come back because times defaults to n = 100, not because a::c has that many rows.
  EXPECT_EQ(times("a::c").size(), 100U);
  EXPECT_EQ(raw.scalar("PRAGMA freelist_count"), "0");
}

TEST_F(PracticeStatsTest, RemovedUnitKeepsItsNumber) {
  record("a::b::c", 1);
  RawDb raw(path_);
  const auto uid = raw.scalar("SELECT unit_uid FROM uids WHERE unit_id = 'a::b::c'");
  // Removes the unit's trials, but the later check shows its uids row survives.
  ASSERT_TRUE(store_->remove_scores_with_prefix("a::b"));
  record("a::b::c", 2);
  // Recording again reuses the same number rather than adding a second uids row.
  EXPECT_EQ(raw.scalar("SELECT unit_uid FROM uids WHERE unit_id = 'a::b::c'"), uid);
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM uids"), "1");
  EXPECT_THAT(times("a::b::c"), ElementsAre(2));
}

TEST_F(PracticeStatsTest, UnreadableRowsFailWithTheUnit) {
  record("e", 1);
  RawDb raw(path_);
  raw.exec("UPDATE practice_stats SET score = 4 WHERE timestamp = 1");  // INTEGER reads as float
  auto ok = store_->get_scores(InternedString("e"), 5);
  ASSERT_TRUE(ok);
  EXPECT_THAT(*ok, ElementsAre(ExerciseTrial{4.0F, 1}));

  // NULL or text scores, and NULL or fractional timestamps, each make the whole read fail.
  for (const char* bad :
       {"score = NULL", "score = 'high'", "timestamp = NULL", "timestamp = 1.5"}) {
    SCOPED_TRACE(bad);
    // Starts each case with one fresh trial so only the current corruption is seen.
    raw.exec("DELETE FROM practice_stats");
    record("e", 1);
    raw.exec(std::string("UPDATE practice_stats SET ") + bad);
    auto scores = store_->get_scores(InternedString("e"), 5);
    ASSERT_FALSE(scores);
    EXPECT_EQ(scores.error().kind(), PracticeStatsErrorKind::GetScores);
    // The error names the unit that was being read.
    EXPECT_EQ(scores.error().unit(), InternedString("e"));
    EXPECT_EQ(scores.error().display(),
              "cannot get scores for unit e: failed to retrieve scores from practice stats DB");
  }
}

// The one read of every unit gives each unit exactly what its own read gives: the n newest,
// and among trials of one time the newest row first.
TEST_F(PracticeStatsTest, AllScoresAgreeWithEachUnitsOwnRead) {
  record("u::a", 5, MasteryScore::One);
  record("u::a", 7, MasteryScore::Two);
  record("u::a", 7, MasteryScore::Three);  // a tie, written later
  record("u::a", 3, MasteryScore::Four);
  record("u::b", 9, MasteryScore::Five);
  record("u::c", 1, MasteryScore::Two);
  record("u::c", 2, MasteryScore::Three);
  // A unit whose trials were all removed keeps its row in uids and reads as never scored.
  record("x::gone", 4);
  // x::gone's trials are removed, leaving its uids row behind.
  ASSERT_TRUE(store_->remove_scores_with_prefix("x::"));
  const char* units[] = {"u::a", "u::b", "u::c", "x::gone", "u::never"};
  for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
                          std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(n);
    // The second argument caps the total number of trials read; 100 is far above the seven
    // recorded here.
    auto all = store_->get_all_scores(n, 100);
    ASSERT_TRUE(all);
    for (const char* unit : units) {
      SCOPED_TRACE(unit);
      auto own = store_->get_scores(InternedString(unit), n);
      ASSERT_TRUE(own);
      const auto* listed = all->find(InternedString(unit));
      // A unit missing from the map must match an empty read of its own.
      EXPECT_EQ(listed == nullptr ? std::vector<ExerciseTrial>{} : *listed, *own);
    }
  }
  auto two = store_->get_all_scores(2, 100);
  ASSERT_TRUE(two);
  // At the tie on 7, the row written later (Three) comes first, ahead of Two.
  EXPECT_THAT(*two->find(InternedString("u::a")),
              ElementsAre(ExerciseTrial{3.0F, 7}, ExerciseTrial{2.0F, 7}));
}

// Each unit is then read on its own: a long history costs more to read whole.
TEST_F(PracticeStatsTest, AllScoresGiveNothingForMoreTrialsThanAsked) {
  // An empty store gives an empty map even with a cap of 0.
  auto empty = store_->get_all_scores(5, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  for (std::int64_t t = 1; t <= 3; ++t) record("u::a", t);
  // Three trials fit a cap of 3; with a cap of 2 there is no result at all.
  EXPECT_TRUE(store_->get_all_scores(5, 3));
  EXPECT_FALSE(store_->get_all_scores(5, 2));
}

TEST_F(PracticeStatsTest, AllScoresGiveNothingWhenARowCannotBeRead) {
  record("u::a", 1);
  record("u::b", 1);
  RawDb raw(path_);
  // Corrupts the trials stored under unit number 2; the bulk read then fails as a whole.
  raw.exec("UPDATE practice_stats SET score = 'high' WHERE unit_uid = 2");
  EXPECT_FALSE(store_->get_all_scores(5, 100));
  EXPECT_TRUE(store_->get_scores(InternedString("u::a"), 5));  // the unit's own read still works
}

TEST_F(PracticeStatsTest, FailedRecordKeepsTheNewNumber) {
  RawDb raw(path_);
  // With the table gone the insert fails, but the unit still gets its number first.
  raw.exec("DROP TABLE practice_stats");
  auto recorded = store_->record_exercise_score(InternedString("new::unit"), MasteryScore::Two, 1);
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().kind(), PracticeStatsErrorKind::RecordScore);
  EXPECT_EQ(recorded.error().display(),
            "cannot record score for unit new::unit: no such table: practice_stats");
  // The uids row added for the new unit stays even though recording failed.
  EXPECT_EQ(raw.scalar("SELECT count(*) FROM uids WHERE unit_id = 'new::unit'"), "1");
  auto trimmed = store_->trim_scores(1);
  ASSERT_FALSE(trimmed);
  EXPECT_EQ(trimmed.error().kind(), PracticeStatsErrorKind::TrimScores);
  auto removed = store_->remove_scores_with_prefix("new");
  ASSERT_FALSE(removed);
  // The removal error keeps the prefix it was given.
  EXPECT_EQ(removed.error().prefix(), std::optional<std::string>("new"));
}

}  // namespace
