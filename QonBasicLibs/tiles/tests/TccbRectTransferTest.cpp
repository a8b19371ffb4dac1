// Rectangle transfers between tiled images: block copies, the colour blend
// kernels, the over composite and resampling through a placement.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "QonBasicLibs/tiles/TccbTransferPixels.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "platform/CpuFeatures.h"

namespace {

class TccbRectTransferTest : public TccbTest {
protected:
  // 32 x 32 blocks of 4-byte pixels, so small images span many blocks.
  void SetUp() override {
    TccbTest::SetUp();
    Start(4096, 512, 16384);
  }
  // w x h pixels from f at (0, 0).
  QonZTccb* Image(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& f) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = f(x, y);
        t->SetPixel(x, y, &v);
      }
    return t;
  }
  std::vector<uint32_t> Pixels(QonZTccb* t, const QonZRect& r) {
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) out.push_back(Get(t, x, y));
    return out;
  }
};

uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

}  // namespace

TEST_F(TccbRectTransferTest, CopiesLandWhereAskedAlsoOntoThemselves) {
  QonZTccb* a = Image(100, 90, Px);
  QonZTccb* b = Image(100, 90, [](int32_t, int32_t) { return 0u; });
  // A rectangle across block edges to a point that is not block aligned.
  const QonZRect r(5, 7, 77, 70);
  ASSERT_EQ(TccbCopyRect(a, r, b, QonZPoint(13, 2)), 0);
  int bad = 0;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) bad += Get(b, x + 8, y - 5) != Px(x, y);
  EXPECT_EQ(bad, 0);
  QonZRect valid;
  b->GetRect(&valid);
  EXPECT_EQ(valid, QonZRect(0, 0, 100, 90));

  // Onto itself shifted by one pixel equals a copy through another image.
  QonZTccb* c = Image(100, 90, Px);
  QonZTccb* via = Image(100, 90, Px);
  QonZTccb* tmp = Image(1, 1, Px);
  ASSERT_EQ(TccbCopyRect(c, QonZRect(0, 0, 99, 89), c, QonZPoint(1, 1)), 0);
  ASSERT_EQ(TccbCopyRect(via, QonZRect(0, 0, 99, 89), tmp, QonZPoint(0, 0)), 0);
  ASSERT_EQ(TccbCopyRect(tmp, QonZRect(0, 0, 99, 89), via, QonZPoint(1, 1)), 0);
  EXPECT_EQ(Pixels(c, QonZRect(0, 0, 100, 90)), Pixels(via, QonZRect(0, 0, 100, 90)));

  // Eight-byte pixels would overrun the blocks.
  QonZTccb* wide = sec->CreateTccb(8, nullptr, 0, -1, 0, nullptr);
  EXPECT_EQ(TccbCopyRect(a, r, wide, QonZPoint(0, 0)), QON_TCCB_TRANSFER_PIXEL_SIZE);
  EXPECT_EQ(TccbTransferAtPoint(wide, r, a, QonZPoint(0, 0), 1, false), QON_TCCB_TRANSFER_PIXEL_SIZE);
  for (QonZTccb* t : {a, b, c, via, tmp, wide}) t->DeleteSelf();
}

TEST_F(TccbRectTransferTest, BlendKernelsRoundTheirOwnWay) {
  struct Case {
    uint8_t a, s, d;
    uint8_t table, multiply, simd;
  } cases[] = {
      {255, 255, 0, 255, 255, 254},  // the SIMD rule divides by 256
      {0, 200, 77, 77, 77, 76},
      {128, 200, 100, 151, 150, 149},
      {1, 255, 0, 1, 1, 0},
      {254, 0, 255, 1, 1, 0},
  };
  const TccbBlendKernel kernels[3] = {TccbBlendKernelTable, TccbBlendKernelMultiply, TccbBlendKernelSimd};
  for (const Case& c : cases) {
    const uint8_t want[3] = {c.table, c.multiply, c.simd};
    for (int k = 0; k < 3; ++k) {
      // Three pixels (an odd width: the SIMD kernel's single last pixel too).
      uint8_t src[12], dst[12];
      for (int p = 0; p < 3; ++p) {
        src[p * 4] = src[p * 4 + 1] = src[p * 4 + 2] = c.s, src[p * 4 + 3] = c.a;
        dst[p * 4] = dst[p * 4 + 1] = dst[p * 4 + 2] = c.d, dst[p * 4 + 3] = 9;
      }
      EXPECT_EQ(kernels[k](src, 3, 12, dst, 1, 12), k == 2);
      for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(dst[p * 4], want[k]) << int(c.a) << " " << int(c.s) << " " << int(c.d) << " kernel " << k;
        EXPECT_EQ(dst[p * 4 + 3], 9);
      }
    }
  }
  // The multiply kernel's shortcuts give the rule's bytes (BlendPixelRect32
  // without a kernel is the rule itself).
  int differ = 0;
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t s = 0; s < 256; s += 5)
      for (uint32_t d = 0; d < 256; d += 3) {
        uint32_t src = Bgra(s, s, s, a), d1 = Bgra(d, d, d, 7), d2 = d1;
        BlendPixelRect32(&src, 1, 1, 0, 0, 1, 1, &d1, 1, 1, 0, 0, nullptr);
        BlendPixelRect32(&src, 1, 1, 0, 0, 1, 1, &d2, 1, 1, 0, 0, TccbBlendKernelMultiply);
        differ += d1 != d2;
      }
  EXPECT_EQ(differ, 0);
  // Kernel choice from the processor word.
  const uint32_t intel4 = uint32_t(plat::kCpuVendorIntel) << 24 | 4;
  EXPECT_EQ(ChooseTccbBlendKernel(plat::kCpuMmx, false), &TccbBlendKernelSimd);
  EXPECT_EQ(ChooseTccbBlendKernel(plat::kCpuMmx | intel4, true), &TccbBlendKernelMultiply);
  EXPECT_EQ(ChooseTccbBlendKernel(intel4 + 1, false), &TccbBlendKernelTable);
  EXPECT_EQ(ChooseTccbBlendKernel(0, false), &TccbBlendKernelTable);
}

