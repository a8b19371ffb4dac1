// Tiled image: block shapes, fill, pixels, block locks with copy-on-write,
// rectangle copies and the merge of identical blocks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "QonBasicLibs/tiles/QonZTccbStatus.h"
#include "TccbTestFixture.h"

namespace {

// Each row of the table is checked in a manager of its own block size. For 65536 and 3 bytes,
// sqrt(65536 / 3) is about 147.8, so the width rounds up to 256, and each line has 65536 / 256 =
// 256 bytes, which hold 85 lines of 3-byte pixels.
TEST_F(TccbTest, BlockShapesFollowBlockAndPixelSize) {
  struct Case {
    int32_t block, bpp, w, h;
  };
  // Worked out by hand: width 2^ceil(log2(sqrt(B / p))), height (B / width) / p.
  const Case cases[] = {{65536, 1, 256, 256}, {65536, 2, 256, 128}, {65536, 3, 256, 85}, {65536, 4, 128, 128},
                        {65536, 6, 128, 85},  {65536, 8, 128, 64},  {65536, 16, 64, 64}, {4096, 1, 64, 64},
                        {4096, 2, 64, 32},    {4096, 3, 64, 21},    {4096, 4, 32, 32},   {4096, 6, 32, 21},
                        {4096, 8, 32, 16}};
  for (int32_t block : {65536, 4096}) {
    QonZTccbManager m;
    // The block size is widened to 64 bits before the multiplication, so the product is not formed
    // in 32 bits.
    ASSERT_EQ(m.InitRealMemory(int64_t{block} * 8, nullptr, 0, block), 0);
    QonZTccbSection* s = m.CreateSection(block * 4, "shape", dir.c_str(), nullptr, int64_t{block} * 64);
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) {
      if (c.block != block) continue;
      QonZTccb* t = s->CreateTccb(c.bpp, nullptr, 0, -1, 0, nullptr);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->GetBlockWidth(), c.w) << block << " " << c.bpp;
      EXPECT_EQ(t->GetBlockHeight(), c.h) << block << " " << c.bpp;
      // Less than is allowed because 3 and 6 byte pixels leave a tail unused: 256 x 85 x 3 = 65280
      // of 65536 bytes.
      EXPECT_LE(int64_t{c.w} * c.h * c.bpp, block);
    }
    // A pixel needs at least one byte and must fit into one block, so 0 and block + 1 both give
    // null.
    EXPECT_EQ(s->CreateTccb(0, nullptr, 0, -1, 0, nullptr), nullptr);
    EXPECT_EQ(s->CreateTccb(block + 1, nullptr, 0, -1, 0, nullptr), nullptr);
    // The two refused sizes must not be counted; the table has seven rows for 65536 and six for
    // 4096.
    EXPECT_EQ(s->GetCount(), block == 65536 ? 7 : 6);
  }
}

TEST_F(TccbTest, FillAndValidRectangle) {
  Start();
  const uint8_t pat[4] = {1, 2, 3, 4};
  QonZTccb* t = sec->CreateTccb(4, pat, 4, -1, 0, nullptr);
  QonZTccb* z = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(t && z);
  uint32_t want;
  // Copying the bytes gives the value as it lies in memory, so the comparison holds for either
  // byte order.
  std::memcpy(&want, pat, 4);
  // None of these points was ever written, so all must read as the fill. (127, 128) is the last
  // column of block column 0 and the first line of block row 1, and the last pair takes the ends
  // of the 32-bit range.
  for (auto [x, y] : {std::pair{0, 0}, {-1, -1}, {-100000, 5}, {127, 128}, {INT_MAX, INT_MIN}}) {
    EXPECT_EQ(Get(t, x, y), want);
    EXPECT_EQ(Get(z, x, y), 0u);
  }
  QonZRect r;
  t->GetRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 0, 0));
  // Extending an empty rectangle must take over the new one as it is. A plain union with (0, 0, 0,
  // 0) would give (0, 0, 30, 40) instead.
  t->ExtendRect(QonZRect(10, 20, 30, 40));
  t->GetRect(&r);
  EXPECT_EQ(r, QonZRect(10, 20, 30, 40));
  EXPECT_EQ(t->GetValidHeight(), 20);
  EXPECT_EQ(t->GetBlockCount(), 0);  // widening creates no block
}

