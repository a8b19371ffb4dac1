// Tests of QonYTccbManager: the program's section manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonYTccb.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonYTccbManager.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "QonBasicLibs/tiles/tests/TccbFakeMachine.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;

using FakeMemory = TccbFakeMachine;

// A clock that moves on by step milliseconds at every reading.
struct SteppingClock {
  static inline uint32_t now = 1000, step = 0;
  static uint32_t Read() { return now += step; }
};

class TccbManagerTest : public TestTempFolder {
protected:
  void SetUp() override {
    TestTempFolder::SetUp();
    FakeMemory::Install();
  }
  void TearDown() override {
    mgr.Term();
    TccbSystemServices::Install(nullptr);
    QonYTccbSection::SetClock(nullptr);
    TestTempFolder::TearDown();
  }

  // Writes rows of 4-byte pixels f(x, y) over the rectangle.
  static void Fill(QonZTccb* t, const QonZRect& r, uint32_t seed) {
    QonZTccbSequential* w = t->OpenSequential(r, true, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    std::vector<uint32_t> line(static_cast<size_t>(r.right - r.left));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) line[x - r.left] = Px(x, y, seed);
      ASSERT_EQ(w->WriteLine(line.data()), 0);
    }
    ASSERT_EQ(QonZTccb::CloseSequential(w), 0);
  }
  static int64_t Mismatches(QonZTccb* t, const QonZRect& r, uint32_t seed) {
    QonZTccbSequential* rd = t->OpenSequential(r, false, 0, 0, 0, nullptr, nullptr);
    if (!rd) return -1;
    int64_t bad = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint32_t* p = reinterpret_cast<const uint32_t*>(rd->ReadLine());
      if (!p) return -1;
      for (int32_t x = r.left; x < r.right; ++x) bad += p[x - r.left] != Px(x, y, seed);
    }
    QonZTccb::CloseSequential(rd);
    return bad;
  }
  static uint32_t Px(int32_t x, int32_t y, uint32_t seed) {
    return (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ seed;
  }

  QonYTccbManager mgr;
};

TEST_F(TccbManagerTest, RealMemorySizing) {
  struct Case {
    int64_t request, total, available, poolBytes;
  } cases[] = {
      {1 * kMiB, 1024 * kMiB, 512 * kMiB, 4 * kMiB},     // at least 4 MiB
      {64 * kMiB, 1024 * kMiB, 512 * kMiB, 64 * kMiB},
      {-500 * kMiB, 1024 * kMiB, 512 * kMiB, 12 * kMiB},  // available less 500 MiB
      {600 * kMiB, 1024 * kMiB, 512 * kMiB, 512 * kMiB - 256 * 1024},  // (total - 512 KiB) / 2
      {600 * kMiB, 2048 * kMiB, 512 * kMiB, 600 * kMiB},  // the half is larger: kept
      {int64_t{6} << 30, int64_t{16} << 30, int64_t{8} << 30, int64_t{6} << 30},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    FakeMemory::total = static_cast<uint64_t>(c.total);
    FakeMemory::available = static_cast<uint64_t>(c.available);
    QonYTccbManager m;
    // An allocator of our own keeps the test from reserving the fake sizes.
    QonYMemAlloc lent(0.0, 0);
    ASSERT_EQ(m.InitRealMemory(c.request, &lent, 0, 65536), 0) << c.request;
    EXPECT_EQ(int64_t{m.GetPool().GetPool().GetBlockCount()} * 65536, c.poolBytes) << c.request;
    m.Term();
  }
  // Without an allocator the embedded one reserves up to the limit.
  ASSERT_EQ(mgr.InitRealMemory(kMiB, nullptr, 32 * kMiB, 65536), 0);
  EXPECT_EQ(mgr.GetAllocator().GetReservedBytes(), static_cast<size_t>(32 * kMiB));
}

TEST_F(TccbManagerTest, SectionsInAbsoluteFoldersOwnTheirIO) {
  ASSERT_EQ(mgr.InitRealMemory(8 * kMiB, nullptr, 64 * kMiB, 65536), 0);
  QonYTccbSection* a = mgr.CreateSection(kMiB, "A", (dir + "/").c_str(), nullptr, 64 * kMiB);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFileName(), dir + "/A.tcs");
  ASSERT_NE(a->GetOwnedFileIO(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir + "/A.vm0"));
  QonZTccb* t = a->CreateTccb(4, nullptr, 0, -1, 0, "t");
  EXPECT_NE(dynamic_cast<QonYTccb*>(t), nullptr);

  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  QonYTccbFileIO lent;
  QonYTccbSection* b = mgr.CreateSection(kMiB, "B", "./sub/..", &lent, 64 * kMiB);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetFileName(), dir + "/B.tcs");
  EXPECT_EQ(b->GetOwnedFileIO(), nullptr);
  EXPECT_TRUE(lent.IsOpen());
  EXPECT_EQ(b->GetWriteRate(), 100);
  EXPECT_EQ(b->GetRateCap(), 500);
  EXPECT_EQ(mgr.DeleteSection(b), 0);
  EXPECT_FALSE(lent.IsOpen());  // the lent object outlives the section
  EXPECT_EQ(mgr.CreateSection(kMiB, "A", dir.c_str(), nullptr, 64 * kMiB), nullptr);  // files exist
  EXPECT_EQ(mgr.GetSectionCount(), 1);
}

