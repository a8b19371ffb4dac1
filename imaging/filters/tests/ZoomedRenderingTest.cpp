// Zoomed rendering: the point-sampled hand-over, the zoom filter's path
// against the numpy model of the zoom kernels (zoom_model.py) over the
// source area the placement's margins and origins give, the valid rectangle
// after a failure, and the bands of ZoomTccbRect.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/filters/ZoomedRendering.h"
#include "imaging/filters/tests/NothrowRefusal.h"
#include "imaging/filters/tests/ZoomTestSupport.h"
#include "imaging/filters/tests/TccbPixelsTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

using tccbpixels::Read;
using tccbpixels::RectOf;

class ZoomLineSourceTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 512, 16384);  // blocks of 16 x 16 four-byte pixels
  }
  QonZTccb* Fresh(int32_t bpp = 4) { return sec->CreateTccb(bpp, nullptr, 0, -1, 0, nullptr); }
  QonZTccb* Random(int32_t w, int32_t h, uint32_t seed) {
    QonZTccb* t = Fresh();
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (uint32_t& v : px) {
      v = uint32_t(rng());
      if ((v >> 24) < 40) v &= 0x00FFFFFFu;  // some transparent pixels
      else if ((v >> 24) > 128) v |= 0xFF000000u;
    }
    return tccbpixels::Put(t, px, w, h);
  }
};

TEST_F(ZoomLineSourceTest, EmptyRectangleTouchesNothing) {
  QonZTccb* src = Random(20, 20, 1);
  QonZTccb* dst = Fresh();
  const QonZScaleOffset half(0.5, QonZVector2(0, 0));
  for (const QonZRect& r : {QonZRect(0, 0, 0, 5), QonZRect(3, 3, 9, 3), QonZRect(5, 5, 2, 9)}) {
    EXPECT_EQ(RenderTccbZoomed(src, dst, r, &half, 0, 2, nullptr), 0);
    EXPECT_TRUE(RectOf(dst).IsEmpty());
  }
}

// No placement, scale 1.0 with mode 2, or mode 0 or 1: the point-sampled
// transfer, byte for byte.
TEST_F(ZoomLineSourceTest, UnscaledOrPointSampledTakesTheTransfer) {
  QonZTccb* src = Random(40, 30, 2);
  const QonZScaleOffset one(1.0, QonZVector2(3, -2)), half(0.5, QonZVector2(1.5, 0.25)),
      twice(2.0, QonZVector2(-3, 1));
  const struct {
    const QonZScaleOffset* placement;
    int32_t blend, mode;
  } table[] = {{nullptr, 0, 2}, {&one, 0, 2}, {&one, 2, 3}, {&half, 0, 0}, {&half, 2, 1}, {&twice, 0, 1}};
  const QonZRect r(2, 1, 35, 27);
  for (const auto& t : table) {
    QonZTccb* a = Random(40, 30, 3);
    QonZTccb* b = Random(40, 30, 3);
    EXPECT_EQ(RenderTccbZoomed(src, a, r, t.placement, t.blend, t.mode, nullptr),
              TccbTransferRectZoomed(src, b, r, t.placement, t.blend, false, nullptr));
    EXPECT_EQ(Read(a, QonZRect(0, 0, 40, 30)), Read(b, QonZRect(0, 0, 40, 30))) << "mode " << t.mode;
    EXPECT_EQ(RectOf(a), RectOf(b));
  }
  QonZTccb* rgb = Fresh(3);
  const QonZScaleOffset two(2.0, QonZVector2(0, 0));
  EXPECT_EQ(RenderTccbZoomed(rgb, Fresh(), QonZRect(0, 0, 8, 8), &two, 0, 2, nullptr), kZoomNot4Bytes);
  EXPECT_EQ(RenderTccbZoomed(src, Fresh(3), QonZRect(0, 0, 8, 8), &two, 0, 3, nullptr), kZoomNot4Bytes);
}