TEST_F(TccbTest, SetPixelAtNegativeCoordinatesAndUnchangedValue) {
  Start();
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  const int32_t def = t->GetDefaultBlock();
  // The count is taken before the write so that a reference to the default block left behind by
  // SetPixel would show.
  const int32_t defRefs = RefCount(def);
  const uint32_t zero = 0;
  ASSERT_EQ(t->SetPixel(3, 3, &zero), 0);  // the value already there: no block
  EXPECT_EQ(t->GetBlockCount(), 0);
  EXPECT_EQ(RefCount(def), defRefs);

  const uint32_t v = 0xAABBCCDD;
  ASSERT_EQ(t->SetPixel(-1, -1, &v), 0);
  QonZRect r;
  t->GetRect(&r);
  // The left and top come from (-1, -1), the right and bottom from the earlier write at (3, 3):
  // that one created no block but still widened the rectangle.
  EXPECT_EQ(r, QonZRect(-1, -1, 4, 4));
  ASSERT_NE(t->GetBlockHandle(-1, -1), def);
  QonZTccbBlockRef ref;
  ASSERT_EQ(t->LockBlockRead(&ref, -1, -1), 0);
  const auto* b = static_cast<const uint32_t*>(ref.data);
  // Pixel -1 belongs to block -1, not block 0, so the division must round down. Its place inside
  // the block is then 127 in both directions, which is index 127 * 128 + 127.
  EXPECT_EQ(b[128 * 128 - 1], v);  // last line, last pixel
  EXPECT_EQ(b[128 * 128 - 2], 0u);
  EXPECT_EQ(t->UnlockBlock(&ref, false), 0);
  // The first unlock ends the hold, so using the same reference again must report an error rather
  // than lower a count twice.
  EXPECT_EQ(t->UnlockBlock(&ref, false), QON_TCCB_NOT_LOCKED);
  EXPECT_EQ(Get(t, -1, -1), v);
}

TEST_F(TccbTest, BlockRangesAndDefaultBlockLocks) {
  Start();
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // GetBlockRange rounds outward to every block touched, with exclusive right and bottom edges:
  // 128 pixels stay within block 0, while 129 reach into block 1.
  EXPECT_EQ(t->GetBlockRange({0, 0, 128, 128}), QonZRect(0, 0, 1, 1));
  EXPECT_EQ(t->GetBlockRange({0, 0, 129, 1}), QonZRect(0, 0, 2, 1));
  // Rounding outward holds below zero too: the top -129 / 128 goes down to -2 and the bottom -128
  // / 128 is exactly -1.
  EXPECT_EQ(t->GetBlockRange({-1, -129, 0, -128}), QonZRect(-1, -2, 0, -1));
  // GetBlockRect rounds inward and keeps only blocks covered completely. Starting at x = 1 loses
  // block 0, so just block 1 is left.
  EXPECT_EQ(t->GetBlockRect({1, 0, 256, 128}), QonZRect(1, 0, 2, 1));
  EXPECT_EQ(t->GetBlockRect({-256, -1, 0, 128}), QonZRect(-2, 0, 0, 1));
  QonZTccbBlockRef ref;
  // At this extreme position a write is refused, while a read is answered with the shared default
  // block.
  EXPECT_EQ(t->LockBlockWrite(&ref, INT_MIN, INT_MIN, false), QON_TCCB_FAILED);
  ASSERT_EQ(t->LockBlockRead(&ref, INT_MIN, INT_MIN), 0);
  EXPECT_EQ(ref.handle, t->GetDefaultBlock());
  EXPECT_EQ(t->UnlockBlock(&ref, false), 0);
  // A write lock that ends unmodified creates nothing and keeps the count.
  const int32_t refs = RefCount(t->GetDefaultBlock());
  ASSERT_EQ(t->LockBlockWrite(&ref, 5, 5, false), 0);
  EXPECT_EQ(t->UnlockBlock(&ref, false), 0);
  EXPECT_EQ(t->GetBlockCount(), 0);
  EXPECT_EQ(RefCount(t->GetDefaultBlock()), refs);
}

// Writes a w x h picture at (x, y) pixel by pixel.
void Paint(QonZTccb* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      // The value depends on the absolute position, so a pixel that ends up in the wrong place can
      // be noticed.
      uint32_t v = TccbTest::Px(x + i, y + j);
      // A failed ASSERT leaves only this helper; the calling test goes on with a partly painted
      // image.
      ASSERT_EQ(t->SetPixel(x + i, y + j, &v), 0);
    }
}

