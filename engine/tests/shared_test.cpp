/*
 * Exercises Shared<T>, a handle whose copies point at one object behind one reader-writer lock,
 * reached through read() and write() guards. The tests hold guards across threads to show three
 * things. A thread may take the shared lock again while a writer waits. Other threads' new readers
 * queue behind that writer. Interface-typed handles made from one object share its lock.
 * wait_until polls a condition so a test can act once a writer is known to be blocked.
 */
#include "vantu/shared.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantu {
namespace {

using namespace std::chrono_literals;

struct Counter {
  virtual ~Counter() = default;
  virtual int get() const = 0;
  virtual void bump() = 0;
};
struct LocalCounter final : Counter {
  int value = 0;
  int get() const override { return value; }
  void bump() override { ++value; }
};

// Polls every millisecond for up to five seconds and returns either way; callers check the
// condition afterwards when they rely on it.
void wait_until(const std::function<bool()>& cond) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!cond() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
}

TEST(Shared, CopiesShareOneObject) {
  auto a = Shared<Counter>::make<LocalCounter>();
  Shared<Counter> b = a;
  b.write()->bump();
  EXPECT_EQ(a.read()->get(), 1);
  EXPECT_TRUE(a.same_as(b));
  EXPECT_EQ(a.use_count(), 2);
}

TEST(Shared, NestedSharedHoldWhileAWriterWaits) {
  auto shared = Shared<Counter>::make<LocalCounter>();
  std::atomic<bool> nested_ok{false};
  std::atomic<bool> writer_done{false};

  // Held in a unique_ptr so this read guard can be dropped at a chosen point with reset().
  auto first = std::make_unique<ReadGuard<Counter>>(shared.read());
  std::thread writer([&] {
    shared.write()->bump();
    writer_done = true;
  });
  wait_until([&] { return shared.mutex().writers_waiting() == 1; });
  ASSERT_EQ(shared.mutex().writers_waiting(), 1u);

  // The reader takes the lock again while the writer waits; a writer-preferring lock
  // without reentrancy would deadlock here.
  {
    auto again = shared.read();
    nested_ok = true;
    EXPECT_EQ(shared.mutex().held_shared_by_this_thread(), 2u);
    EXPECT_EQ(again->get(), 0);
  }
  EXPECT_TRUE(nested_ok);
  // The writer still blocks, since the first read guard is held.
  EXPECT_FALSE(writer_done);
  first.reset();
  writer.join();
  EXPECT_TRUE(writer_done);
  EXPECT_EQ(shared.read()->get(), 1);
  EXPECT_EQ(shared.mutex().held_shared_by_this_thread(), 0u);
}

TEST(Shared, NewReadersWaitBehindAWaitingWriter) {
  auto shared = Shared<Counter>::make<LocalCounter>();
  auto first = std::make_unique<ReadGuard<Counter>>(shared.read());
  std::thread writer([&] { shared.write()->bump(); });
  wait_until([&] { return shared.mutex().writers_waiting() == 1; });

  std::atomic<int> seen{-1};
  std::thread reader([&] { seen = shared.read()->get(); });
  // Gives the reader time to reach the lock before the check.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(seen, -1);  // held back by the waiting writer
  first.reset();
  writer.join();
  reader.join();
  EXPECT_EQ(seen, 1);  // it read after the write
}

TEST(Shared, ManyThreadsCountExactly) {
  auto shared = Shared<Counter>::make<LocalCounter>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // Each thread writes on every fourth pass, 250 times out of 1000, so eight threads make
        // 2000 bumps; the other passes hold two nested read guards, which must see the same value.
        if (i % 4 == 0) {
          shared.write()->bump();
        } else {
          auto outer = shared.read();
          auto inner = shared.read();
          EXPECT_EQ(outer->get(), inner->get());
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared.read()->get(), 8 * 250);
}

}  // namespace
}  // namespace vantu

namespace vantu {
namespace {

struct Named {
  virtual ~Named() = default;
  virtual std::string name() const = 0;
};
struct Both final : Counter, Named {
  int value = 0;
  int get() const override { return value; }
  void bump() override { ++value; }
  std::string name() const override { return "both"; }
};

TEST(Shared, InterfaceHandlesShareTheLock) {
  auto both = Shared<Both>::make<Both>();
  // Converting a Shared<Both> to an interface handle keeps the same object and lock, as the checks
  // below show.
  Shared<Counter> counter = both;
  Shared<Named> named = both;
  counter.write()->bump();
  EXPECT_EQ(both.read()->value, 1);
  EXPECT_EQ(named.read()->name(), "both");
  EXPECT_TRUE(counter.same_as(named));
  EXPECT_EQ(&counter.mutex(), &named.mutex());
  {
    auto r = named.read();
    EXPECT_EQ(counter.mutex().held_shared_by_this_thread(), 1u);
  }
}

}  // namespace
}  // namespace vantu