// A pool of 4 MiB under an image of 16 MiB: every block goes through the
// swap file and comes back bit-exact.
TEST_F(TccbManagerTest, ImagesLargerThanThePoolRoundTrip) {
  ASSERT_EQ(mgr.InitRealMemory(kMiB, nullptr, 64 * kMiB, 65536), 0);
  ASSERT_EQ(mgr.GetPool().GetPool().GetBlockCount(), 64);
  QonYTccbSection* s = mgr.CreateSection(kMiB, "big", dir.c_str(), nullptr, 256 * kMiB);
  ASSERT_NE(s, nullptr);
  QonZTccb* a = s->CreateTccb(4, nullptr, 0, -1, 1, "a");
  QonZTccb* b = s->CreateTccb(4, nullptr, 0, -1, 2, "b");
  ASSERT_TRUE(a && b);
  const QonZRect r{-100, -50, 1948, 1998};  // 2048 x 2048 x 4 bytes, off the block grid
  Fill(a, r, 0x1234);
  Fill(b, r, 0xABCD0000);
  QonZMemVirtual* vm = s->GetVirtualMemory();
  EXPECT_GT(vm->GetUsedHandles(), 2 * 64);
  s->FlushDirty(-1);
  EXPECT_EQ(vm->GetModifiedCount(), 0);
  EXPECT_EQ(Mismatches(a, r, 0x1234), 0);
  EXPECT_EQ(Mismatches(b, r, 0xABCD0000), 0);
  EXPECT_EQ(Mismatches(a, r, 0x1234), 0);
  EXPECT_GT(s->GetOwnedFileIO()->GetSize(), static_cast<uint64_t>(32 * kMiB));
}

TEST_F(TccbManagerTest, BudgetedWriteOutsFollowTheMeasuredRate) {
  ASSERT_EQ(mgr.InitRealMemory(16 * kMiB, nullptr, 64 * kMiB, 65536), 0);
  QonYTccbSection* s = mgr.CreateSection(kMiB, "s", dir.c_str(), nullptr, 64 * kMiB);
  ASSERT_NE(s, nullptr);
  QonZTccb* t = s->CreateTccb(4, nullptr, 0, -1, 1, "t");
  const QonZRect r{0, 0, 1024, 1024};  // 64 blocks, all modified
  Fill(t, r, 7);
  QonZMemVirtual* vm = s->GetVirtualMemory();
  const int32_t dirty = vm->GetModifiedCount();  // 64 and the default block
  ASSERT_GE(dirty, 64);
  QonYTccbSection::SetClock(SteppingClock::Read);
  SteppingClock::step = 50;

  EXPECT_EQ(s->FlushDirty(-1, 0), 0);
  EXPECT_EQ(vm->GetModifiedCount(), dirty);
  EXPECT_EQ(s->FlushDirty(-1, 200), 20);  // min(500, 100) x 200 / 1000
  EXPECT_EQ(s->GetWriteRate(), 20 * 1000 / 50);
  EXPECT_EQ(s->FlushDirty(-1, 100), 40);  // rate 400: 40 blocks
  EXPECT_EQ(s->GetWriteRate(), 800);
  s->SetRateCap(10);
  EXPECT_EQ(s->FlushDirty(-1, 50), 1);  // 10 x 50 / 1000 is 0: at least one
  EXPECT_EQ(vm->GetModifiedCount(), dirty - 61);
  EXPECT_EQ(s->FlushDirty(2, 0), 2);  // n >= 0: the plain operation
  EXPECT_EQ(s->FlushDirty(-1, 1000), dirty - 63);  // at most 10: what is left
  EXPECT_EQ(s->FlushDirty(-1, 1000), 0);  // nothing left: the rate stays
  EXPECT_EQ(Mismatches(t, r, 7), 0);
}

TEST_F(TccbManagerTest, BudgetedReadBacksStopAtTheBudget) {
  ASSERT_EQ(mgr.InitRealMemory(kMiB, nullptr, 64 * kMiB, 65536), 0);  // 64 blocks
  QonYTccbSection* s = mgr.CreateSection(kMiB, "s", dir.c_str(), nullptr, 64 * kMiB);
  ASSERT_NE(s, nullptr);
  QonZTccb* t = s->CreateTccb(4, nullptr, 0, -1, 1, "t");
  const QonZRect r{0, 0, 2048, 1024};  // 128 blocks: half of them swapped out
  Fill(t, r, 9);
  // A second image pushes more of t out; deleting it frees its blocks.
  QonZTccb* u = s->CreateTccb(4, nullptr, 0, -1, 2, "u");
  Fill(u, QonZRect{0, 0, 1024, 512}, 3);
  ASSERT_EQ(s->DeleteTccb(u), 0);
  QonYTccbSection::SetClock(SteppingClock::Read);
  SteppingClock::step = 10;
  EXPECT_EQ(s->PageIn(-1, 0), 0);
  EXPECT_EQ(s->PageIn(-1, 55), 5);  // the clock passes 55 ms at the sixth reading
  EXPECT_GT(s->PageIn(-1, 100000), 5);  // until no free block is left
  EXPECT_EQ(mgr.GetPool().GetPool().GetFreeBlocks(), 0);
  EXPECT_EQ(Mismatches(t, r, 9), 0);
}

}  // namespace