TEST_F(TccbRectTransferTest, ModesAtScaleOneAndThroughPlacements) {
  auto src = [](int32_t x, int32_t y) { return Bgra(x * 3 & 255, y * 5 & 255, 200, (x + y) * 7 & 255); };
  auto under = [](int32_t x, int32_t y) { return Bgra(10, 20, (x + y) & 255, 99); };
  QonZTccb* s = Image(80, 70, src);
  // Mode 1 at scale 1 with an integer offset (7, 3): blocks, destination alpha kept.
  QonZTccb* d = Image(100, 90, under);
  const QonZScaleOffset shift(1.0, QonZPoint(7, 3));
  ASSERT_EQ(TccbTransferRect(s, d, QonZRect(7, 3, 87, 73), &shift, 1, true), 0);
  int bad = 0;
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      uint32_t want = under(x + 7, y + 3), one = src(x, y);
      BlendPixelRect32(&one, 1, 1, 0, 0, 1, 1, &want, 1, 1, 0, 0, ChooseTccbBlendKernel(plat::GetCpuFeatures(), true));
      bad += Get(d, x + 7, y + 3) != want || (Get(d, x + 7, y + 3) >> 24) != 99;
    }
  EXPECT_EQ(bad, 0);
  // Mode 2 (over) at scale 1 follows the pixel rule.
  QonZTccb* o = Image(100, 90, under);
  ASSERT_EQ(TccbTransferRect(s, o, QonZRect(0, 0, 80, 70), nullptr, 2, false), 0);
  bad = 0;
  for (int32_t y = 0; y < 70; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      uint32_t want = under(x, y), one = src(x, y);
      TccbAlphaOver(reinterpret_cast<uint8_t*>(&want), reinterpret_cast<const uint8_t*>(&one));
      bad += Get(o, x, y) != want;
    }
  EXPECT_EQ(bad, 0);
  // Mode 5 at scale 1 is refused and changes nothing; an empty rectangle is 0.
  const auto before = Pixels(o, QonZRect(0, 0, 100, 90));
  EXPECT_EQ(TccbTransferRect(s, o, QonZRect(0, 0, 80, 70), nullptr, 5, false), -1);
  EXPECT_EQ(TccbTransferRect(s, o, QonZRect(5, 5, 5, 40), nullptr, 5, false), 0);
  EXPECT_EQ(Pixels(o, QonZRect(0, 0, 100, 90)), before);

  // Scale 0.5: destination (x, y) takes source (2x, 2y); beyond the source's
  // pixels its fill (zero) shows.
  QonZTccb* half = Image(50, 40, under);
  const QonZScaleOffset down(0.5, QonZPoint(0, 0));
  ASSERT_EQ(TccbTransferRect(s, half, QonZRect(0, 0, 45, 40), &down, 0, false), 0);
  bad = 0;
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) bad += Get(half, x, y) != (2 * x < 80 && 2 * y < 70 ? src(2 * x, 2 * y) : 0u);
  EXPECT_EQ(bad, 0);
  // Scale 2 in mode 1 copies, source alpha included.
  QonZTccb* up = Image(60, 60, under);
  const QonZScaleOffset twice(2.0, QonZPoint(0, 0));
  ASSERT_EQ(TccbTransferRect(s, up, QonZRect(0, 0, 60, 60), &twice, 1, false), 0);
  bad = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 60; ++x) bad += Get(up, x, y) != src(x / 2, y / 2);
  EXPECT_EQ(bad, 0);
  for (QonZTccb* t : {s, d, o, half, up}) t->DeleteSelf();
}

TEST_F(TccbRectTransferTest, BlendOntoItselfGoesThroughACopy) {
  auto f = [](int32_t x, int32_t y) { return Bgra(x * 9 & 255, y * 4 & 255, x ^ y, (x * y) & 255); };
  QonZTccb* self = Image(70, 70, f);
  QonZTccb* ref = Image(70, 70, f);
  QonZTccb* copy = Image(70, 70, f);
  ASSERT_EQ(TccbTransferAtPoint(self, QonZRect(0, 0, 60, 60), self, QonZPoint(3, 2), 1, true), 0);
  ASSERT_EQ(TccbTransferAtPoint(copy, QonZRect(0, 0, 60, 60), ref, QonZPoint(3, 2), 1, true), 0);
  EXPECT_EQ(Pixels(self, QonZRect(0, 0, 70, 70)), Pixels(ref, QonZRect(0, 0, 70, 70)));
  for (QonZTccb* t : {self, ref, copy}) t->DeleteSelf();
}

TEST(TccbRectTransfer, IntersectionsThatTouchCount) {
  QonZRect out(1, 2, 3, 4);
  EXPECT_TRUE(IntersectRectOrEmpty(&out, QonZRect(0, 0, 10, 10), QonZRect(10, 3, 20, 5)));
  EXPECT_EQ(out, QonZRect(10, 3, 10, 5));
  EXPECT_FALSE(IntersectRectOrEmpty(&out, QonZRect(0, 0, 10, 10), QonZRect(11, 3, 20, 5)));
  EXPECT_EQ(out, QonZRect());
}