// Mode 2 (linear, alpha-weighted) and mode 3 (spline, alpha-weighted) under
// scaling placements, against the zoom model run over the source area that
// the placement maps onto the destination, grown by the margin.
TEST_F(ZoomLineSourceTest, ZoomedPathEqualsModel) {
  QonZTccb* src = Random(48, 40, 4);
  const struct {
    double scale, ox, oy;
    int32_t mode;
    QonZRect dest;
  } table[] = {
      {0.5, 3.25, -1.5, 2, {2, 0, 20, 17}},
      {1.7, -4.6, 2.2, 3, {3, 5, 70, 61}},
      {0.5, 0, 0, 3, {0, 0, 24, 20}},
      {1.7, 0.3, 0.9, 2, {-2, 1, 40, 33}},
  };
  std::string input;
  std::vector<std::vector<int32_t>> got;
  for (const auto& t : table) {
    const QonZScaleOffset placement(t.scale, QonZVector2(t.ox, t.oy));
    QonZTccb* dst = Fresh();
    ASSERT_EQ(RenderTccbZoomed(src, dst, t.dest, &placement, 0, t.mode, nullptr), 0);
    EXPECT_EQ(RectOf(dst), t.dest);
    // The source area: (dest - offset) / scale, floored and ceiled, grown by 1 or 3.
    const double x0 = (t.dest.left - t.ox) / t.scale, y0 = (t.dest.top - t.oy) / t.scale;
    const double x1 = (t.dest.right - t.ox) / t.scale, y1 = (t.dest.bottom - t.oy) / t.scale;
    const int32_t m = t.mode == 2 ? 1 : 3;
    const QonZRect s(int32_t(std::floor(x0)) - m, int32_t(std::floor(y0)) - m, int32_t(std::ceil(x1)) + m,
                     int32_t(std::ceil(y1)) + m);
    zoomtest::Image im;
    im.width = s.Width();
    im.height = s.Height();
    im.bits = 32;
    for (uint32_t v : Read(src, s))
      for (int c = 0; c < 4; ++c) im.samples.push_back(int32_t((v >> (8 * c)) & 0xFF));
    zoomtest::Config c;
    c.destWidth = t.dest.Width();
    c.destHeight = t.dest.Height();
    c.mode = t.mode == 2 ? 10 : 2;
    c.stepX = c.stepY = 1.0 / t.scale;
    c.originX = (x0 - std::floor(x0)) + m;
    c.originY = (y0 - std::floor(y0)) + m;
    // The kernel the zoom takes for this run.
    ZoomLineSource probe;
    ASSERT_TRUE(probe.BeginTransformed(src, t.dest, placement, t.mode));
    EXPECT_EQ(probe.GetFetchedRect(), s);
    EXPECT_EQ(probe.GetParams().originX, c.originX);
    EXPECT_EQ(probe.GetParams().originY, c.originY);
    zoomtest::Result r;
    r.kernel = probe.Zoom().GetKernel();
    r.simd = probe.Zoom().UsesSimdForm();
    r.width = c.destWidth;
    r.height = c.destHeight;
    r.bits = 32;
    r.stepX = r.stepY = c.stepX;
    EXPECT_EQ(probe.Zoom().GetStepX(), c.stepX);
    input += zoomtest::ModelCase(im, c, r);
    std::vector<int32_t> samples;
    for (uint32_t v : Read(dst, t.dest))
      for (int k = 0; k < 4; ++k) samples.push_back(int32_t((v >> (8 * k)) & 0xFF));
    got.push_back(samples);
  }
  std::vector<std::vector<int64_t>> model;
  if (!filtertest::RunModel("zoom_model.py", input, &model))
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  ASSERT_EQ(model.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(model[i].size(), got[i].size()) << "case " << i;
    for (size_t j = 0; j < got[i].size(); ++j) ASSERT_EQ(got[i][j], model[i][j]) << "case " << i << " sample " << j;
  }
}

// A render that fails leaves the valid rectangle over the lines written
// only: here the destination's blocks run out of virtual memory.
class ZoomLineSourceSmallStoreTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(1024, 16, 24);  // 24 blocks of virtual memory in all
  }
};

TEST_F(ZoomLineSourceSmallStoreTest, FailedRenderWidensOnlyOverWrittenLines) {
  QonZTccb* src = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  std::vector<uint32_t> px(32 * 32);
  std::mt19937 rng(3);
  for (uint32_t& v : px) v = uint32_t(rng()) | 0xFF000000u;
  ASSERT_EQ(src->CopyBlocksFrom(QonZRect(0, 0, 32, 32), QonZRect(0, 0, 32, 32), px.data(), 32, 32), 0);
  QonZTccb* dst = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  const QonZScaleOffset three(4.0, QonZVector2(0, 0));
  const QonZRect r(0, 0, 128, 128);
  EXPECT_NE(RenderTccbZoomed(src, dst, r, &three, 0, 2, nullptr), 0);
  QonZRect valid;
  dst->GetRect(&valid);
  EXPECT_NE(valid, r);
  EXPECT_LT(valid.Height(), 128);
}

