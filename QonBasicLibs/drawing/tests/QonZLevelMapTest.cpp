// Level maps and sets, and the tile-image converters built on them.
#include "QonBasicLibs/drawing/QonZLevelMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "QonBasicLibs/drawing/QonZTccbConvert.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"

namespace {

// Set takes the exponent, the input range, the output range and a table size. With exponent 1 the
// map stays a plain line and keeps no table, even though 65536 entries are asked for.
TEST(QonZLevelMap, LinearPowerAndIdentity) {
  QonZLevelMap m;
  ASSERT_EQ(m.Set(1.0, 0, 65535, 0, 255, 65536), 0);
  EXPECT_TRUE(m.IsActive());
  EXPECT_EQ(m.GetTableSize(), 0);
  // Halfway input gives about 127.502, so Evaluate returns the fraction and leaves rounding to its
  // callers.
  EXPECT_DOUBLE_EQ(m.Evaluate(32768), 32768 * 255.0 / 65535);
  EXPECT_EQ(m.Evaluate(70000), 255);
  EXPECT_EQ(m.Evaluate(-5), 0);
  // NaN fails every ordered comparison, so clamping with plain less-than tests could let it
  // through; the map has to give the low output for it.
  EXPECT_EQ(m.Evaluate(std::nan("")), 0);

  // Exponent 2: the middle lands at a quarter above output low.
  ASSERT_EQ(m.Set(2.0, 1000, 3000, 10, 110, 65536), 0);
  EXPECT_EQ(m.GetTableSize(), 65536);
  // Input 2000 is 0.5 of the way from 1000 to 3000, and 0.5 squared times 100 adds 25 to the low
  // output 10. The tolerance is there because the value comes from a table.
  EXPECT_NEAR(m.Evaluate(2000), 10 + 25, 0.01);
  EXPECT_NEAR(m.Evaluate(2500), 10 + 100 * 0.5625, 0.01);
  EXPECT_EQ(m.Evaluate(3000), 110);

  // Equal ranges and exponent 1: inactive, clamps only.
  ASSERT_EQ(m.Set(1.0, 0, 255, 0, 255, 65536), 0);
  EXPECT_FALSE(m.IsActive());
  EXPECT_EQ(m.Evaluate(300), 255);
  EXPECT_EQ(m.Evaluate(-1), 0);
  EXPECT_DOUBLE_EQ(m.Evaluate(12.5), 12.5);

  // A table too small to interpolate is widened to its two ends.
  ASSERT_EQ(m.Set(0.5, 0, 100, 0, 100, 1), 0);
  EXPECT_EQ(m.GetTableSize(), 2);
  // Two entries hold just the ends 0 and 100. Input 50 falls between them and yields the lower
  // entry, neither the halfway 50 nor the exact curve value of about 70.7.
  EXPECT_EQ(m.Evaluate(50), 0);
}

TEST(QonZLevelMapSet, StagesMatrixAlphaAndCopies) {
  QonZLevelMapSet set;
  const uint16_t in[8] = {0, 32768, 65535, 65535, 70, 20, 10, 0};
  uint8_t out[8];
  // The count is in pixels, so 2 consumes all eight input values.
  set.Convert64To32(out, in, 2);  // nothing on: values clamp to bytes
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[4], 70);
  ASSERT_EQ(set.SetFirstStage(1.0, 0, 65535, 0, 255), 0);
  ASSERT_EQ(set.SetAlpha(0, 65535, 0, 255), 0);
  set.Convert64To32(out, in, 1);
  // The scaled 32768 is 127.502 and becomes 127: the byte is cut off, not rounded up.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 127, 255, 255}));

  QonZLevelMapSet copy(set);
  // Equal ranges with exponent 1 switch this stage off, so 32768 clamps to 255 here while the copy
  // still scales it to 127.
  set.SetFirstStage(1.0, 0, 255, 0, 255);  // the copy keeps its own maps
  copy.Convert64To32(out, in, 1);
  EXPECT_EQ(out[1], 127);
  set.Convert64To32(out, in, 1);
  EXPECT_EQ(out[1], 255);
}