TEST_F(TccbTest, DuplicateSharesEveryBlockAndFirstWriteSplitsOne) {
  Start(4096);  // 32 x 32 blocks
  QonZTccb* a = sec->CreateTccb(4, nullptr, 0, -1, 3, "a");
  ASSERT_NE(a, nullptr);
  Paint(a, -10, -5, 70, 40);  // blocks -1..1 x -1..1
  const int64_t blocks = a->GetBlockCount();
  ASSERT_EQ(blocks, 9);
  // Taken after painting and before cloning, so that any further handle is one the clone caused.
  const int32_t used = sec->GetVirtualMemory()->GetUsedHandles();
  QonZTccb* b = a->Clone(-1, 0, nullptr);
  ASSERT_NE(b, nullptr);
  // The clone was given -1, 0 and a null name, yet it carries the id 3 and name "a" of its source.
  EXPECT_EQ(b->GetId(), 3u);
  EXPECT_STREQ(b->GetName(), "a");
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), used);  // nothing copied
  EXPECT_EQ(b->GetDefaultBlock(), a->GetDefaultBlock());
  for (int32_t r = -1; r <= 1; ++r)
    for (int32_t c = -1; c <= 1; ++c) {
      ASSERT_EQ(b->GetBlockHandle(c, r), a->GetBlockHandle(c, r));
      EXPECT_EQ(RefCount(a->GetBlockHandle(c, r)), 2);
    }
  const uint32_t v = 1;
  // 40 / 32 = 1, so one pixel is written in a block that both images share. The write must move
  // only the clone to a new block and take one reference off the old one.
  ASSERT_EQ(b->SetPixel(40, 0, &v), 0);  // block (1, 0)
  for (int32_t r = -1; r <= 1; ++r)
    for (int32_t c = -1; c <= 1; ++c) {
      const bool split = c == 1 && r == 0;
      EXPECT_EQ(b->GetBlockHandle(c, r) != a->GetBlockHandle(c, r), split) << c << "," << r;
      EXPECT_EQ(RefCount(a->GetBlockHandle(c, r)), split ? 1 : 2);
    }
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), used + 1);
  EXPECT_EQ(Get(a, 40, 0), Px(40, 0));
  EXPECT_EQ(Get(b, 40, 0), 1u);
  EXPECT_EQ(Get(b, 41, 0), Px(41, 0));  // the split block kept its other bytes
  // Deleting the clone frees just its split block; the other eight merely lose a reference, as the
  // source still uses them.
  ASSERT_EQ(b->DeleteSelf(), 0);
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), used);
}

TEST_F(TccbTest, CopyRectWithClearOutside) {
  Start(4096);
  const uint8_t fill[4] = {9, 9, 9, 9};
  QonZTccb* a = sec->CreateTccb(4, fill, 4, -1, 0, nullptr);
  ASSERT_NE(a, nullptr);
  Paint(a, 0, 0, 64, 64);
  // The rectangle crosses the block edge at 32 in both directions, so it touches four blocks and
  // covers none completely.
  const QonZRect r(5, 7, 40, 33);
  QonZTccb* c = sec->DuplicateTccbRect(r, a, true, -1, 0, nullptr);
  QonZTccb* k = a->CloneRect(r, -1, 0, nullptr);
  ASSERT_TRUE(c && k);
  QonZRect v;
  c->GetRect(&v);
  EXPECT_EQ(v, r);
  for (int32_t y = 0; y < 64; y += 3)
    for (int32_t x = 0; x < 64; x += 3) {
      const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      // Pixels of the touched blocks that lie outside the rectangle must read as the source's
      // fill, not as its picture.
      EXPECT_EQ(Get(c, x, y), in ? Px(x, y) : 0x09090909u) << x << "," << y;
      // Clearing has to work on copies: done in a shared block it would wipe the source too.
      EXPECT_EQ(Get(a, x, y), Px(x, y));
    }
  EXPECT_EQ(k->GetBlockHandle(1, 1), a->GetBlockHandle(1, 1));  // without clearing, all shared
  QonZTccb* e = a->CloneEmpty(-1, 0, nullptr);
  ASSERT_NE(e, nullptr);
  e->GetRect(&v);
  EXPECT_EQ(v, QonZRect(0, 0, 0, 0));
  // The empty clone takes over the fill but no picture: the source holds Px(1, 1) at this point.
  EXPECT_EQ(Get(e, 1, 1), 0x09090909u);
}