struct Bands {
  std::vector<QonZRect> bands;
  std::vector<int32_t> writtenBottom;
  QonZTccb* dest = nullptr;
  int32_t stopAt = -1;
  static int16_t Report(void* user, const QonZRect* band, const QonZRect* destRect) {
    auto* b = static_cast<Bands*>(user);
    EXPECT_NE(destRect, nullptr);
    b->bands.push_back(*band);
    QonZRect r;
    b->dest->GetRect(&r);
    b->writtenBottom.push_back(r.bottom);
    return int32_t(b->bands.size()) == b->stopAt ? int16_t(99) : int16_t(0);
  }
};

TEST_F(ZoomLineSourceTest, ZoomTccbRectReportsBands) {
  QonZTccb* src = Random(20, 40, 6);
  const QonZRect from(0, 0, 20, 40);
  for (int32_t height : {60, 65, 66, 200}) {
    QonZTccb* dst = Fresh();
    Bands b;
    b.dest = dst;
    const QonZRect to(5, 10, 35, 10 + height);
    int16_t status = -1;
    ASSERT_TRUE(ZoomTccbRect(src, &from, dst, &to, 3, &b, &Bands::Report, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RectOf(dst), to);
    std::vector<QonZRect> expected;
    for (int32_t top = to.top; top + 65 < to.bottom; top += 32) expected.push_back(QonZRect(5, top, 35, top + 32));
    EXPECT_EQ(b.bands, expected) << height << " lines";
    for (size_t i = 0; i < b.bands.size(); ++i) EXPECT_EQ(b.writtenBottom[i], b.bands[i].top + 66);
    if (height == 200) {
      EXPECT_EQ(b.bands.size(), 5u);
    }
    if (height <= 65) {
      EXPECT_TRUE(b.bands.empty());
    }
  }
  // A non-zero answer stops the zoom with that status.
  QonZTccb* dst = Fresh();
  Bands b;
  b.dest = dst;
  b.stopAt = 2;
  const QonZRect to(0, 0, 30, 200);
  int16_t status = 0;
  EXPECT_FALSE(ZoomTccbRect(src, &from, dst, &to, 2, &b, &Bands::Report, &status));
  EXPECT_EQ(status, 99);
  EXPECT_EQ(RectOf(dst).bottom, 32 + 66);
  // Pixel sizes that differ: 0xFFFF.
  EXPECT_FALSE(ZoomTccbRect(src, &from, Fresh(8), &to, 2, nullptr, nullptr, &status));
  EXPECT_EQ(status, int16_t(0xFFFF));
}

// A line buffer that cannot be had ends both drivers with kZoomNoMemory and
// writes nothing. Only nothrow allocations of the buffer's size (37 four-byte
// pixels; no tile band is that size) are refused; without the refusal the
// same calls succeed.
TEST_F(ZoomLineSourceTest, LineBufferThatCannotBeAllocatedIsReported) {
  QonZTccb* src = Random(20, 40, 8);
  const QonZRect from(0, 0, 20, 40), to(3, 2, 40, 22);
  const QonZScaleOffset twice(2.0, QonZVector2(0, 0));
  for (bool refused : {true, false}) {
    QonZTccb* zoomed = Fresh();
    QonZTccb* banded = Fresh();
    int16_t rendered, status = 1;
    bool ok;
    {
      nothrowtest::RefuseSize refuse(refused ? size_t(to.Width()) * 4 : 0);
      rendered = RenderTccbZoomed(src, zoomed, to, &twice, 0, 2, nullptr);
      ok = ZoomTccbRect(src, &from, banded, &to, 3, nullptr, nullptr, &status);
    }
    EXPECT_EQ(rendered, refused ? kZoomNoMemory : 0);
    EXPECT_EQ(ok, !refused);
    EXPECT_EQ(status, refused ? kZoomNoMemory : 0);
    for (QonZTccb* dest : {zoomed, banded}) {
      if (refused) EXPECT_TRUE(RectOf(dest).IsEmpty());
      else EXPECT_EQ(RectOf(dest), to);
    }
  }
}

// Rows handed over one at a time, as a writer hands them on.
struct RowFeed {
  const std::vector<uint32_t>* pixels = nullptr;
  int32_t width = 0, height = 0;
  int32_t taken = 0;
  int32_t failAt = -1;  // the row whose hand-over fails
  static int16_t Next(void* context, const uint8_t** row) {
    auto* f = static_cast<RowFeed*>(context);
    if (f->taken == f->failAt || f->taken >= f->height) return -7;
    *row = reinterpret_cast<const uint8_t*>(f->pixels->data() + size_t(f->taken++) * size_t(f->width));
    return 0;
  }
};

// The zoom over rows as they come gives, pixel for pixel and over the same
// valid rectangle, what the zoom over a tile image holding those rows alone
// gives, into a destination that holds a picture already: reductions to a
// thumbnail's size, rows away from the origin, enlargements whose source
// area reaches past the rows on every side, a strip one line high. A feed
// that fails stops the zoom; a placement the zoom filter does not resample
// is refused before any row is taken.
TEST_F(ZoomLineSourceTest, RowsZoomEqualsTheZoomOfATileImageOfTheRows) {
  const struct {
    QonZRect rows;
    double scale, ox, oy;
    int32_t mode;
    QonZRect dest;
  } table[] = {
      {{0, 0, 96, 72}, 0.125, 0, 0, 3, {0, 0, 12, 9}},
      {{5, 7, 101, 63}, 0.37, 1.2, -0.7, 3, {3, 2, 37, 23}},
      {{0, 0, 48, 40}, 0.5, 3.25, -1.5, 2, {2, 0, 20, 17}},
      {{3, 2, 40, 30}, 1.7, -4.6, 2.2, 3, {-3, -5, 70, 61}},
      {{0, 0, 300, 9}, 0.06, 0, 0.2, 3, {0, 0, 18, 1}},
  };
  for (const auto& t : table) {
    SCOPED_TRACE(testing::Message() << "scale " << t.scale << ", mode " << t.mode);
    const int32_t w = t.rows.Width(), h = t.rows.Height();
    std::mt19937 rng(uint32_t(w * 31 + h));
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (uint32_t& v : px) {
      v = uint32_t(rng());
      if ((v >> 24) < 40) v &= 0x00FFFFFFu;
      else if ((v >> 24) > 128) v |= 0xFF000000u;
    }
    QonZTccb* image = tccbpixels::Put(Fresh(), px, w, h, t.rows.left, t.rows.top);
    const QonZScaleOffset placement(t.scale, QonZVector2(t.ox, t.oy));
    const QonZRect around(t.dest.left - 4, t.dest.top - 4, t.dest.right + 4, t.dest.bottom + 4);
    QonZTccb* fromImage = Random(around.right, around.bottom, 11);
    QonZTccb* fromRows = Random(around.right, around.bottom, 11);
    ASSERT_EQ(RenderTccbZoomed(image, fromImage, t.dest, &placement, 0, t.mode, nullptr), 0);
    RowFeed feed{&px, w, h};
    ASSERT_EQ(RenderRowsZoomed(t.rows, &RowFeed::Next, &feed, fromRows, t.dest, placement, t.mode), 0);
    EXPECT_TRUE(Read(fromRows, around) == Read(fromImage, around));
    EXPECT_EQ(RectOf(fromRows), RectOf(fromImage));
    EXPECT_GT(feed.taken, 0);

    RowFeed failing{&px, w, h};
    failing.failAt = h / 2;
    EXPECT_EQ(RenderRowsZoomed(t.rows, &RowFeed::Next, &failing, Fresh(), t.dest, placement, t.mode),
              kZoomRunFailed);
    EXPECT_EQ(failing.taken, h / 2);
  }
  std::vector<uint32_t> px(16 * 16, 0xFF102030u);
  RowFeed feed{&px, 16, 16};
  QonZTccb* dest = Fresh();
  for (const auto& [scale, mode] : {std::pair{1.0, 3}, std::pair{0.5, 1}})
    EXPECT_EQ(RenderRowsZoomed(QonZRect(0, 0, 16, 16), &RowFeed::Next, &feed, dest, QonZRect(0, 0, 8, 8),
                               QonZScaleOffset(scale, QonZVector2(0, 0)), mode),
              kZoomRunFailed);
  EXPECT_EQ(feed.taken, 0);
  EXPECT_TRUE(RectOf(dest).IsEmpty());
  EXPECT_EQ(RenderRowsZoomed(QonZRect(0, 0, 16, 16), &RowFeed::Next, &feed, Fresh(3), QonZRect(0, 0, 8, 8),
                             QonZScaleOffset(0.5, QonZVector2(0, 0)), 3),
            kZoomNot4Bytes);
}

TEST_F(ZoomLineSourceTest, SecondStartIsRefused) {
  QonZTccb* src = Random(20, 20, 7);
  ZoomLineSource lines;
  const QonZScaleOffset half(0.5, QonZVector2(0, 0));
  ASSERT_TRUE(lines.BeginTransformed(src, QonZRect(0, 0, 10, 10), half, 2));
  EXPECT_FALSE(lines.BeginTransformed(src, QonZRect(0, 0, 10, 10), half, 2));
  EXPECT_FALSE(lines.Begin(src, QonZRect(0, 0, 20, 20), QonZRect(0, 0, 5, 5), 3));
  lines.End();
  EXPECT_TRUE(lines.Begin(src, QonZRect(0, 0, 20, 20), QonZRect(0, 0, 5, 5), 3));
}

}  // namespace