class QonZTccbConvert : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096);
  }
};

TEST_F(QonZTccbConvert, SixtyFourToThirtyTwo) {
  const uint16_t fill[4] = {65535, 0, 32768, 65535};
  QonZTccb* wide = sec->CreateTccb(8, fill, 8, -1, 0, nullptr);
  ASSERT_NE(wide, nullptr);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 70; ++x) {
      // The largest products are 62100, 62400 and 34983, so none of the casts to 16 bits wraps and
      // each channel keeps a steady gradient.
      const uint16_t px[4] = {uint16_t(x * 900), uint16_t(y * 1600), uint16_t(x * y * 13), uint16_t(65535 - x)};
      ASSERT_EQ(wide->SetPixel(x, y, px), 0);
    }
  QonZTccbConvert64to32 conv;
  // Starts as a non-empty rectangle so that the check below proves a refused conversion resets it.
  QonZRect out(1, 1, 1, 1);
  EXPECT_EQ(conv.ConvertRect(wide, {0, 0, 70, 40}, wide, &out), int16_t(0xFFFF));  // no set
  EXPECT_EQ(out, QonZRect());

  QonZLevelMapSet set;
  set.SetFirstStage(1.0, 0, 65535, 0, 255);
  set.SetAlpha(0, 65535, 0, 255);
  conv.SetLevelMapSet(&set);
  // Cloned after the level maps are attached, since the rest of the test relies on the clone
  // carrying them.
  std::unique_ptr<QonZTccbConvertBase> clone(conv.Clone());
  ASSERT_NE(clone, nullptr);
  QonZTccb* narrow = clone->MakeTarget(wide);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->GetBytesPerPixel(), 4);
  uint8_t px[4];
  // Read before ConvertRect runs, so the value has to come from the fill that MakeTarget
  // converted.
  narrow->GetPixel(5000, 5000, px);  // never written: the converted fill
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{255, 0, 127, 255}));
  ASSERT_EQ(clone->ConvertRect(wide, {0, 0, 70, 40}, narrow, &out), 0);
  EXPECT_EQ(out, QonZRect(0, 0, 70, 40));
  int bad = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 70; ++x) {
      uint16_t w[4];
      wide->GetPixel(x, y, w);
      narrow->GetPixel(x, y, px);
      // Integer division cuts off just as the map does: 900 * 255 / 65535 is 3.5 and gives 3.
      for (int k = 0; k < 4; ++k) bad += px[k] != uint32_t(w[k]) * 255 / 65535;
    }
  EXPECT_EQ(bad, 0);

  // The base converter copies the image and rectangles unchanged.
  QonZTccbConvertBase base;
  QonZTccb* copy = base.MakeTarget(narrow);
  ASSERT_NE(copy, nullptr);
  uint8_t a[4], b[4];
  copy->GetPixel(69, 39, a);
  narrow->GetPixel(69, 39, b);
  EXPECT_EQ(std::memcmp(a, b, 4), 0);
  EXPECT_EQ(base.ConvertRect(wide, {0, 0, 4, 4}, copy, &out), int16_t(0xFFFF));  // pixel sizes differ
  EXPECT_EQ(out, QonZRect());
  const uint8_t white[4] = {255, 255, 255, 255};
  for (int32_t x = 0; x < 8; ++x) narrow->SetPixel(x, 3, white);
  // Right and bottom are exclusive, so columns 2 to 5 of row 3 are copied. Column 5 turns white in
  // the copy, while column 6 keeps its earlier colour although the source is white there.
  ASSERT_EQ(base.ConvertRect(narrow, {2, 3, 6, 4}, copy, &out), 0);
  copy->GetPixel(5, 3, a);
  EXPECT_EQ(a[0], 255);
  copy->GetPixel(6, 3, a);
  EXPECT_NE(a[0] & a[1] & a[2], 255);
  copy->DeleteSelf();
  narrow->DeleteSelf();
  wide->DeleteSelf();
}

}  // namespace