TEST_F(TccbTest, BufferCopiesInAndOut) {
  Start(4096);
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZTccb* t3 = sec->CreateTccb(3, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(t && t3);
  std::vector<uint32_t> buf(50 * 40), back(50 * 40, 0);
  // The multiplier is odd, so different indexes give different 32-bit values and a shifted copy
  // cannot match by chance.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint32_t>(i * 2654435761u);
  EXPECT_EQ(t->CopyBlocksFrom({0, 0, 10, 10}, {0, 0, 10, 11}, buf.data(), 50, 40), QON_TCCB_SIZE_MISMATCH);
  // The size check must come before any block is created, so a refused copy leaves the image
  // unchanged.
  EXPECT_EQ(t->GetBlockCount(), 0);
  EXPECT_EQ(t3->CopyRectPixels({0, 0, 4, 4}, {0, 0, 4, 4}, back.data(), 50, 40), QON_TCCB_PIXEL_SIZE);
  // Both are 45 x 38 pixels. The target spans block columns -1 and 0 and rows 0 to 2, so the copy
  // has to be cut at block edges, also below zero.
  const QonZRect d(-20, 30, 25, 68), s(3, 1, 48, 39);
  ASSERT_EQ(t->CopyBlocksFrom(d, s, buf.data(), 50, 40), 0);
  QonZRect v;
  t->GetRect(&v);
  EXPECT_EQ(v, d);
  for (int32_t y = d.top; y < d.bottom; y += 5)
    for (int32_t x = d.left; x < d.right; x += 4)
      EXPECT_EQ(Get(t, x, y), buf[(y - d.top + s.top) * 50 + (x - d.left + s.left)]);
  // The image rectangle comes first and the buffer rectangle second, as in CopyBlocksFrom,
  // although the data flows the other way.
  ASSERT_EQ(t->CopyRectPixels(d, s, back.data(), 50, 40), 0);
  for (int32_t y = s.top; y < s.bottom; ++y)
    for (int32_t x = s.left; x < s.right; ++x) ASSERT_EQ(back[y * 50 + x], buf[y * 50 + x]);
  EXPECT_EQ(back[0], 0u);
}

// n blocks of one image holding the same bytes, written separately.
QonZTccb* SameBlocks(QonZTccbSection* s, int32_t n) {
  QonZTccb* t = s->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  // 32 x 32 pixels of 4 bytes fill a 4096-byte block exactly, so callers must have started with
  // that block size.
  std::vector<uint32_t> block(32 * 32, 0x11223344);
  // EXPECT is used in the loop because ASSERT does not compile in a function that returns a value.
  for (int32_t i = 0; i < n; ++i)
    EXPECT_EQ(t->CopyBlocksFrom({i * 32, 0, i * 32 + 32, 32}, {0, 0, 32, 32}, block.data(), 32, 32), 0);
  return t;
}

TEST_F(TccbTest, OptimizeMergesOnlyFromThirtyCandidates) {
  Start(4096, 128);
  for (int32_t n : {29, 30}) {
    QonZTccb* t = SameBlocks(sec, n);
    // Taken anew for each image, so the 29 blocks of the first round are part of the second
    // round's base.
    const int32_t used = sec->GetVirtualMemory()->GetUsedHandles();
    ASSERT_EQ(t->Optimize(nullptr, 0, nullptr), 0);
    const int32_t h0 = t->GetBlockHandle(0, 0);
    int32_t same = 0;
    // Block 0 counts itself, so 1 means that nothing was merged.
    for (int32_t i = 0; i < n; ++i) same += t->GetBlockHandle(i, 0) == h0;
    EXPECT_EQ(same, n == 30 ? 30 : 1);
    // Thirty equal blocks become one, which frees 29 handles; with 29 blocks nothing may change.
    EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), n == 30 ? used - 29 : used);
    if (n == 30) {
      EXPECT_EQ(RefCount(h0), 30);
    }
    EXPECT_EQ(Get(t, (n - 1) * 32 + 5, 6), 0x11223344u);
  }
}

