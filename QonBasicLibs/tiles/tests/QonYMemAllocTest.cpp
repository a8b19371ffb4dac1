// Tests of QonYMemAlloc: allocator of the tile store's real-memory pool.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "platform/MemoryStatus.h"
#include "platform/VirtualMemory.h"

namespace {

// ReservationFor is worked out from the factor and the limit: a factor f from 0 up asks for size *
// (1 + f), so 0.5 on 3 MiB gives 4.5 MiB. A limit above 0 caps the result, but not below the
// request itself. A negative factor reserves as much as the machine's physical memory, or the
// limit where one is set.
TEST(QonYMemAlloc, ReservationSizes) {
  const size_t page = plat::VirtualPageSize();
  const size_t mib = size_t{1} << 20;
  const uint64_t physical = plat::TotalPhysicalMemory();
  // Integer division drops the remainder, so adding page - 1 first rounds up and leaves exact
  // multiples unchanged.
  auto roundUp = [&](uint64_t v) { return static_cast<size_t>((v + page - 1) / page * page); };
  struct Case {
    double factor;
    int64_t limit;
    size_t size;
    size_t reserved;
  } cases[] = {
      {0.0, 0, mib, mib},
      {0.0, 0, 100, page},                         // whole pages
      {1.0, 0, mib, 2 * mib},
      {0.5, 0, 3 * mib, 3 * mib + 3 * mib / 2},
      {1.0, static_cast<int64_t>(mib + mib / 2), mib, mib + mib / 2},  // capped
      {1.0, static_cast<int64_t>(mib / 2), mib, mib},                  // never below the request
      {-1.0, 0, mib, roundUp(physical)},
      {-1.0, static_cast<int64_t>(8 * mib), mib, 8 * mib},
  };
  for (const Case& c : cases) {
    QonYMemAlloc a(c.factor, c.limit);
    EXPECT_EQ(a.ReservationFor(c.size), c.reserved) << c.factor << " " << c.limit << " " << c.size;
  }
}

TEST(QonYMemAlloc, GrowsInPlaceAndCommitsBlocks) {
  const size_t mib = size_t{1} << 20;
  // Factor 3.0 turns the 1 MiB request below into a 4 MiB reservation, the bound for each Realloc
  // that follows.
  QonYMemAlloc a(3.0, 0);
  EXPECT_EQ(a.GetAvailable(), 0);
  char* p = static_cast<char*>(a.Alloc(mib));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(a.GetAvailable(), static_cast<int64_t>(4 * mib));
  EXPECT_EQ(a.Alloc(mib), nullptr);  // one reservation at a time
  EXPECT_FALSE(a.MayMove());
  // Pages are committed before they are touched. The commit may run past the recorded size, still
  // 1 MiB here, as long as it stays inside the reservation.
  ASSERT_TRUE(a.Commit(p, 2 * mib));
  std::memset(p, 0x11, 2 * mib);
  EXPECT_EQ(a.Realloc(p, 3 * mib), p);      // within the reservation
  EXPECT_EQ(a.Realloc(p, 5 * mib), nullptr);  // beyond it: the block stays
  EXPECT_EQ(a.GetRecordedSize(p), 3 * mib);
  EXPECT_EQ(a.Realloc(p, mib), p);  // shrinking decommits the tail
  EXPECT_EQ(p[mib - 1], 0x11);
  // This page held 0x11 before the shrink. Decommitting discarded it, so after the new commit it
  // reads as zero.
  ASSERT_TRUE(a.Commit(p + mib, mib));
  EXPECT_EQ(p[mib], 0);
  a.Free(p);
  EXPECT_EQ(a.GetReservedBytes(), 0u);
  EXPECT_NE(a.Alloc(mib), nullptr);  // a new reservation may come now
}

using TccbFileIOTest = TestTempFolder;

TEST_F(TccbFileIOTest, SixtyFourBitSizesAndExclusiveUse) {
  const std::string p = dir + "/big.vm0";
  QonYTccbFileIO io;
  EXPECT_EQ(io.SetSize(10), QON_VM_FILE_NOT_OPEN);
  ASSERT_EQ(io.Create(p.c_str(), 4096), 0);
  const uint64_t big = (uint64_t{5} << 30);  // sparse 5 GiB
  ASSERT_EQ(io.SetSize(big), 0);
  EXPECT_EQ(std::filesystem::file_size(p), big);
  std::vector<uint8_t> page(4096, 0x5C), back(4096);
  // The last page starts at 5368705024, beyond what 32 bits can hold, so both transfers need the
  // full 64-bit offset.
  const uint64_t off = big - 4096;
  ASSERT_EQ(io.Write(page.data(), 4096, off), 0);
  ASSERT_EQ(io.Read(back.data(), 4096, off), 0);
  EXPECT_EQ(back, page);
  EXPECT_EQ(io.SetSize(big), 0);

  QonYTccbFileIO second;
  EXPECT_EQ(second.Open(p.c_str(), QonZMemVirtualFileIO::kAny), QON_VM_FILE_OPEN_FAILED);  // unshared
  // Reopen needs no path or size from the caller, and the length and data written before it are
  // still there.
  EXPECT_EQ(io.Reopen(), 0);
  EXPECT_EQ(io.GetSize(), big);
  ASSERT_EQ(io.Read(back.data(), 4096, off), 0);
  EXPECT_EQ(back, page);
  EXPECT_EQ(io.Open(p.c_str(), big), QON_VM_FILE_ALREADY_OPEN);
  ASSERT_EQ(io.SetSize(8192), 0);  // the tile store may cut its file
  EXPECT_EQ(std::filesystem::file_size(p), 8192u);
  ASSERT_EQ(io.Close(), 0);
  // The file is now 8192 bytes long, so an expected size of 4096 is refused. A failed Open leaves
  // the object closed and ready for the next attempt.
  EXPECT_EQ(second.Open(p.c_str(), 4096), QON_VM_FILE_WRONG_SIZE);
  EXPECT_EQ(second.Open((dir + "/none").c_str(), 4096), QON_VM_FILE_NOT_FOUND);
  EXPECT_EQ(second.Open(p.c_str(), 8192), 0);
}

// The manager over the tile store's allocator: the pool grows in place within
// its reservation and pages survive eviction through the tile store's files.
TEST_F(TccbFileIOTest, VirtualMemoryOnTheTileStoreAllocator) {
  // The manager is given pointers to alloc and io. Declared before mgr, they are destroyed after
  // it, even when an ASSERT leaves the test before Term.
  QonYMemAlloc alloc(2.0, 0);
  QonYTccbFileIO io;
  QonZMemVirtualManager mgr;
  constexpr int32_t kBlock = 16384;
  ASSERT_EQ(mgr.Init(kBlock, 4, &alloc), 0);
  // The 1000 is far more than the reservation can hold, so the reservation decides the limit
  // checked below.
  mgr.SetAutoExpand(4, 1000);
  QonZMemVirtual* sec = mgr.CreateSection(4, (dir + "/t").c_str(), &io, 4, 64);
  ASSERT_NE(sec, nullptr);
  std::vector<int32_t> pages;
  // 32 pages pass through at most 14 blocks, so at least 18 must be evicted to the file. Each page
  // is unlocked before the next is taken, as 32 locked pages could not fit.
  for (int i = 0; i < 32; ++i) {
    int32_t h = sec->AllocHandle();
    ASSERT_GE(h, 0);
    void* p = sec->LockWrite(h, true);
    ASSERT_NE(p, nullptr);
    std::memset(p, i, kBlock);
    ASSERT_EQ(sec->UnlockWrite(&h, p, true), 0);
    pages.push_back(h);
  }
  // Reservation of 3 x (4 + 1) blocks: growth stops at 14 blocks.
  EXPECT_EQ(mgr.GetAutoExpandLimit(), 14);
  EXPECT_EQ(mgr.GetPool().GetBlockCount(), 14);
  for (int i = 0; i < 32; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(sec->LockRead(pages[i]));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], i);
    EXPECT_EQ(p[kBlock - 1], i);
    sec->UnlockRead(pages[i]);
  }
  // The file covers all 32 pages, 524288 bytes, not only the evicted ones.
  EXPECT_EQ(io.GetSize(), 32u * kBlock);
  ASSERT_EQ(mgr.Term(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/t.vm0"));
}

}  // namespace
