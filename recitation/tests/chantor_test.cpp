/*
 * Tests run detail::recite against a Recording output whose sleep callback closes each step, so a
 * step is the bytes written between two sleeps. Channel joins a sender and a receiver over one
 * state and keeps the sender optional so it can be dropped. Other tests trace Pacer slicing,
 * DiscardingOutput flush counting and character_length on stray bytes. The Chantor tests run real
 * detached threads and detect their end through the count handle's use_count, because those
 * threads are never joined.
 */
#include "chantor/chantor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace chantor {
namespace {

using detail::ChannelState;
using detail::Ended;
using detail::StopReceiver;
using detail::StopSender;

// Records what each step wrote: the bytes written since the previous sleep.
struct Recording final : detail::Output {
  std::vector<std::string> steps;
  std::string pending;
  std::vector<std::uint64_t> sleeps;
  bool write(std::string_view bytes) override {
    pending += bytes;
    return true;
  }
  // The callback captures this, so the Recording must outlive it. pending is cleared after the
  // move because a moved-from string has an unspecified value.
  std::function<void(std::uint64_t)> sleeper() {
    return [this](std::uint64_t ns) {
      sleeps.push_back(ns);
      steps.push_back(std::move(pending));
      pending.clear();
    };
  }
};

struct FailingOutput final : detail::Output {
  // Every write fails, so recite ends at its first write.
  bool write(std::string_view) override { return false; }
};

struct Channel {
  std::shared_ptr<ChannelState> state = std::make_shared<ChannelState>();
  // Optional so a test can reset it and disconnect the channel.
  std::optional<StopSender> sender{StopSender(state)};
  StopReceiver receiver{state};
};

TEST(Recite, StepsOfACycle) {
  struct Case {
    const char* name;
    ChantorOptions options;
    std::uint64_t cycles;
    std::vector<std::string> steps;
  };
  // Second case traced: prelude "ab" gives 2 steps, {"om","a"} twice gives 4, {"ra"} with no
  // repeats once gives 1, conclusion "z" gives 1; 8 steps in all, each followed by a sleep of 5.
  // In the third case conclusion_repeats 0 drops "yz".
  const std::vector<Case> cases = {
      {"limit zero recites nothing", {.prelude = "ab", .cycle_limit = 0, .rate_ns = 5}, 0, {}},
      {"prelude, lists and conclusion in order",
       {.prelude = "ab",
        .syllable_lists = {{{"om", "a"}, 2}, {{"ra"}, std::nullopt}},
        .conclusion = "z",
        .cycle_limit = 1,
        .rate_ns = 5},
       1,
       {"a", "b", "om\n", "a\n", "om\n", "a\n", "ra\n", "z"}},
      {"repeats of prelude and conclusion",
       {.prelude = "x",
        .prelude_repeats = 3,
        .conclusion = "yz",
        .conclusion_repeats = 0,
        .cycle_limit = 1,
        .rate_ns = 5},
       1,
       {"x", "x", "x"}},
      {"empty and zero-repeat lists add nothing",
       {.syllable_lists = {{{}, 5}, {{"ta", "re"}, 0}, {{"tu"}, 1}},
        .cycle_limit = 2,
        .rate_ns = 5},
       2,
       {"tu\n", "tu\n"}},
      {"one multi-byte character per step",
       {.prelude = "a\xC3\xA9\xE0\xBD\xA8\xF0\x9F\x98\x80\n", .cycle_limit = 1, .rate_ns = 5},
       1,
       {"a", "\xC3\xA9", "\xE0\xBD\xA8", "\xF0\x9F\x98\x80", "\n"}},
      {"three cycles",
       {.prelude = "ab", .cycle_limit = 3, .rate_ns = 5},
       3,
       {"a", "b", "a", "b", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel channel;
    CycleCount count;
    Recording out;
    // Nothing is ever sent, so only the cycle limit can end these runs.
    EXPECT_EQ(detail::recite(c.options, channel.receiver, count, out, out.sleeper()),
              Ended::CycleLimit);
    EXPECT_EQ(count.get(), c.cycles);
    EXPECT_EQ(out.steps, c.steps);
    // Empty pending shows every write was followed by a sleep.
    EXPECT_TRUE(out.pending.empty());
    EXPECT_EQ(out.sleeps, std::vector<std::uint64_t>(c.steps.size(), 5));
  }
}

TEST(Recite, StopIsSeenOnlyBetweenCycles) {
  // No cycle_limit, so only a stop ends these runs.
  const ChantorOptions options{.prelude = "abc", .rate_ns = 1};

  {
    SCOPED_TRACE("message before the first check");
    Channel channel;
    channel.sender->send();
    CycleCount count;
    Recording out;
    EXPECT_EQ(detail::recite(options, channel.receiver, count, out, out.sleeper()), Ended::Stopped);
    EXPECT_EQ(count.get(), 0u);
    EXPECT_TRUE(out.steps.empty());
  }
  {
    SCOPED_TRACE("sender dropped before the first check");
    Channel channel;
    channel.sender.reset();
    CycleCount count;
    Recording out;
    EXPECT_EQ(detail::recite(options, channel.receiver, count, out, out.sleeper()), Ended::Stopped);
    EXPECT_EQ(count.get(), 0u);
  }
  {
    SCOPED_TRACE("message in the middle of a cycle");
    Channel channel;
    CycleCount count;
    Recording out;
    auto record = out.sleeper();
    auto sleeper = [&](std::uint64_t ns) {
      record(ns);
      // The message arrives after step "b"; the cycle still finishes with "c" and is counted
      // before the next check stops it.
      if (out.steps.size() == 2) channel.sender->send();
    };
    EXPECT_EQ(detail::recite(options, channel.receiver, count, out, sleeper), Ended::Stopped);
    EXPECT_EQ(count.get(), 1u);
    EXPECT_EQ(out.steps, (std::vector<std::string>{"a", "b", "c"}));
  }
}

TEST(Recite, FailedWriteEndsWithoutCounting) {
  Channel channel;
  CycleCount count;
  FailingOutput out;
  for (const ChantorOptions& options :
       {ChantorOptions{.prelude = "a", .rate_ns = 1},
        ChantorOptions{.syllable_lists = {{{"om"}, 1}}, .rate_ns = 1},
        ChantorOptions{.conclusion = "z", .rate_ns = 1}}) {
    // One shared count: each option set fails at its first write, in prelude, syllable list or
    // conclusion.
    EXPECT_EQ(detail::recite(options, channel.receiver, count, out, [](std::uint64_t) {}),
              Ended::WriteFailed);
  }
  EXPECT_EQ(count.get(), 0u);
}

TEST(Pacer, SleepsTheSameTotalInFewerSlices) {
  struct Case {
    std::uint64_t step_ns;
    int steps;
    std::vector<std::uint64_t> slices;
  };
  // Quantum 9 traced: steps of 3 owe 3, 6, 9, so every third step sleeps 9; ten steps give three
  // slices and 3 ns left owed. Steps of 0 never reach the quantum.
  for (const Case& c : std::vector<Case>{
           {3, 10, {9, 9, 9}},     // the last 3 ns are still owed
           {10, 3, {10, 10, 10}},  // a step longer than the quantum sleeps at once
           {25, 2, {25, 25}},
           {0, 5, {}},
       }) {
    SCOPED_TRACE(c.step_ns);
    std::vector<std::uint64_t> slept;
    detail::Pacer pacer(9, [&](std::uint64_t ns) { slept.push_back(ns); });
    for (int i = 0; i < c.steps; ++i) pacer(c.step_ns);
    EXPECT_EQ(slept, c.slices);
  }
}

TEST(DiscardingOutput, FlushesOnlyWhenTheBufferIsFull) {
  detail::DiscardingOutput out;
  EXPECT_TRUE(out.write(std::string(detail::DiscardingOutput::kBufferSize - 1, 'a')));
  // 8191 + 1 bytes fill the buffer exactly, with no flush yet.
  EXPECT_TRUE(out.write("b"));
  EXPECT_EQ(out.flushes(), 0u);
  EXPECT_TRUE(out.write("c"));
  EXPECT_EQ(out.flushes(), 1u);
  // 1 byte is buffered; 8191 more fill it, then the remaining 16,385 bytes cause flushes 2, 3 and
  // 4, leaving 1 byte buffered.
  EXPECT_TRUE(out.write(std::string(3 * detail::DiscardingOutput::kBufferSize, 'd')));
  EXPECT_EQ(out.flushes(), 4u);
}

TEST(CharacterLength, StrayBytesCountAsOneCharacter) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  // "\xC3x" has no continuation, "\xE0\xBD" is cut short, 0x80 is a continuation lead and 0xFF has
  // no class; each gives 1.
  for (const Case& c : std::vector<Case>{{"a", 1},
                                         {"\xC3\xA9x", 2},
                                         {"\xE0\xBD\xA8", 3},
                                         {"\xF0\x9F\x98\x80", 4},
                                         {"\xC3", 1},
                                         {"\xC3x", 1},
                                         {"\x80\x80", 1},
                                         {"\xE0\xBD", 1},
                                         {"\xFF", 1}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detail::character_length(c.text), c.length);
  }
}

// A thread holds a copy of the count handle until it ends.
bool wait_for_threads(const std::shared_ptr<const CycleCount>& handle, long holders) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Each live thread holds one copy of the handle, on top of the holders the caller counts.
  while (handle.use_count() > holders) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Chantor, StopWithoutAThreadDoesNothing) {
  Chantor chantor(ChantorOptions{.prelude = "a", .rate_ns = 1});
  EXPECT_FALSE(chantor.running());
  EXPECT_TRUE(chantor.stop().has_value());
  EXPECT_FALSE(chantor.running());
  // The Chantor's member plus the temporary that cycle_count() returns.
  EXPECT_EQ(chantor.cycle_count().use_count(), 2);
  EXPECT_EQ(chantor.cycle_count()->get(), 0u);
}

TEST(Chantor, ThreadEndsAtItsCycleLimit) {
  // With a limit of 0 the thread ends without reciting.
  for (std::uint64_t limit : {0u, 3u}) {
    SCOPED_TRACE(limit);
    Chantor chantor(ChantorOptions{.prelude = "ab", .cycle_limit = limit, .rate_ns = 1000});
    auto count = chantor.cycle_count();
    ASSERT_TRUE(chantor.start().has_value());
    EXPECT_TRUE(chantor.running());
    // Two holders: the test's copy and the Chantor's, so no thread is left.
    ASSERT_TRUE(wait_for_threads(count, 2));
    EXPECT_EQ(count->get(), limit);
  }
}

TEST(Chantor, StopEndsTheThreadWithinOneCycle) {
  // Long steps: the stop must arrive while the first cycle still runs, even on a busy machine.
  Chantor chantor(ChantorOptions{.prelude = "ab", .rate_ns = 250'000'000});
  auto count = chantor.cycle_count();
  ASSERT_TRUE(chantor.start().has_value());
  // Each cycle takes about 500 ms, so at most the first cycle can finish.
  ASSERT_TRUE(chantor.stop().has_value());
  EXPECT_FALSE(chantor.running());
  ASSERT_TRUE(wait_for_threads(count, 2));
  EXPECT_LE(count->get(), 1u);
}

TEST(Chantor, RestartStopsTheOldThreadAndSharesTheCount) {
  Chantor chantor(ChantorOptions{.prelude = "ab", .rate_ns = 100'000});
  auto count = chantor.cycle_count();
  ASSERT_TRUE(chantor.start().has_value());
  // The second start stops the first thread and starts another.
  ASSERT_TRUE(chantor.start().has_value());
  EXPECT_TRUE(chantor.running());
  // The first thread ends; the second keeps reciting and adding to the same count.
  ASSERT_TRUE(wait_for_threads(count, 3));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count->get() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(count->get(), 3u);
  // Exactly one thread is still alive.
  EXPECT_EQ(count.use_count(), 3);
  ASSERT_TRUE(chantor.stop().has_value());
  EXPECT_TRUE(wait_for_threads(count, 2));
}

TEST(Chantor, DroppingTheValueEndsItsThread) {
  std::shared_ptr<const CycleCount> count;
  {
    Chantor chantor(ChantorOptions{.prelude = "ab", .rate_ns = 100'000});
    count = chantor.cycle_count();
    ASSERT_TRUE(chantor.start().has_value());
  }
  // Destroying the Chantor destroys its sender and disconnects the channel; only the test's copy
  // remains.
  EXPECT_TRUE(wait_for_threads(count, 1));
}

}  // namespace
}  // namespace chantor