TEST_F(TccbTest, OptimizeWithPairsBlocksAndDefaultBlocks) {
  Start(4096, 128);
  QonZTccb* a = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZTccb* b = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(a && b);
  // 64 x 40 pixels take 2 x 2 blocks, the lower two only partly painted.
  Paint(a, 0, 0, 64, 40);
  Paint(b, 0, 0, 64, 40);
  // Each image starts with its own default block even though the fills are equal, which gives the
  // merge a fifth pair.
  ASSERT_NE(a->GetDefaultBlock(), b->GetDefaultBlock());
  const int32_t used = sec->GetVirtualMemory()->GetUsedHandles();
  ASSERT_EQ(a->OptimizeWith(b, nullptr, false, 0, nullptr, nullptr), 0);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) EXPECT_EQ(a->GetBlockHandle(c, r), b->GetBlockHandle(c, r));
  EXPECT_EQ(a->GetDefaultBlock(), b->GetDefaultBlock());
  // Four picture blocks and one default block are freed. Four blocks are enough here, unlike for
  // Optimize on a single image.
  EXPECT_EQ(sec->GetVirtualMemory()->GetUsedHandles(), used - 5);
  const uint32_t v = 5;
  ASSERT_EQ(b->SetPixel(1, 1, &v), 0);  // the merged block splits again
  EXPECT_EQ(Get(a, 1, 1), Px(1, 1));
}

TEST_F(TccbTest, AlphaClassification) {
  std::vector<uint32_t> px(16 * 2, 0xFF102030);
  EXPECT_TRUE(QonZTccb::IsAllAlphaOpaque(16, 2, px.data()));
  EXPECT_FALSE(QonZTccb::IsAllAlphaZero(16, 2, px.data()));
  // The changed pixel is the very last one, so the scan must reach the end of the second line.
  px[31] = 0x00102030;
  EXPECT_FALSE(QonZTccb::IsAllAlphaOpaque(16, 2, px.data()));
  // The color bytes are all set; only the top byte, the alpha, may decide.
  std::vector<uint32_t> clear(16, 0x00FFFFFF);
  EXPECT_TRUE(QonZTccb::IsAllAlphaZero(16, 1, clear.data()));
}

}  // namespace

namespace {

TEST_F(TccbTest, OversizedRequestsAreRefused) {
  Start(4096);
  // NewTccb hands out an image that is not yet initialized, so Init can be called directly and its
  // error code seen. The test deletes this object itself.
  QonZTccb* raw = sec->NewTccb(0, nullptr);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Init(4097, nullptr, 0), QON_TCCB_OUT_OF_RANGE);
  EXPECT_EQ(raw->Init(-3, nullptr, 0), QON_TCCB_OUT_OF_RANGE);
  delete raw;
  QonZTccb* t = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // Widths that do not fit in 32 bits, and bands beyond any memory.
  EXPECT_EQ(t->OpenSequential({INT_MIN, 0, INT_MAX, 1}, true, 0, 0, 17, nullptr, nullptr), nullptr);
  EXPECT_EQ(t->OpenSequential({INT_MIN, 0, INT_MAX, 1}, false, 0, 0, 17, nullptr, nullptr), nullptr);
  EXPECT_EQ(sec->PrepareVirtualMemoryForRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 8), 0);
  QonZRect huge(INT_MIN, 0, INT_MAX, 1), out;
  // Blocks are 32 pixels wide here. INT_MIN divides evenly, while INT_MAX leaves a remainder of
  // 31, so the exclusive right edge is one block further; adding 31 before dividing would
  // overflow.
  EXPECT_EQ(t->GetBlockRange(huge), QonZRect(INT_MIN / 32, 0, INT_MAX / 32 + 1, 1));
  EXPECT_EQ(t->CopyRectPixels(huge, {0, 0, 1, 1}, &out, 1, 1), QON_TCCB_SIZE_MISMATCH);
  EXPECT_EQ(t->GetBlockCount(), 0);
}

