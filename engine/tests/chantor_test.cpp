/*
 * Tests the chantor's default options, one recitation cycle run step by step, and the thread
 * lifecycle of the VantuChantor wrapper. `recite` takes the options, a StopReceiver, a CycleCount,
 * an Output that receives the text, and a callback it calls once per step with that step's pause
 * in nanoseconds. The receiver shares a ChannelState with a StopSender. Here the sender is kept
 * but never used to stop, so only the cycle limit ends the recitation.
 */
#include "vantu/chantor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace vantu::chantor {
namespace {

// Collects every byte it is given and always reports success, so a test can compare the start of
// the output with the prelude.
struct CountingOutput final : ::chantor::detail::Output {
  std::string bytes;
  bool write(std::string_view b) override {
    bytes += b;
    return true;
  }
};

TEST(VantuChantor, DefaultTextsHaveTheirLengthsAndShapes) {
  auto options = default_options();
  ASSERT_TRUE(options.prelude && options.conclusion);
  const std::string& prelude = *options.prelude;
  const std::string& conclusion = *options.conclusion;
  EXPECT_EQ(prelude.size(), 555u);
  EXPECT_EQ(conclusion.size(), 108u);
  EXPECT_EQ(std::count(prelude.begin(), prelude.end(), '\n'), 16);
  EXPECT_EQ(std::count(conclusion.begin(), conclusion.end(), '\n'), 4);
  EXPECT_EQ(prelude.back(), '\n');
  EXPECT_EQ(conclusion.back(), '\n');
  // A single Tibetan letter (U+0F40 to U+0F6C), then an empty line.
  ASSERT_GE(prelude.size(), 5u);
  EXPECT_EQ(prelude.substr(0, 2), "\xE0\xBD");
  EXPECT_EQ(prelude.substr(3, 2), "\n\n");
  // Each byte after the opening letter and blank line must be part of a multibyte sequence, a
  // newline, a space or an uppercase ASCII letter. The offending char is printed on failure.
  for (char c : prelude.substr(5) + conclusion) {
    auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x80 || c == '\n' || c == ' ' || (c >= 'A' && c <= 'Z')) << c;
  }
  // With no repeats and no cycle limit, the defaults recite until they are stopped.
  EXPECT_FALSE(options.prelude_repeats || options.conclusion_repeats || options.cycle_limit);
  EXPECT_EQ(options.rate_ns, 108'000u);
  ASSERT_EQ(options.syllable_lists.size(), 2u);
  EXPECT_EQ(options.syllable_lists[0].syllables,
            (std::vector<std::string>{"om", "a", "ra", "pa", "tsa", "na", "dhi"}));
  EXPECT_EQ(options.syllable_lists[1].syllables.size(), 19u);
  EXPECT_EQ(options.syllable_lists[1].syllables[7], "r\u00E9");
  for (const auto& list : options.syllable_lists) EXPECT_EQ(list.repeats, 108u);
}

TEST(VantuChantor, OneDefaultCycleIs3426Steps) {
  auto options = default_options();
  // A limit of one makes `recite` return on the test's own thread after a single cycle.
  options.cycle_limit = 1;
  auto state = std::make_shared<::chantor::detail::ChannelState>();
  ::chantor::detail::StopSender sender(state);
  ::chantor::CycleCount count;
  CountingOutput out;
  std::uint64_t steps = 0;
  std::uint64_t slept = 0;
  ::chantor::detail::recite(options, ::chantor::detail::StopReceiver(state), count, out,
                            [&](std::uint64_t ns) {
                              // Each call is one step, so the step count and the summed pause come
                              // out without waiting on a clock: 3426 steps × 108,000 ns =
                              // 370,008,000 ns, about 0.37 s.
                              ++steps;
                              slept += ns;
                            });
  EXPECT_EQ(steps, 3426u);
  EXPECT_EQ(slept, 3426u * 108'000u);
  EXPECT_EQ(count.get(), 1u);
  EXPECT_EQ(out.bytes.substr(0, 555), *options.prelude);
}

TEST(VantuChantor, StartsAndEndsWhenDropped) {
  std::shared_ptr<const ::chantor::CycleCount> count;
  {
    VantuChantor chantor;
    count = chantor.chantor().cycle_count();
    ASSERT_TRUE(chantor.start().has_value());
    EXPECT_TRUE(chantor.chantor().running());
    // The test's copy plus two more are held while the chantor runs. The loop below waits until
    // only the test's copy is left.
    EXPECT_EQ(count.use_count(), 3);
  }
  // The thread finishes the cycle it is in (about 0.37 s of sleep) and lets go of the count.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 5 ms, for at most 10 s.
  while (count.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(count.use_count(), 1);
}

}  // namespace
}  // namespace vantu::chantor
