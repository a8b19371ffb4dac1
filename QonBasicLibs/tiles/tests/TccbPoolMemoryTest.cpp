// The tile pool on its own allocator: freed blocks are given back lazily, so
// the memory of a freed image returns to the system once the system reclaims
// it (or at once when the free blocks are discarded), and pages that go
// through the swap file and through reused blocks come back bit-exact.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "TccbTestFixture.h"
#include "platform/VirtualMemory.h"

namespace {

constexpr int32_t kBlock = 65536;

class TccbPoolMemory : public TccbTest {
protected:
  // Resident bytes of the pool's reservation.
  int64_t Resident() {
    const size_t page = plat::VirtualPageSize();
    const size_t n = alloc.GetReservedBytes() / page;
    std::vector<unsigned char> vec(n);
    if (mincore(alloc.GetReservation(), n * page, vec.data()) != 0) return -1;
    int64_t pages = 0;
    for (unsigned char v : vec) pages += v & 1;
    return pages * static_cast<int64_t>(page);
  }
  static uint32_t Noise(int32_t x, int32_t y, uint32_t seed) {
    uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u ^ seed;
    return v ^ (v >> 13);
  }
  QonZTccb* Write(int32_t w, int32_t h, uint32_t seed) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    if (!t) return nullptr;
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = Noise(x, y, seed);
    const QonZRect r(0, 0, w, h);
    EXPECT_EQ(t->CopyBlocksFrom(r, r, px.data(), w, h), 0);
    return t;
  }
  int64_t Mismatches(QonZTccb* t, int32_t w, int32_t h, uint32_t seed) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    const QonZRect r(0, 0, w, h);
    EXPECT_EQ(t->CopyRectPixels(r, r, px.data(), w, h), 0);
    int64_t bad = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) bad += px[static_cast<size_t>(y) * w + x] != Noise(x, y, seed);
    return bad;
  }

  QonYMemAlloc alloc;
  QonYTccbFileIO io;
};

// A granule's memory goes back only with its last block: reclaim must never
// take a block still in use.
TEST(QonYMemAllocGranules, ReclaimTakesOnlyGranulesWithoutABlockInUse) {
  QonYMemAlloc a;
  const size_t granule = plat::HugePageSize();
  auto* p = static_cast<uint8_t*>(a.Alloc(2 * granule));
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(a.Commit(p, kBlock));
  ASSERT_TRUE(a.Commit(p + kBlock, kBlock));
  ASSERT_TRUE(a.Commit(p + granule, kBlock));
  std::memset(p, 0x11, 2 * kBlock);
  std::memset(p + granule, 0x33, kBlock);
  a.Decommit(p, kBlock);            // its neighbour is still in use
  a.Decommit(p + granule, kBlock);  // the last of its granule
  if (madvise(p, 2 * granule, MADV_PAGEOUT) != 0) {
    ASSERT_EQ(errno, EINVAL);
    GTEST_SKIP() << "the kernel cannot reclaim a range on request (no MADV_PAGEOUT)";
  }
  int64_t kept = 0;
  for (int32_t i = 0; i < kBlock; ++i) kept += p[kBlock + i] == 0x11;
  EXPECT_EQ(kept, kBlock);
  const size_t page = plat::VirtualPageSize();
  std::vector<unsigned char> vec(granule / page);
  ASSERT_EQ(mincore(p + granule, granule, vec.data()), 0);
  int64_t resident = 0;
  for (unsigned char v : vec) resident += v & 1;
  EXPECT_EQ(resident, 0);
  EXPECT_EQ(p[0] | 0x11, 0x11);  // a decommitted block stays readable: old bytes or zeros
  // Committed again, a reclaimed block is written like a fresh one.
  ASSERT_TRUE(a.Commit(p + granule, kBlock));
  std::memset(p + granule, 0x44, kBlock);
  EXPECT_EQ(p[granule + kBlock - 1], 0x44);
  a.Free(p);
}

TEST_F(TccbPoolMemory, FreedImageLeavesMemoryOnceReclaimed) {
  ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * 512, &alloc, 0, kBlock), 0);
  sec = mgr.CreateSection(int64_t{kBlock} * 512, "pool", dir.c_str(), &io, int64_t{kBlock} * 1024);
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(alloc.GetReservation()) % plat::HugePageSize(), 0u);
  constexpr int32_t kSide = 2048;  // 16 MiB
  QonZTccb* t = Write(kSide, kSide, 1);
  ASSERT_NE(t, nullptr);
  const int64_t written = Resident();
  EXPECT_GE(written, int64_t{kSide} * kSide * 4);
  ASSERT_EQ(sec->DeleteTccb(t), 0);
  // The blocks went back lazily (MADV_FREE): the kernel takes such pages only
  // under memory pressure, which a test cannot make without risk to the
  // machine. MADV_PAGEOUT asks for the same reclaim of this range alone
  // (Linux 5.4 and later).
  if (madvise(alloc.GetReservation(), alloc.GetReservedBytes(), MADV_PAGEOUT) != 0) {
    ASSERT_EQ(errno, EINVAL);
    GTEST_SKIP() << "the kernel cannot reclaim a range on request (no MADV_PAGEOUT)";
  }
  // No block is in use any more, so nothing of the image stays.
  EXPECT_LT(Resident(), written / 16);
  // Reclaimed blocks serve the next image like fresh ones.
  QonZTccb* again = Write(kSide, kSide, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Mismatches(again, kSide, kSide, 2), 0);
  mgr.Term();
}