// Two writers of one block of an image that both got a private copy (the
// block was never written, or is shared with a clone): the last one to end
// keeps its block, no page is left over, and the clone keeps its own.
TEST_F(TccbTest, TwoWritersOfOneCopiedBlockLeaveNoPageBehind) {
  struct Case {
    bool cloneFirst;
    bool secondModified;
  };
  Start(4096);
  QonZMemVirtual* vm = sec->GetVirtualMemory();
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "clone " << c.cloneFirst << " modified " << c.secondModified);
    // This base is for the leak check at the end of the round; the later one, after the clone,
    // isolates what the two writers add.
    const int32_t before = vm->GetUsedHandles();
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_NE(t, nullptr);
    QonZTccb* clone = nullptr;
    if (c.cloneFirst) {
      Paint(t, 0, 0, 32, 32);  // block (0, 0)
      clone = t->Clone(-1, 0, nullptr);
      ASSERT_NE(clone, nullptr);
    }
    const int32_t used = vm->GetUsedHandles();
    QonZTccbBlockRef first, second;
    ASSERT_EQ(t->LockBlockWrite(&first, 0, 0, false), 0);
    // The second write lock succeeds while the first is still held, so writers of one block do not
    // wait for each other here.
    ASSERT_EQ(t->LockBlockWrite(&second, 0, 0, false), 0);
    ASSERT_NE(first.data, second.data);  // each writer has its own copy
    static_cast<uint32_t*>(first.data)[0] = 11;
    static_cast<uint32_t*>(second.data)[1] = 22;
    ASSERT_EQ(t->UnlockBlock(&first, true), 0);
    // Whole blocks are exchanged, not pixels. If the second writer changed something, its block
    // replaces the first one and the 11 is lost; if not, its copy is dropped and the first
    // writer's block stays.
    ASSERT_EQ(t->UnlockBlock(&second, c.secondModified), 0);
    // The pixels were written through the locked data and not with SetPixel, so the test itself
    // widens the valid rectangle over the two it reads next.
    t->ExtendRectBy(0, 0, 2, 1);
    // One new block of the image; the clone's block (or the fill) stays.
    EXPECT_EQ(vm->GetUsedHandles(), used + 1);
    EXPECT_EQ(Get(t, 0, 0), c.secondModified ? (c.cloneFirst ? Px(0, 0) : 0u) : 11u);
    EXPECT_EQ(Get(t, 1, 0), c.secondModified ? 22u : (c.cloneFirst ? Px(1, 0) : 0u));
    EXPECT_EQ(RefCount(t->GetBlockHandle(0, 0)), 1);
    // One reference for each image that uses the default block; the locks must not have left one
    // of their own.
    EXPECT_EQ(RefCount(t->GetDefaultBlock()), c.cloneFirst ? 2 : 1);
    if (clone) {
      EXPECT_EQ(RefCount(clone->GetBlockHandle(0, 0)), 1);
      EXPECT_EQ(Get(clone, 0, 0), Px(0, 0));
      EXPECT_EQ(Get(clone, 1, 0), Px(1, 0));
      ASSERT_EQ(clone->DeleteSelf(), 0);
    }
    ASSERT_EQ(t->DeleteSelf(), 0);
    EXPECT_EQ(vm->GetUsedHandles(), before);
  }
}

// A block held by a reader or a writer is left out of a merge (its bytes may
// be changing, and dropping it would free what its holder uses); once it is
// let go the merge takes it.
TEST_F(TccbTest, MergeLeavesLockedBlocksAlone) {
  Start(4096, 128);
  QonZTccb* a = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZTccb* b = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_TRUE(a && b);
  Paint(a, 0, 0, 32, 32);
  Paint(b, 0, 0, 32, 32);
  QonZMemVirtual* vm = sec->GetVirtualMemory();
  for (const bool write : {false, true}) {
    SCOPED_TRACE(write ? "write" : "read");
    QonZTccbBlockRef ref;
    // Only b's block is locked. One held side must be enough to stop the merge, since either block
    // could be the one dropped.
    ASSERT_EQ(write ? b->LockBlockWrite(&ref, 0, 0, false) : b->LockBlockRead(&ref, 0, 0), 0);
    const int32_t ha = a->GetBlockHandle(0, 0), hb = b->GetBlockHandle(0, 0);
    // A direct merge of two handles reports the lock as an error, whereas OptimizeWith below
    // passes over the pair and still returns 0.
    EXPECT_EQ(vm->MergeIfEqual(ha, hb, true, nullptr), QON_VM_PAGE_LOCKED);
    // The checksum must be 0 exactly when the lock is for writing; a reader does not change the
    // bytes, so theirs stays known.
    EXPECT_EQ(vm->GetChecksum(hb, true, true) == 0, write);  // nothing known while written
    ASSERT_EQ(a->OptimizeWith(b, nullptr, false, 1, nullptr, nullptr), 0);
    EXPECT_NE(a->GetBlockHandle(0, 0), b->GetBlockHandle(0, 0));
    // Ending the lock as unmodified keeps both pictures equal, which the next round and the final
    // merge rely on.
    ASSERT_EQ(b->UnlockBlock(&ref, false), 0);
  }
  ASSERT_EQ(a->OptimizeWith(b, nullptr, false, 1, nullptr, nullptr), 0);
  EXPECT_EQ(a->GetBlockHandle(0, 0), b->GetBlockHandle(0, 0));
  // One reference from each image, and none left over from the locks or the skipped merges.
  EXPECT_EQ(RefCount(a->GetBlockHandle(0, 0)), 2);
}

}  // namespace
