/*
 * Checks how chained errors and the per-component error enums render themselves and expose their
 * causes. A ChainedError is built innermost first with msg and grows outward with each context
 * call. display shows only the outermost message, display_alternate joins them all with ": ", and
 * debug adds a "Caused by:" block and an optional backtrace. Enum variants wrap a ChainedError,
 * prefix its display with their own text, and return it as their source, so following source()
 * links runs through the whole chain.
 */
#include "vantu/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantu {
namespace {

using error::BlacklistError;
using error::ExerciseSchedulerError;
using error::PracticeRewardsError;
using error::PracticeStatsError;
using error::PreferencesManagerError;
using error::ReviewListError;
using error::TranscriptionDownloaderError;

// Shared two-level chain used by many cases: the outer message is "cannot write" and its cause is
// "disk full".
ChainedError two_messages() { return ChainedError::msg("disk full").context("cannot write"); }

// Collects the display text of each cause by following source() links until null, so the error
// passed in is itself never included.
std::vector<std::string> sources_of(const ErrorObject& e) {
  std::vector<std::string> out;
  for (const ErrorObject* s = e.source(); s != nullptr; s = s->source())
    out.push_back(s->display());
  return out;
}

// A message with no context has a chain of one and no source, and all three renderings are the
// bare text.
TEST(ChainedError, LoneMessage) {
  ChainedError e = ChainedError::msg("no such folder");
  EXPECT_EQ(e.display(), "no such folder");
  EXPECT_EQ(e.display_alternate(), "no such folder");
  EXPECT_EQ(e.debug(), "no such folder");
  EXPECT_EQ(e.source(), nullptr);
  EXPECT_EQ(e.chain().size(), 1u);
}

// Each context call becomes the new outermost message, so the last one added is shown first and
// messages() runs from outer to inner.
TEST(ChainedError, ContextMessagesStackOutward) {
  ChainedError e = ChainedError::msg("permission denied")
                       .context("failed to read user preferences")
                       .context("cannot open library");
  EXPECT_EQ(e.display(), "cannot open library");
  EXPECT_EQ(e.display_alternate(),
            "cannot open library: failed to read user preferences: permission denied");
  EXPECT_EQ(e.messages(),
            (std::vector<std::string>{"cannot open library", "failed to read user preferences",
                                      "permission denied"}));
  // The sources are the messages list without its first element.
  EXPECT_EQ(sources_of(e),
            (std::vector<std::string>{"failed to read user preferences", "permission denied"}));
}

// With one cause it is indented four spaces with no number; with two or more, each gets an index
// starting at 0 for the nearest cause. Continuation lines of a multi-line message start under the
// message text: in the last case "1: " is three columns after the four-space indent, so "b"
// follows seven spaces.
TEST(ChainedError, DebugTextLayout) {
  struct Case {
    std::vector<std::string> inner_to_outer;
    std::string expected;
  };
  const Case cases[] = {
      {{"inner", "outer"}, "outer\n\nCaused by:\n    inner"},
      {{"inner", "middle", "outer"}, "outer\n\nCaused by:\n    0: middle\n    1: inner"},
      {{"line one\nline two", "outer"}, "outer\n\nCaused by:\n    line one\n    line two"},
      {{"a\nb", "mid", "outer"}, "outer\n\nCaused by:\n    0: mid\n    1: a\n       b"},
  };
  for (const Case& c : cases) {
    ChainedError e = ChainedError::msg(c.inner_to_outer.front());
    for (std::size_t i = 1; i < c.inner_to_outer.size(); ++i) {
      // context is called on an rvalue and its result is assigned back, so each round wraps the
      // previous chain in one more message.
      e = std::move(e).context(c.inner_to_outer[i]);
    }
    EXPECT_EQ(e.debug(), c.expected);
  }
}

// Twelve messages give eleven causes numbered 0 to 10. Indexes are right-aligned to the widest
// one, so single digits get four spaces and 10 gets three, keeping every colon in the same column.
TEST(ChainedError, ElevenElementsKeepTheFieldWidth) {
  ChainedError e = ChainedError::msg("m0");
  for (int i = 1; i <= 11; ++i) e = std::move(e).context("m" + std::to_string(i));
  const std::string d = e.debug();
  EXPECT_NE(d.find("\n    8: m2\n    9: m1\n   10: m0"), std::string::npos) << d;
}

TEST(ChainedError, BacktraceIsTrimmedAndLast) {
  ChainedError e = two_messages();
  // Trailing spaces and blank lines are removed from the backtrace while its leading indent stays,
  // and it is appended after the causes under its own heading.
  e.set_backtrace("  0: main\n  1: start  \n\n");
  EXPECT_EQ(e.debug(),
            "cannot write\n\nCaused by:\n    disk full\n\nStack backtrace:\n  0: main\n  1: start");
}

TEST(ChainedError, WrapsAnotherErrorWithItsCauses) {
  // from turns an enum error into a chain whose outer message is the enum's full display. The
  // wrapped chain's own messages follow, three in all.
  ChainedError e = ChainedError::from(ExerciseSchedulerError::ScoreExercise(two_messages()));
  EXPECT_EQ(e.display(), "cannot score exercise: cannot write");
  EXPECT_EQ(e.messages(), (std::vector<std::string>{"cannot score exercise: cannot write",
                                                    "cannot write", "disk full"}));
  EXPECT_EQ(
      e.debug(),
      "cannot score exercise: cannot write\n\nCaused by:\n    0: cannot write\n    1: disk full");
  // Passing a chain through into_chained adds no layer: the count stays at three.
  ChainedError passed_up = into_chained(std::move(e));
  EXPECT_EQ(passed_up.chain().size(), 3u);
}

TEST(ErrorEnums, DisplayTexts) {
  // u is reused as the unit in every variant that takes one.
  const InternedString u("ludora::en::words::1");
  auto c = [] { return two_messages(); };
  struct Case {
    std::string display;
    std::string expected;
  };
  const Case cases[] = {
      {BlacklistError::AddUnit(u, c()).display(),
       "cannot add unit ludora::en::words::1 to the blacklist: cannot write"},
      {BlacklistError::GetEntries(c()).display(),
       "cannot get entries from the blacklist: cannot write"},
      {BlacklistError::RemovePrefix("ludora::", c()).display(),
       "cannot remove entries with prefix ludora:: from the blacklist: cannot write"},
      {BlacklistError::RemoveUnit(u, c()).display(),
       "cannot remove unit ludora::en::words::1 from the blacklist: cannot write"},
      {ExerciseSchedulerError::GetExerciseBatch(c()).display(),
       "cannot retrieve exercise batch: cannot write"},
      {ExerciseSchedulerError::ScoreExercise(c()).display(), "cannot score exercise: cannot write"},
      {ExerciseSchedulerError::GetUnitScore(u, c()).display(),
       "cannot get score for unit ludora::en::words::1: cannot write"},
      {PracticeRewardsError::GetRewards(u, c()).display(),
       "cannot get rewards for unit ludora::en::words::1: cannot write"},
      {PracticeRewardsError::RecordReward(u, c()).display(),
       "cannot record reward for unit ludora::en::words::1: cannot write"},
      {PracticeRewardsError::TrimReward(c()).display(), "cannot trim rewards: cannot write"},
      {PracticeRewardsError::RemovePrefix("a\"b", c()).display(),
       "cannot remove rewards from units matching prefix a\"b: cannot write"},
      {PracticeStatsError::GetScores(u, c()).display(),
       "cannot get scores for unit ludora::en::words::1: cannot write"},
      {PracticeStatsError::RecordScore(u, c()).display(),
       "cannot record score for unit ludora::en::words::1: cannot write"},
      {PracticeStatsError::TrimScores(c()).display(), "cannot trim scores: cannot write"},
      {PracticeStatsError::RemovePrefix("x::", c()).display(),
       "cannot remove scores from units matching prefix x::: cannot write"},
      {PreferencesManagerError::GetUserPreferences(c()).display(),
       "cannot get user preferences: cannot write"},
      {PreferencesManagerError::SetUserPreferences(c()).display(),
       "cannot set user preferences: cannot write"},
      {ReviewListError::AddUnit(u, c()).display(),
       "cannot add unit ludora::en::words::1 to the review list: cannot write"},
      {ReviewListError::GetEntries(c()).display(),
       "cannot retrieve the entries from the review list: cannot write"},
      {ReviewListError::RemoveUnit(u, c()).display(),
       "cannot remove unit ludora::en::words::1 from the review list: cannot write"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.display, k.expected);

  // Only the unit name and the wrapped suffix are checked for this variant; ": cannot write" is
  // fourteen characters, hence the substr offset.
  const std::string download = TranscriptionDownloaderError::DownloadAsset(u, c()).display();
  EXPECT_NE(download.find("ludora::en::words::1"), std::string::npos);
  EXPECT_EQ(download.substr(download.size() - 14), ": cannot write");
}

// debug prints the variant name with its arguments in parentheses. String arguments are quoted,
// with quotes and backslashes escaped, and the wrapped chain appears in its own debug layout,
// including the multi-line cause block.
TEST(ErrorEnums, DebugTexts) {
  EXPECT_EQ(BlacklistError::AddUnit(InternedString("a\"b"), ChainedError::msg("boom")).debug(),
            "AddUnit(\"a\\\"b\", boom)");
  EXPECT_EQ(PracticeStatsError::RemovePrefix("p\\", two_messages()).debug(),
            "RemovePrefix(\"p\\\\\", cannot write\n\nCaused by:\n    disk full)");
  EXPECT_EQ(ExerciseSchedulerError::ScoreExercise(ChainedError::msg("boom")).debug(),
            "ScoreExercise(boom)");
}

// The enum's source is the wrapped chain itself, so the walk starts at its outermost message "no
// score" rather than at the enum's display.
TEST(ErrorEnums, SourceContinuesTheCauseChain) {
  auto e = ExerciseSchedulerError::GetUnitScore(
      InternedString("u"), ChainedError::msg("locked").context("no trials").context("no score"));
  ASSERT_NE(e.source(), nullptr);
  EXPECT_EQ(sources_of(e), (std::vector<std::string>{"no score", "no trials", "locked"}));
  // Every variant has a source, even around a lone message.
  EXPECT_NE(ReviewListError::GetEntries(ChainedError::msg("x")).source(), nullptr);
  // kind() and unit() expose which variant was built and the unit it carries.
  EXPECT_EQ(e.kind(), error::ExerciseSchedulerErrorKind::GetUnitScore);
  EXPECT_EQ(e.unit(), InternedString("u"));
}

}  // namespace
}  // namespace vantu
