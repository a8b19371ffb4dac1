// The zipper-correction pair on hand-made MV1x lines: the row pass's
// correction and mark, later passes skipping marked pixels, the vertical
// work's blend by strength, the decay of the diagonal thresholds, lines of
// one pixel, and pixels that no pass touches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "DemosaicTestSupport.h"
#include "QonE/demosaic/QonEISDevelopDC.h"
#include "QonE/server/tests/StageTestSupport.h"

namespace {

using qontest::ArraySource;
using Pre = ::QonEISDevelopDCPreprocess;
using Dc = ::QonEISDevelopDC;
using Px = _QONEMV1xPIXEL;

class QonEISDevelopDCPreprocess : public qontest::EngineTest {};
class QonEISDevelopDC : public qontest::EngineTest {};

// w x h pixels, each from f(x, y); layout code 0 (red at even lines and
// columns).
std::vector<Px> Make(int32_t w, int32_t h, const std::function<Px(int32_t, int32_t)>& f) {
  std::vector<Px> px;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) px.push_back(f(x, y));
  return px;
}

QonZObjRef Source(const std::vector<Px>& px, int32_t w, int32_t h) {
  auto* src = new ArraySource(w, h, 4010, 14, 0);
  std::memcpy(src->data_.data(), px.data(), px.size() * 14);
  return QonZObjRef(src);
}

std::vector<Px> Through(QonEImageServerFilter* stage, QonZObjRef src, const QonZRect* r = nullptr) {
  QonZObjRef hold(stage);
  EXPECT_EQ(stage->Connect(src), 0);
  int16_t st = -2;
  std::vector<Px> out = qontest::PullPixels<Px>(stage, &st, r);
  EXPECT_EQ(st, 0);
  return out;
}

Px Pixel(uint16_t blue, uint16_t green, uint16_t red, uint8_t hv, uint8_t diag, uint8_t strength, uint8_t flat = 0) {
  return {blue, green, red, flat, strength, hv, diag, {0, 0, 0, 0}};
}

// Blue along line 2 alternates 1000, 1100 (gap 100); the red site (2, 2)
// leans to the horizontal.
std::vector<Px> RowZipper() {
  return Make(8, 5, [](int32_t x, int32_t y) {
    return Pixel(y == 2 && x % 2 == 0 ? 1100 : 1000, 2000, 500, 100, 128, 10);
  });
}

TEST_F(QonEISDevelopDCPreprocess, RowPassSmoothsBlueAndMarks) {
  const std::vector<Px> out = Through(new Pre(), Source(RowZipper(), 8, 5));
  ASSERT_EQ(out.size(), 40u);
  const Px& p = out[2 * 8 + 2];
  EXPECT_EQ(p.blue, (1000 + 2 * 1100 + 1000) / 4);
  EXPECT_EQ(p.green, 2000);
  EXPECT_EQ(p.red, 500);
  EXPECT_EQ(p.marks[0], 1);
  EXPECT_EQ(p.marks[1] | p.marks[2] | p.marks[3], 0);
  // The lines without a zipper are examined and left alone.
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(std::memcmp(&out[x], &RowZipper()[x], 14), 0);
}

// The zipper stage after the row pass: the marked pixel is not touched
// again, in every mode of the stage.
TEST_F(QonEISDevelopDC, MarkedPixelsAreSkipped) {
  const std::vector<Px> rowed = Through(new Pre(), Source(RowZipper(), 8, 5));
  for (auto [a, b] : {std::pair<uint8_t, uint8_t>{0, 1}, {0, 0}, {1, 0}}) {
    SCOPED_TRACE(::testing::Message() << int(a) << int(b));
    auto* dc = new Dc();
    dc->SetParam(a, b);
    const std::vector<Px> out = Through(dc, Source(rowed, 8, 5));
    EXPECT_EQ(std::memcmp(&out[18], &rowed[18], 14), 0);
    EXPECT_EQ(out[18].blue, 1050);
  }
}

TEST_F(QonEISDevelopDC, UntouchedPixels) {
  // A flat pixel, and one with both weights 128, in a field of zippers.
  for (const Px centre : {Pixel(1100, 2100, 600, 200, 200, 10, 1), Pixel(1100, 2100, 600, 128, 128, 10)}) {
    const std::vector<Px> in = Make(8, 8, [&](int32_t x, int32_t y) {
      if (x == 4 && y == 4) return centre;
      const bool odd = (x + y) % 2 == 1;
      return Pixel(odd ? 1000 : 1100, odd ? 2000 : 2100, odd ? 500 : 600, 100, 200, 10);
    });
    const std::vector<Px> pre = Through(new Pre(), Source(in, 8, 8));
    EXPECT_EQ(std::memcmp(&pre[36], &centre, 14), 0);
    const std::vector<Px> out = Through(new Dc(), Source(pre, 8, 8));
    EXPECT_EQ(std::memcmp(&out[36], &centre, 14), 0);
  }
}

