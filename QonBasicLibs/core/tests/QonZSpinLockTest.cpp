// Tests of QonZSpinLock: one-byte spin locks and their scope guards.
#include <gtest/gtest.h>

#include <thread>

#include "QonBasicLibs/core/QonZSpinLock.h"

TEST(SpinLock, NullGuardHoldsNothing) {
  QonZSpinLockGuard g(nullptr);
  g.Unlock();
  g.Unlock();
}

TEST(SpinLock, GuardTakesAndReleasesOnce) {
  uint8_t b = 0;
  {
    QonZSpinLockGuard g(&b);
    EXPECT_EQ(b, 1);
    EXPECT_FALSE(QonZSpinLockTry(&b));
    g.Unlock();
    EXPECT_EQ(b, 0);
    b = 1;  // someone else's now: a second Unlock must not touch it
    g.Unlock();
    EXPECT_EQ(b, 1);
    b = 0;
  }
}

TEST(SpinLock, PairOnSameByteTakesItOnce) {
  uint8_t b = 0;
  {
    QonZSpinLockGuard2 g(&b, &b);
    EXPECT_EQ(b, 1);
  }
  EXPECT_EQ(b, 0);
}

TEST(SpinLockStress, PairInOppositeOrdersNeverDeadlocks) {
  uint8_t a = 0, b = 0;
  int counter = 0;
  auto work = [&](bool reversed) {
    for (int i = 0; i < 300; ++i) {
      QonZSpinLockGuard2 g(reversed ? &b : &a, reversed ? &a : &b);
      ++counter;
    }
  };
  std::thread t1(work, false), t2(work, true);
  t1.join();
  t2.join();
  EXPECT_EQ(counter, 600);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

// Short holds by four threads at once: each take waits in the brief look
// or in the sleeps, and no two threads are ever inside together.
TEST(SpinLockStress, ShortHoldsByManyThreadsExcludeEachOther) {
  uint8_t b = 0;
  int counter = 0, inside = 0, overlaps = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      QonZSpinLockGuard g(&b);
      if (++inside != 1) ++overlaps;
      ++counter;
      --inside;
    }
  };
  std::thread t1(work), t2(work), t3(work), t4(work);
  t1.join();
  t2.join();
  t3.join();
  t4.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(b, 0);
}

TEST(SpinLock, RecursiveLockCountsDepthPerOwner) {
  QonZRecursiveSpinLock l;
  EXPECT_EQ(l.TryLock(), 1);
  EXPECT_EQ(l.TryLock(), 1);
  EXPECT_EQ(l.depth, 2);
  int other = -1;
  std::thread([&] { other = l.TryLock(); }).join();
  EXPECT_EQ(other, 0);
  l.Unlock();
  std::thread([&] { other = l.TryLock(); }).join();
  EXPECT_EQ(other, 0);
  l.Unlock();
  std::thread([&] {
    other = l.TryLock();
    l.Unlock();
  }).join();
  EXPECT_EQ(other, 1);
  // Unlocking a free lock changes nothing.
  l.Unlock();
  EXPECT_EQ(l.depth, 0);
  EXPECT_EQ(l.lock, 0);
}

TEST(SpinLockStress, RecursiveGuardExcludesOtherThreads) {
  QonZRecursiveSpinLock l;
  long total = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      QonZRecursiveLockGuard g(&l);
      QonZRecursiveLockGuard g2(&l);
      total += 1;
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(total, 4000);
}
