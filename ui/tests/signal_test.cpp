/*
 * Tests signals and memos. A memo re-runs only when something it read by call syntax changes,
 * renews those reads at every run, and notifies its own readers only when its value differs.
 * Writes inside batch or through a write guard notify once at the end. Copies of a signal share
 * one value, and a destroyed memo is no longer re-run.
 */
#include "ui/signal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::Memo;
using ui::Signal;

TEST(Signal, MemoFollowsTheSignalsItReadAndNoOthers) {
  Signal<int> a(1);
  Signal<int> b(10);
  int runs = 0;
  // Runs once at construction, so runs is already 1 before any set.
  Memo<int> sum([&] {
    ++runs;
    return a() + b.peek();  // peek does not subscribe
  });
  EXPECT_EQ(sum.peek(), 11);
  EXPECT_EQ(runs, 1);
  a.set(2);
  EXPECT_EQ(sum.peek(), 12);
  EXPECT_EQ(runs, 2);
  b.set(20);
  // b was only peeked, so this write leaves the memo alone and its value stays at 12.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(sum.peek(), 12);
}

TEST(Signal, SubscriptionsAreRenewedAtEveryRun) {
  Signal<bool> use_left(true);
  Signal<int> left(1);
  Signal<int> right(2);
  int runs = 0;
  Memo<int> pick([&] {
    ++runs;
    return use_left() ? left() : right();
  });
  // After the switch the memo reads right and no longer depends on left.
  use_left.set(false);
  EXPECT_EQ(pick.peek(), 2);
  const int before = runs;
  left.set(5);  // no longer read
  EXPECT_EQ(runs, before);
  right.set(7);
  EXPECT_EQ(pick.peek(), 7);
}

TEST(Signal, MemoNotifiesItsReadersOnlyWhenItsValueChanges) {
  Signal<int> n(1);
  Memo<bool> even([&] { return n() % 2 == 0; });
  int reader_runs = 0;
  Memo<std::string> label([&] {
    ++reader_runs;
    return even() ? std::string("even") : std::string("odd");
  });
  EXPECT_EQ(reader_runs, 1);
  n.set(3);  // still odd: the cut-off keeps the reader
  EXPECT_EQ(reader_runs, 1);
  n.set(4);
  EXPECT_EQ(reader_runs, 2);
  EXPECT_EQ(label.peek(), "even");
}

TEST(Signal, WritesInOneBatchNotifyOnceAtTheEnd) {
  Signal<int> a(0);
  Signal<int> b(0);
  int runs = 0;
  std::vector<int> seen;
  Memo<int> sum([&] {
    ++runs;
    seen.push_back(a() + b());
    return a() + b();
  });
  // Three writes, two of them to a: the memo re-runs once afterwards and sees only the final
  // values 3 and 2.
  ui::batch([&] {
    a.set(1);
    b.set(2);
    a.set(3);
    EXPECT_EQ(runs, 1);  // nothing re-ran inside the batch
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen.back(), 5);
}

TEST(Signal, WriteGuardNotifiesWhenReleased) {
  Signal<std::vector<int>> items(std::vector<int>{1, 2});
  int runs = 0;
  Memo<std::size_t> count([&] {
    ++runs;
    return items().size();
  });
  {
    // The guard gives mutable access to the vector, and notification waits until the guard leaves
    // scope.
    auto w = items.write();
    w->push_back(3);
    (*w).push_back(4);
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(count.peek(), 4u);
}

TEST(Signal, CopiesShareOneValue) {
  Signal<int> a(1);
  Signal<int> copy = a;
  copy.set(9);
  EXPECT_EQ(a.peek(), 9);
  EXPECT_EQ(a, copy);
  // Equality compares which value two signals share, not its content, so an unrelated signal
  // holding 9 differs.
  EXPECT_FALSE(a == Signal<int>(9));
}

TEST(Signal, ChainedMemosSettleWithFreshValues) {
  Signal<int> n(1);
  Memo<int> doubled([&] { return n() * 2; });
  std::vector<std::pair<int, int>> seen;
  // Reads the signal and a memo of it: must never see the two out of step.
  Memo<int> both([&] {
    // Records every pair read, so the loop below can check that doubled was always refreshed
    // before this memo read it.
    seen.emplace_back(n(), doubled());
    return n() + doubled();
  });
  n.set(5);
  EXPECT_EQ(both.peek(), 15);
  for (const auto& [value, twice] : seen) EXPECT_EQ(twice, value * 2);
}

TEST(Signal, AMemoThatDiesIsNotNotified) {
  Signal<int> n(1);
  int runs = 0;
  {
    Memo<int> m([&] {
      ++runs;
      return n();
    });
  }
  // The memo was destroyed at the end of its block, so this write re-runs nothing.
  n.set(2);
  EXPECT_EQ(runs, 1);
}

}  // namespace