// Vertical work at the red site (2, 2): blue and green alternate down
// column 2 (blue 1000/1100 smoothed to 1050, green 2000/2100 replaced by
// 2000); the all-words vertical smoothing (green 2050) is the target of the
// blend by 4 x strength.
TEST_F(QonEISDevelopDC, VerticalWorkBlendsByStrength) {
  struct Case {
    uint8_t strength;
    uint16_t green;
  } cases[] = {{0, 2000}, {10, 2008}, {64, 2050}, {200, 2050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.strength));
    const std::vector<Px> in = Make(6, 6, [&](int32_t x, int32_t y) {
      const bool zip = x == 2 && y % 2 == 0;
      return Pixel(zip ? 1100 : 1000, zip ? 2100 : 2000, 500, 200, 128, c.strength);
    });
    auto* dc = new Dc();
    dc->SetParam(0, 0);
    const std::vector<Px> out = Through(dc, Source(in, 6, 6));
    const Px& p = out[2 * 6 + 2];
    EXPECT_EQ(p.blue, 1050);
    EXPECT_EQ(p.green, c.green);
    EXPECT_EQ(p.red, 500);
    EXPECT_EQ(p.marks[1], 1);
  }
}

// Line 2 of a red row: a green zipper on the main diagonal of (1, 2) (gap
// 200) raises that diagonal's threshold to 15 + 800; each later green site
// without one halves it, down to 15. The red sites from column 2 on carry a
// blue zipper of 40 along the same diagonal: corrected (mark 13) only once
// the threshold has fallen below 40.
TEST_F(QonEISDevelopDC, DiagonalThresholdsRiseAndDecay) {
  const int32_t w = 20, h = 6;
  const std::vector<Px> in = Make(w, h, [](int32_t x, int32_t y) {
    uint16_t blue = 1000, green = 2000;
    if ((y == 2 && x % 2 == 0 && x >= 2) || (y == 4 && x % 2 == 0 && x >= 4)) blue = 1040;
    if ((y == 2 && x == 1) || (y == 4 && x == 3)) green = 2200;
    return Pixel(blue, green, 500, 128, 200, 0);
  });
  auto* dc = new Dc();
  dc->SetParam(0, 0);
  const std::vector<Px> out = Through(dc, Source(in, w, h));
  // Thresholds at the red sites 2, 4, ..: 815, 407, 203, 101, 50, 25, 15.
  for (int32_t x = 0; x <= 16; x += 2) {
    SCOPED_TRACE(x);
    const Px& p = out[2 * w + x];
    const bool corrected = x >= 12;
    EXPECT_EQ(p.marks[3], corrected ? 1 : 0);
    EXPECT_EQ(p.blue, x >= 2 && !corrected ? 1040 : 1000);
  }
  // Without the green zipper every red site from column 2 on is corrected.
  std::vector<Px> calm = in;
  calm[2 * w + 1].green = calm[4 * w + 3].green = 2000;
  auto* dc2 = new Dc();
  dc2->SetParam(0, 0);
  const std::vector<Px> out2 = Through(dc2, Source(calm, w, h));
  for (int32_t x = 2; x <= 16; x += 2) EXPECT_EQ(out2[2 * w + x].marks[3], 1) << x;
}

// A rectangle one pixel wide: the row smoothing pass reads the work line's
// pads, which then hold the pixel itself, so it changes nothing.
TEST_F(QonEISDevelopDC, OnePixelWideLines) {
  const std::vector<Px> in = Make(5, 6, [](int32_t x, int32_t y) {
    const bool odd = (x + y) % 2 == 1;
    return Pixel(odd ? 1000 : 1300, odd ? 2000 : 2300, odd ? 500 : 800, 100, 200, 10);
  });
  const QonZRect r(2, 0, 3, 6);
  auto* plain = new Dc();
  plain->SetParam(0, 0);
  const std::vector<Px> column = Through(plain, Source(in, 5, 6), &r);
  const std::vector<Px> both = Through(new Dc(), Source(in, 5, 6), &r);
  ASSERT_EQ(both.size(), 6u);
  ASSERT_EQ(column.size(), 6u);
  EXPECT_EQ(std::memcmp(both.data(), column.data(), 6 * 14), 0);
}

TEST_F(QonEISDevelopDC, ParametersAndRefusals) {
  auto* pre = new Pre();
  QonZObjRef hp(pre);
  EXPECT_EQ(pre->GetClassId(), 531);
  EXPECT_EQ(pre->GetSmoothingOnly(), 0);
  EXPECT_EQ(pre->SetParam(1), 0);
  EXPECT_EQ(pre->GetSmoothingOnly(), 1);
  EXPECT_EQ(pre->GetMaxThreadCount(), QonEThread::kMaxThreads);
  auto* dc = new Dc();
  QonZObjRef hd(dc);
  EXPECT_EQ(dc->GetClassId(), 532);
  EXPECT_EQ(dc->GetFlagA(), 0);
  EXPECT_EQ(dc->GetFlagB(), 1);
  EXPECT_EQ(dc->GetPixelFormat(), 4010);
  EXPECT_EQ(dc->GetBytesPerPixel(), 14);
  QonZObjRef raw(new ArraySource(4, 4, 17, 2));
  EXPECT_EQ(dc->Connect(raw), -1);
  EXPECT_EQ(pre->Connect(raw), -1);
}

}  // namespace
