// Tests of QonYMemAllocReal: allocator of the real-memory pool that keeps the
// process's minimum working set in step with the pool, so that the pool's
// memory stays resident.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/tiles/QonYMemAllocReal.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "platform/VirtualMemory.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

// A machine whose working-set minimum is a variable and whose system refuses
// minimums above a ceiling; every attempt is logged.
struct FakeSystem {
  static inline int64_t minimum = 0;
  static inline int64_t ceiling = 0;
  static inline std::vector<int64_t> tries;
  static inline std::vector<int64_t> maximums;
  static uint64_t Total() { return 256 * kMiB; }
  static uint64_t Available() { return 200 * kMiB; }
  static int64_t Minimum() { return minimum; }
  static bool Set(int64_t min, int64_t max) {
    tries.push_back(min);
    maximums.push_back(max);
    if (min < 1 || min > ceiling) return false;
    minimum = min;
    return true;
  }
  static bool Free(const char*, uint64_t* b) {
    *b = 0;
    return true;
  }
};

class FakeSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    static const TccbSystemFunctions f = {FakeSystem::Total, FakeSystem::Available, FakeSystem::Minimum,
                                          FakeSystem::Set,   FakeSystem::Free,      +[] { return true; }};
    TccbSystemServices::Install(&f);
    FakeSystem::tries.clear();
    FakeSystem::maximums.clear();
  }
  void TearDown() override {
    TccbSystemServices::Install(nullptr);
    TccbSystemServices::SetConfiguredTotal(0);
  }
};

TEST_F(FakeSystemTest, ConfiguredTotalReplacesTheMachines) {
  EXPECT_EQ(TccbSystemServices::GetTotalPhysicalMemory(), 256 * kMiB);
  EXPECT_EQ(TccbSystemServices::GetAvailablePhysicalMemory(), 200 * kMiB);
  TccbSystemServices::SetConfiguredTotal(128 * kMiB);
  EXPECT_EQ(TccbSystemServices::GetTotalPhysicalMemory(), 128 * kMiB);
  EXPECT_EQ(TccbSystemServices::GetAvailablePhysicalMemory(), 72 * kMiB);
  TccbSystemServices::SetConfiguredTotal(32 * kMiB);
  EXPECT_EQ(TccbSystemServices::GetAvailablePhysicalMemory(), 0);  // never below 0
  FakeSystem::minimum = 4 * kMiB;
  FakeSystem::ceiling = 64 * kMiB;
  EXPECT_EQ(TccbSystemServices::SetMinWorkingSet(5 * kMiB, -1), 0);
  EXPECT_EQ(FakeSystem::maximums.back(), 32 * kMiB);  // the configured total
  EXPECT_EQ(TccbSystemServices::SetMinWorkingSet(65 * kMiB, -1), TccbSystemServices::kWorkingSetRefused);
}

TEST_F(FakeSystemTest, WorkingSetGrowthBacksOffBySixteenths) {
  struct Case {
    int64_t current, ceiling, bytes;
    std::vector<int64_t> tries;
    int64_t after;
  } cases[] = {
      {1000, 1 << 30, 1600, {2700}, 2700},                  // current + b + b/16
      {1000, 2550, 1600, {2700, 2600, 2500}, 2500},         // refused twice
      {1000, 900, 1600, {2700, 2600, 2500, 2400, 2300, 2200, 2100, 2000, 1900, 1800, 1700, 1600, 1500, 1400,
                         1300, 1200, 1100}, 1000},          // never below the current value
      {1000, 1 << 30, -1600, {1000 + 100 - 1600}, 1000},    // lowering: one try, refused below 1
      {5000, 1 << 30, -1600, {5000 + 100 - 1600}, 3500},
      {1000, 1000, 8, {1008, 1007, 1006, 1005, 1004, 1003, 1002, 1001}, 1000},  // step 0 still ends
      {0, 1 << 30, 1600, {}, 0},                            // unknown working set: nothing
  };
  for (const Case& c : cases) {
    FakeSystem::minimum = c.current;
    FakeSystem::ceiling = c.ceiling;
    FakeSystem::tries.clear();
    GrowWorkingSet(c.bytes);
    EXPECT_EQ(FakeSystem::tries, c.tries) << c.current << " " << c.bytes;
    EXPECT_EQ(FakeSystem::minimum, c.after) << c.current << " " << c.bytes;
  }
}

TEST_F(FakeSystemTest, RealAllocatorKeepsTheWorkingSetInStep) {
  FakeSystem::minimum = kMiB;
  FakeSystem::ceiling = int64_t{1} << 40;
  QonYMemAllocReal a;
  EXPECT_EQ(a.ReservationFor(kMiB), static_cast<size_t>(kMiB));  // fields cleared: no extra room
  a.SetReserveFactor(3.0);
  char* p = static_cast<char*>(a.Alloc(kMiB));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FakeSystem::minimum, kMiB + kMiB + kMiB / 16);
  FakeSystem::tries.clear();
  EXPECT_EQ(a.Realloc(p, kMiB), p);  // same size: nothing asked
  EXPECT_TRUE(FakeSystem::tries.empty());
  EXPECT_EQ(a.Realloc(p, 3 * kMiB), p);
  EXPECT_EQ(FakeSystem::tries, std::vector<int64_t>{kMiB * 2 + kMiB / 16 + 2 * kMiB + 2 * kMiB / 16});
  EXPECT_EQ(a.Realloc(p, 5 * kMiB), nullptr);  // beyond the 4 MiB reservation
  ASSERT_TRUE(a.Commit(p, 3 * kMiB));
  std::memset(p, 0x3C, 3 * kMiB);
  FakeSystem::tries.clear();
  EXPECT_EQ(a.Realloc(p, kMiB), p);  // shrinking decommits, leaves the working set
  EXPECT_TRUE(FakeSystem::tries.empty());
  EXPECT_EQ(p[kMiB - 1], 0x3C);
  a.Free(p);
  EXPECT_EQ(a.GetReservedBytes(), 0u);
}

}  // namespace
