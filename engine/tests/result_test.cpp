/*
 * Checks the early-return macros on Result. VANTU_LET binds a success value or returns the error,
 * VANTU_TRY drops the value or returns the error, and their _CONTEXT forms wrap a failure with a
 * message first. Two helpers succeed or fail on demand, one with ChainedError and one with an
 * enumeration error. Lambdas record the steps they reach, so each test shows where control
 * stopped.
 */
#include "vantu/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vantu/error.hpp"

namespace vantu {
namespace {

// Fails with the bare message "no box" when ok is false. Otherwise it returns a unique_ptr, which
// cannot be copied, so VANTU_LET has to move the value out.
Result<std::unique_ptr<int>, ChainedError> boxed(bool ok, int value) {
  if (!ok) return fail("no box");
  return std::make_unique<int>(value);
}

// Fails with the TrimScores variant, whose cause is a ChainedError holding "busy". Succeeds with
// no value otherwise.
Result<void, error::PracticeStatsError> trimmed(bool ok) {
  if (!ok) return unexpected(error::PracticeStatsError::TrimScores(ChainedError::msg("busy")));
  return {};
}

TEST(ResultMacros, TryAndLetPassTheErrorOnUnchanged) {
  std::vector<std::string> steps;
  // A full run gives 2 + 1 = 3 and reaches both steps. A failing second call stops after "a", and
  // a failing first call stops before any step.
  auto run = [&](bool first, bool second) -> Result<int, ChainedError> {
    VANTU_LET(a, boxed(first, 2));
    steps.push_back("a");
    VANTU_TRY(boxed(second, 0));
    steps.push_back("b");
    return *a + 1;
  };

  auto ok = run(true, true);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 3);
  EXPECT_EQ(steps, (std::vector<std::string>{"a", "b"}));

  steps.clear();
  auto second = run(true, false);
  ASSERT_FALSE(second.has_value());
  // The plain forms add no message of their own, so the callee's single message comes back
  // unchanged.
  EXPECT_EQ(second.error().messages(), (std::vector<std::string>{"no box"}));
  EXPECT_EQ(steps, (std::vector<std::string>{"a"}));

  steps.clear();
  auto first = run(false, true);
  ASSERT_FALSE(first.has_value());
  EXPECT_TRUE(steps.empty());
}

TEST(ResultMacros, ContextFormsWrapTheErrorWithAMessage) {
  int made = 0;
  auto message = [&] {
    ++made;
    return std::string("cannot open the store");
  };
  auto run = [&](bool first, bool second) -> Result<int, ChainedError> {
    // message() is written as an argument, yet the made counter shows it is evaluated only when
    // boxed fails.
    VANTU_LET_CONTEXT(a, boxed(first, 4), message());
    VANTU_TRY_CONTEXT(trimmed(second), "cannot tidy up");
    return *a;
  };

  auto ok = run(true, true);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 4);
  EXPECT_EQ(made, 0);  // the message is only made for a failure

  auto let_failed = run(false, true);
  ASSERT_FALSE(let_failed.has_value());
  EXPECT_EQ(let_failed.error().messages(),
            (std::vector<std::string>{"cannot open the store", "no box"}));
  EXPECT_EQ(made, 1);

  // An enumeration error becomes the innermost element, its cause still reachable.
  auto try_failed = run(true, false);
  ASSERT_FALSE(try_failed.has_value());
  // The chain lists the context first, then the enumeration error's display text, then its own
  // cause.
  EXPECT_EQ(try_failed.error().messages(),
            (std::vector<std::string>{"cannot tidy up", "cannot trim scores: busy", "busy"}));
}

// The lambda returns the same enumeration type as trimmed, so VANTU_TRY passes the variant through
// as it is and kind() still reports TrimScores.
TEST(ResultMacros, TryKeepsAnEnumerationErrorOfTheSameType) {
  auto run = [](bool ok) -> Result<int, error::PracticeStatsError> {
    VANTU_TRY(trimmed(ok));
    return 1;
  };
  EXPECT_EQ(run(true).value_or(0), 1);
  auto r = run(false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), error::PracticeStatsErrorKind::TrimScores);
  EXPECT_EQ(r.error().display(), "cannot trim scores: busy");
}

}  // namespace
}  // namespace vantu
