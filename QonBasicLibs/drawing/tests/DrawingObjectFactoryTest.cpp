// The object makers by chunk type with and without the higher layers'
// entries, default fills, the mask's image reference and the checkerboard.
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"

#include <gtest/gtest.h>

#include <memory>

#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonBasicLibs/drawing/QonZBSPolygon.h"
#include "QonBasicLibs/drawing/tests/DrawingFakeServices.h"

namespace {

class DrawingObjectFactory : public DrawingStoreTest {};

// One row gives the outcome for both runs, with and without the fakes.
struct TypeCase {
  int32_t chunk;
  int32_t objectType;  // with the fakes; 0: null
  bool native;         // made without any entry
};
// Chunk types and object types are separate numberings: chunk 3 gives object type 2, and chunk 17
// gives type 13. Chunks 4, 10 and 256 give null even with the fakes.
const TypeCase kTypes[] = {
    {2, 1, true},  {3, 2, false},  {5, 6, false},  {6, 7, false},  {7, 8, true},  {8, 3, false},
    {9, 9, false}, {11, 10, false}, {17, 13, false}, {4, 0, false}, {10, 0, false}, {256, 0, false},
};

void CheckTypes(QonYTccbSection* sec, bool fakes) {
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.chunk);
    // Taken anew for each row, so an image leaked by one row does not fail the rows after it.
    const int32_t before = sec->GetCount();
    std::unique_ptr<QonZBSBase> o(CreateLayerObjectByType(c.chunk, nullptr, nullptr));
    // Row {3, 2, false} expects null without the fakes and type 2 with them; row {2, 1, true}
    // expects an object in both runs.
    if (c.objectType == 0 || (!fakes && !c.native)) {
      EXPECT_EQ(o, nullptr);
      EXPECT_EQ(sec->GetCount(), before);  // no image left behind
      continue;
    }
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetObjectType(), c.objectType);
    // The object holds its image, so it has to go before the section is counted again.
    o.reset();
    EXPECT_EQ(sec->GetCount(), before);
  }
}

// SetUp installs no table, so only chunks 2 and 7 give an object here.
TEST_F(DrawingObjectFactory, ChunkTypesWithoutHigherLayers) { CheckTypes(sec, false); }

TEST_F(DrawingObjectFactory, ChunkTypesWithFakes) {
  InstallFakes();
  CheckTypes(sec, true);
}

