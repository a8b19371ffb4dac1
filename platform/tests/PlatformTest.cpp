// Tests of BinarySemaphore: a semaphore with a maximum count and timed waits,
// in place of the kernel's semaphore objects.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/BinarySemaphore.h"
#include "platform/Clock.h"
#include "platform/Threads.h"

TEST(Platform, CounterIsMonotonicWithFixedFrequency) {
  int64_t a = plat::HighResCounter();
  plat::SleepMs(0);  // raised to 1 ms
  int64_t b = plat::HighResCounter();
  EXPECT_EQ(plat::HighResFrequency(), 1000000000LL);
  EXPECT_GE(b - a, 1000000LL);
}

TEST(Platform, SemaphoreTimedWaitAndReleaseAtMaximum) {
  plat::Semaphore sem(1, 1);
  EXPECT_FALSE(sem.Release());  // already at the maximum: no change
  EXPECT_EQ(sem.Count(), 1);
  EXPECT_TRUE(sem.Wait(0));
  int64_t t0 = plat::HighResCounter();
  EXPECT_FALSE(sem.Wait(20));
  EXPECT_GE(plat::HighResCounter() - t0, 15000000LL);
  EXPECT_TRUE(sem.Release());
  EXPECT_TRUE(sem.Wait(plat::kInfinite));
}

TEST(Platform, ThreadRunsWithItsOwnId) {
  std::atomic<uint32_t> seen{0};
  plat::ThreadHandle th;
  ASSERT_TRUE(th.Start([&] { seen = plat::CurrentThreadId(); }));
  th.Join();
  EXPECT_NE(seen.load(), 0u);
  EXPECT_NE(seen.load(), plat::CurrentThreadId());
  EXPECT_EQ(seen.load(), th.Id());
  EXPECT_FALSE(th.Running());
}