// Once the images are gone for good (a folder closed), the free blocks'
// memory goes back at once, where freeing left it to memory pressure:
// whole granules and the free blocks of granules that still hold blocks in
// use; the images still in use keep every pixel, and blocks handed back
// serve the next image like fresh ones.
TEST_F(TccbPoolMemory, DiscardingFreeBlocksGivesTheirMemoryBackAndKeepsImagesInUse) {
  ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * 1024, &alloc, 0, kBlock), 0);
  sec = mgr.CreateSection(int64_t{kBlock} * 1024, "discard", dir.c_str(), &io, int64_t{kBlock} * 2048);
  ASSERT_NE(sec, nullptr);
  // A large image freed whole (its granules left without a block in use),
  // then small ones of which every other one is freed (granules half in
  // use).
  constexpr int32_t kLarge = 2048, kSmall = 256;  // 16 MiB, 256 KiB
  QonZTccb* large = Write(kLarge, kLarge, 1);
  ASSERT_NE(large, nullptr);
  std::vector<QonZTccb*> small;
  for (uint32_t k = 0; k < 64; ++k) {
    small.push_back(Write(kSmall, kSmall, 100 + k));
    ASSERT_NE(small.back(), nullptr);
  }
  const int64_t written = Resident();
  EXPECT_GE(written, int64_t{kLarge} * kLarge * 4 + int64_t{64} * kSmall * kSmall * 4);
  ASSERT_EQ(sec->DeleteTccb(large), 0);
  for (size_t k = 0; k < small.size(); k += 2) ASSERT_EQ(sec->DeleteTccb(small[k]), 0);
  // The blocks the kept images use (an image of 256 x 256 takes a block
  // more than its pixels).
  const int64_t kept = int64_t{mgr.GetPool().GetPool().GetInUse()} * kBlock;
  EXPECT_LE(kept, written / 3);
  EXPECT_GE(mgr.GetPool().DiscardFreeMemory(), written - kept);
  // What stays resident is what the kept images use.
  EXPECT_LE(Resident(), kept + (int64_t{1} << 20));
  EXPECT_GE(Resident(), int64_t{32} * kSmall * kSmall * 4);
  for (size_t k = 1; k < small.size(); k += 2)
    EXPECT_EQ(Mismatches(small[k], kSmall, kSmall, uint32_t(100 + k)), 0) << "image " << k;
  QonZTccb* again = Write(kLarge, kLarge, 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Mismatches(again, kLarge, kLarge, 2), 0);
  // Nothing to hand back without a pool.
  mgr.Term();
  EXPECT_EQ(mgr.GetPool().DiscardFreeMemory(), 0);
}

TEST_F(TccbPoolMemory, SwapRoundTripsThroughReusedBlocksAreBitExact) {
  // 32 blocks of pool for images of 64 blocks: every read pages in.
  ASSERT_EQ(mgr.InitRealMemory(int64_t{kBlock} * 32, &alloc, 0, kBlock), 0);
  sec = mgr.CreateSection(int64_t{kBlock} * 32, "swap", dir.c_str(), &io, int64_t{kBlock} * 1024);
  ASSERT_NE(sec, nullptr);
  constexpr int32_t kSide = 1024;
  QonZTccb* a = Write(kSide, kSide, 11);
  ASSERT_NE(a, nullptr);
  // An image that comes and goes leaves lazily freed blocks behind, which
  // the next writes and page-ins reuse.
  QonZTccb* gone = Write(kSide / 2, kSide / 2, 12);
  ASSERT_NE(gone, nullptr);
  ASSERT_EQ(sec->DeleteTccb(gone), 0);
  QonZTccb* b = Write(kSide, kSide, 13);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(io.GetSize(), 0u);
  EXPECT_EQ(Mismatches(a, kSide, kSide, 11), 0);
  EXPECT_EQ(Mismatches(b, kSide, kSide, 13), 0);
  EXPECT_EQ(Mismatches(a, kSide, kSide, 11), 0);
  mgr.Term();
}

}  // namespace