TEST_F(DrawingObjectFactory, BitmapOfChunkTwoHasFourBytesAndNoFill) {
  std::unique_ptr<QonZBSBase> o(CreateLayerObjectByType(2, nullptr, nullptr));
  auto* b = dynamic_cast<QonFBSBitmap*>(o.get());
  ASSERT_NE(b, nullptr);
  QonZTccb* t = b->GetTccb(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  // The block count is checked after this read, which shows that reading an unfilled place gives 0
  // without storing a block.
  EXPECT_EQ(Pixel(t, 100, -7), 0u);
  EXPECT_EQ(t->GetBlockCount(), 0);
}

TEST_F(DrawingObjectFactory, FillsAndCallerImages) {
  InstallFakes();
  const uint8_t mine[4] = {1, 2, 3, 4};
  // The bytes 1, 2, 3, 4 as a little-endian integer: the first byte is the lowest.
  const uint32_t mineValue = 0x04030201u;
  std::unique_ptr<QonFBSBitmap> bitmap(CreateBSBitmapLayer(nullptr, 4, mine, 4, 7, "b"));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(Pixel(bitmap->GetTccb(0), 3, 3), mineValue);
  EXPECT_EQ(bitmap->GetTccb(0)->GetId(), 7u);
  std::unique_ptr<QonZBSBase> text(CreateBSTextLayer(nullptr, 4, mine, 4, 0, nullptr));
  ASSERT_NE(text, nullptr);
  // The fake paints nothing, so this value can only come from the fill handed to the maker.
  EXPECT_EQ(Pixel(static_cast<FakeDrawn*>(text.get())->GetCache(), 3, 3), mineValue);
  std::unique_ptr<QonZBSBase> polygon(CreateBSPolygonLayer(nullptr, 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(polygon, nullptr);
  EXPECT_EQ(Pixel(static_cast<QonZBSPolygon*>(polygon.get())->GetCache(), 3, 3), 0u);

  // A caller's image is used as it is, and stays the caller's when the
  // object cannot be made.
  QonZTccb* own = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  std::unique_ptr<QonZBSBase> gdi(CreateBSGDILayer(own, 4, nullptr, 0, 0, nullptr));
  ASSERT_NE(gdi, nullptr);
  EXPECT_EQ(static_cast<FakeDrawn*>(gdi.get())->GetCache(), own);
  // With the table gone the GDI maker has no entry to call, which forces the failure wanted below.
  SetDrawingObjectServices(nullptr);
  QonZTccb* kept = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  const int32_t count = sec->GetCount();
  EXPECT_EQ(CreateBSGDILayer(kept, 4, nullptr, 0, 0, nullptr), nullptr);
  // An unchanged count shows that the caller's image was not deleted on failure and that no other
  // was left behind.
  EXPECT_EQ(sec->GetCount(), count);
  // No object took this image over, so the test has to delete it.
  kept->DeleteSelf();
}

TEST_F(DrawingObjectFactory, MaskKeepsItsGreyImageAlive) {
  // The mask is of this layer: it needs no entry of the table.
  SetDrawingObjectServices(nullptr);
  const int32_t before = sec->GetCount();
  std::unique_ptr<QonZBSBase> mask(CreateBSMaskLayer(nullptr, 3, "m"));
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->GetObjectType(), QonZBSMask::kType);
  QonZTccb* t = static_cast<QonZBSMask*>(mask.get())->GetImage();
  ASSERT_NE(t, nullptr);
  // Opaque mid grey, read left of the origin to show that the fill is not bound to a drawn area.
  EXPECT_EQ(Pixel(t, -40, 9), 0xFF808080u);
  EXPECT_EQ(sec->GetCount(), before + 1);
  mask.reset();
  EXPECT_EQ(sec->GetCount(), before);  // the last reference went with the mask
}

TEST_F(DrawingObjectFactory, ImageObjectGetsTwoFreshElements) {
  InstallFakes();
  std::unique_ptr<QonZBSBase> plain(CreateBSImageLayer(nullptr));
  ASSERT_NE(plain, nullptr);
  auto* p = static_cast<FakeImageObject*>(plain.get());
  EXPECT_FALSE(p->copied);
  EXPECT_NE(p->primary, nullptr);
  EXPECT_NE(p->secondary, nullptr);
  std::unique_ptr<QonZBSBase> copy(CreateBSImageLayer(plain.get()));
  auto* c = static_cast<FakeImageObject*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->copied);
  // The elements must be new ones even for a copy, since both objects delete what they hold.
  EXPECT_NE(c->primary, p->primary);
}

// The board at the given block size: the rule at block coordinates over a
// window that crosses block edges and the origin, without a stored block.
void CheckBoard(QonZTccb* t) {
  ASSERT_NE(t, nullptr);
  const int32_t w = t->GetBlockWidth(), h = t->GetBlockHeight();
  // The caller's bytes FF 00 00 FF and 00 00 FF 80 read as little-endian integers.
  const uint32_t a = 0xFF0000FFu, b = 0x80FF0000u;
  // Squares are 16 pixels wide and an even sum of square indexes gives b: (16, 0) has 1 + 0 = 1
  // and is a, while (63, 63) has 3 + 3 = 6 and is b.
  EXPECT_EQ(TccbPixel(t, 0, 0), b);
  EXPECT_EQ(TccbPixel(t, 16, 0), a);
  EXPECT_EQ(TccbPixel(t, 16, 16), b);
  EXPECT_EQ(TccbPixel(t, 63, 63), b);
  // Mismatches are counted, so a wrong board gives one failure instead of up to 90000.
  int32_t wrong = 0;
  for (int32_t y = -150; y < 150; ++y)
    for (int32_t x = -150; x < 150; ++x) {
      // The remainder takes the sign of x in C++, so the width is added and the remainder taken
      // again. With w = 128, x = -1 gives 127, which lies in square 7.
      const int32_t bx = int32_t(((x % w) + w) % w), by = int32_t(((y % h) + h) % h);
      const uint32_t want = ((bx / 16 + by / 16) % 2 == 0) ? b : a;
      wrong += TccbPixel(t, x, y) != want;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t->GetBlockCount(), 0);
}

TEST_F(DrawingObjectFactory, CheckerBoardAtTwoBlockSizes) {
  const uint8_t a[4] = {0xFF, 0, 0, 0xFF}, b[4] = {0, 0, 0xFF, 0x80};
  for (int32_t blockSize : {4096, 65536}) {
    SCOPED_TRACE(blockSize);
    // The block size is fixed at Init, so the host that SetUp started has to be stopped and
    // started again. This also renews sec, so the count is taken afterwards.
    QonXTccbHost::Term();
    StartStore(blockSize);
    const int32_t before = sec->GetCount();
    QonZTccb* board = CreateCheckerTccb(a, b, 9, "board");
    CheckBoard(board);
    // Four bytes a pixel: a block of 4096 bytes holds 1024 pixels.
    EXPECT_EQ(board->GetBlockWidth() * board->GetBlockHeight() * 4, blockSize);
    EXPECT_EQ(sec->GetCount(), before + 1);  // the probe image is gone
    // Must happen before the next pass stops the host that the board lives in.
    board->DeleteSelf();
  }
}

}  // namespace
