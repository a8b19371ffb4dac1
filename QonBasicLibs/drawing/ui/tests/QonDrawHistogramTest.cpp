// Histogram drawing on a headless 32-bit context: columns interpolated
// between bins, channel mixing, frame and quarter grid; the grid as a tiled
// image; the read-outs.
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "QonBasicLibs/drawing/tests/TccbHostFixture.h"
#include "ui/DeviceContext.h"

namespace {
// All three bytes are equal, so a grey check holds whichever end of the value red sits at.
constexpr plat::ColorRef kGrey = 0xA0A0A0;
constexpr plat::ColorRef kChannel[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// A 32-bit in-memory drawing surface filled with one known colour, so that a pixel the code under
// test did not touch can be told from one it painted.
struct Canvas {
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateMemory();
  int32_t w, h;
  Canvas(int32_t width, int32_t height, plat::ColorRef fill) : w(width), h(height) {
    dc->SelectBitmap(plat::Bitmap::CreateSection(w, h, 32));
    dc->FillRect(plat::Rect{0, 0, w, h}, plat::SolidBrush(fill));
  }
  plat::ColorRef At(int32_t x, int32_t y) const { return dc->GetPixel(x, y); }
};

// A drawer holding data of n bins per channel (value f(c, i)) and the
// given reference levels; the smoothed copy is the raw one here.
void Fill(QonDrawHistogram* hist, int32_t n, uint32_t (*f)(int, int32_t), const uint32_t levels[3]) {
  // The block is filled here and handed over by SetLocked as the last step; nothing in the test
  // deletes it.
  auto* d = new QonDrawHistogramData;
  d->pixelCount = 1000;
  for (int c = 0; c < 3; ++c) {
    d->bins[c].Alloc(n, true);
    hist->channels[c].bins.Alloc(n, true);
    uint32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
      *d->bins[c].At(i) = *hist->channels[c].bins.At(i) = f(c, i);
      total += f(c, i);
    }
    hist->channels[c].referenceLevel = levels[c];
    hist->channels[c].total = total;
  }
  hist->data.SetLocked(d);
}

// The rows each channel lights in each column of the plotting rectangle:
// the union of the columns drawn there, each from bottom - H v / S down.
// Top row per column (bottom when none).
std::vector<int32_t> ExpectedTops(const QonDrawHistogramData& d, int c, const QonZRect& plot, uint32_t s) {
  // The sums run in signed 64 bits because a falling span has a negative delta, which the unsigned
  // bin type could not hold.
  const int64_t W = plot.right - plot.left, H = plot.bottom - plot.top;
  std::vector<int32_t> top(size_t(W) + 1, plot.bottom);
  const int64_t n = d.bins[c].GetCount();
  auto column = [&](int64_t x, int64_t v) {
    // With a plot from row 5 to 33 (H 28), s 200 and v 100, the column starts at 33 - 14 = 19. The
    // scale s must not be 0. Keeping the smallest row makes the tallest column win where several
    // share an x.
    const int32_t y = int32_t(plot.bottom - (H * v) / s);
    if (x >= 0 && x <= W) top[size_t(x)] = std::min(top[size_t(x)], y);
  };
  for (int64_t i = 0; i + 1 < n; ++i) {
    // With W 40 and 9 bins each span is 5 columns wide. With W 10 and 50 bins, bins 0 to 4 all
    // fall on column 0.
    const int64_t x0 = W * i / (n - 1), x1 = W * (i + 1) / (n - 1);
    const int64_t a = *d.bins[c].At(int32_t(i)), delta = int64_t(*d.bins[c].At(int32_t(i + 1))) - a;
    // Drawn even when x0 equals x1 and the loop below has no pass, so a bin narrower than a column
    // still counts.
    column(x0, a);
    // The division truncates toward zero: from 159 down to 12 over 5 columns, k = 1 gives 159 - 29
    // = 130. The last bin only sets the slope of the last span; its own value gets no column.
    for (int64_t k = 0; k < x1 - x0; ++k) column(x0 + k, a + k * delta / (x1 - x0));
  }
  return top;
}

// Multiplying by 3 before dividing matters: a height of 30 puts the third line at 90 / 4 = 22 rows
// below the top, not at 3 * 7 = 21.
bool OnGrid(const QonZRect& r, int32_t x, int32_t y) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  for (int32_t gy : {r.top + h / 4, r.top + h / 2, r.top + 3 * h / 4})
    if (y == gy && x >= r.left && x < r.right) return true;
  for (int32_t gx : {r.left + w / 4, r.left + w / 2, r.left + 3 * w / 4})
    if (x == gx && y >= r.top && y < r.bottom) return true;
  return false;
}

// Values stay in 0 to 199, under the scales of 200 and 400 used here, so no column rises above its
// plot. Bin 4 of channel 0 wraps from 212 to 12, which gives falling spans too.
uint32_t Ramp(int c, int32_t i) { return uint32_t((c * 37 + i * 53) % 200); }
}  // namespace

TEST(QonDrawHistogram, AllChannelsWithFrameMixOnBlack) {
  struct Case {
    int32_t bins;
    QonZRect rect;
  } cases[] = {
      {9, {3, 4, 3 + 42, 4 + 30}},    // several columns per span
      {50, {1, 2, 1 + 12, 2 + 25}},   // several bins per column
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bins);
    QonDrawHistogram hist;
    const uint32_t levels[3] = {150, 200, 120};
    Fill(&hist, k.bins, Ramp, levels);
    // Three spare columns and rows past the right and bottom edges, and the offset at the left and
    // top, show any drawing outside the rectangle.
    Canvas cv(k.rect.right + 3, k.rect.bottom + 3, 0x123456);
    ASSERT_EQ(hist.DrawOnDC(cv.dc.get(), k.rect.left, k.rect.top, k.rect.right, k.rect.bottom, 3, true), 0);

    QonZRect plot = k.rect;
    // The columns are expected inside the one-pixel frame, whereas the grid is measured on the
    // full rectangle.
    plot.Inflate(-1, -1, -1, -1);
    std::vector<int32_t> tops[3];
    // 200 is the largest of the three levels: all channels share one scale.
    for (int c = 0; c < 3; ++c) tops[c] = ExpectedTops(*hist.GetData(), c, plot, 200);
    int bad = 0;
    bool seen[8] = {};
    for (int32_t y = 0; y < cv.h; ++y)
      for (int32_t x = 0; x < cv.w; ++x) {
        plat::ColorRef want = 0x123456;
        const bool inside = x >= k.rect.left && x < k.rect.right && y >= k.rect.top && y < k.rect.bottom;
        if (inside) {
          const bool border = x == k.rect.left || x == k.rect.right - 1 || y == k.rect.top || y == k.rect.bottom - 1;
          want = 0;
          // Tested before the channels because frame and grid are expected to cover the columns.
          if (border || OnGrid(k.rect, x, y)) {
            want = kGrey;
          } else {
            // One bit per lit channel: channels 0 and 2 give mix 5 and the colour 0xFF00FF.
            int mix = 0;
            for (int c = 0; c < 3; ++c)
              if (y >= tops[c][size_t(x - plot.left)]) want |= kChannel[c], mix |= 1 << c;
            seen[mix] = true;
          }
        }
        // Each wrong pixel is counted but only the first four are printed.
        if (cv.At(x, y) != want && ++bad < 5) ADD_FAILURE() << x << "," << y << std::hex << " got " << cv.At(x, y)
                                                            << " want " << want;
      }
    EXPECT_EQ(bad, 0);
    if (k.bins == 9) {
      // Black, the three channels and all four mixtures all appear.
      for (int m = 0; m < 8; ++m) EXPECT_TRUE(seen[m]) << m;
    }
  }
}

TEST(QonDrawHistogram, OneChannelOrsIntoWhatIsThere) {
  QonDrawHistogram hist;
  const uint32_t levels[3] = {0, 100, 400};  // the largest level scales whatever the mode
  Fill(&hist, 6, Ramp, levels);
  const QonZRect r(0, 0, 20, 16);
  // A background with bits outside channel 1 shows the OR: 0x400080 becomes 0x40FF80, where plain
  // copying would leave 0x00FF00.
  Canvas cv(20, 16, 0x400080);
  ASSERT_EQ(hist.DrawOnDC(cv.dc.get(), r.left, r.top, r.right, r.bottom, 1, false), 0);
  // Without a frame the plot is the whole rectangle. Bin 3 of channel 1 is 196, so its column is
  // 16 * 196 / 400 = 7 rows high and starts at row 9.
  const std::vector<int32_t> top = ExpectedTops(*hist.GetData(), 1, r, 400);
  int lit = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool on = y >= top[size_t(x)];
      lit += on;
      EXPECT_EQ(cv.At(x, y), on ? 0x40FF80u : 0x400080u) << x << "," << y;
    }
  // Keeps the test from passing when no column is expected at all.
  EXPECT_GT(lit, 0);
  EXPECT_EQ(cv.dc->GetROP2(), plat::kR2CopyPen);  // restored
}

TEST(QonDrawHistogram, NoDataOrNoScaleDrawsFrameAndGridOnly) {
  const QonZRect r(2, 2, 18, 14);
  // Two ways to have nothing to plot: no data block, or data whose levels are all 0 and so give no
  // scale to divide by.
  for (bool withData : {false, true}) {
    QonDrawHistogram hist;
    const uint32_t zero[3] = {0, 0, 0};
    if (withData) Fill(&hist, 8, Ramp, zero);
    Canvas cv(20, 16, 0x777777);
    ASSERT_EQ(hist.DrawOnDC(cv.dc.get(), r.left, r.top, r.right, r.bottom, 3, true), 0);
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 20; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        const bool border = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        plat::ColorRef want = !inside ? 0x777777 : (border || OnGrid(r, x, y)) ? kGrey : 0;
        EXPECT_EQ(cv.At(x, y), want) << withData << " " << x << "," << y;
      }
  }
}

TEST(QonDrawHistogram, DrawGridAtTheQuarters) {
  Canvas cv(12, 16, 0);
  // A rectangle without width, then one without height, must be refused.
  EXPECT_FALSE(QonDrawHistogram::DrawGrid(cv.dc.get(), QonZRect(1, 1, 1, 13)));
  EXPECT_FALSE(QonDrawHistogram::DrawGrid(cv.dc.get(), QonZRect(1, 5, 9, 5)));
  // A mode other than the copy pen, so that the last check proves the caller's mode is put back.
  cv.dc->SetROP2(plat::kR2MergePen);
  const QonZRect r(1, 1, 9, 13);  // w 8, h 12: rows 4, 7, 10, columns 3, 5, 7
  ASSERT_TRUE(QonDrawHistogram::DrawGrid(cv.dc.get(), r));
  int grey = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool want = ((y == 4 || y == 7 || y == 10) && x >= 1 && x < 9) ||
                        ((x == 3 || x == 5 || x == 7) && y >= 1 && y < 13);
      EXPECT_EQ(cv.At(x, y), want ? kGrey : 0u) << x << "," << y;
      grey += want;
    }
  // Three rows of 8 and three columns of 12 share 9 crossings, which leaves 51 pixels.
  EXPECT_EQ(grey, 3 * 8 + 3 * 12 - 9);
  EXPECT_EQ(cv.dc->GetROP2(), plat::kR2MergePen);
}

TEST(QonDrawHistogram, ReadOuts) {
  QonDrawHistogram hist;
  const QonZRect r(10, 0, 138, 50);  // 128 columns over 256 bins
  // Before any data is set, the read-outs answer 0.
  EXPECT_EQ(hist.GetLevelAt(5, r), 0);
  EXPECT_EQ(hist.GetCountAt(2, 5, r), 0u);
  EXPECT_EQ(hist.GetTotal(0), 0u);
  const uint32_t levels[3] = {1, 1, 1};
  Fill(&hist, 256, [](int c, int32_t i) { return uint32_t(i * 10 + c); }, levels);
  // x counts from the rectangle's left edge, not from the canvas: x 5 of 128 columns is level 5 *
  // 256 / 128 = 10, and channel 2 holds 10 * 10 + 2 = 102 there. The level does not depend on the
  // channel, so channel 3 still expects level 10 but count 0.
  struct Case {
    int32_t channel, x;
    QonZRect rect;
    int32_t level;
    uint32_t count;
  } cases[] = {
      {2, 5, r, 10, 102},
      {0, 127, r, 254, 2540},
      {1, 0, r, 0, 1},
      {1, 128, r, 0, 0},                  // past the last bin
      {1, -1, r, 0, 0},                   // before the first
      {1, 5, QonZRect(10, 0, 10, 50), 0, 0},  // empty rectangle
      {1, 5, QonZRect(10, 9, 138, 9), 0, 0},
      {3, 5, r, 10, 0},                   // no such channel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hist.GetLevelAt(c.x, c.rect), c.level) << c.x;
    EXPECT_EQ(hist.GetCountAt(c.channel, c.x, c.rect), c.count) << c.channel << " " << c.x;
  }
  EXPECT_EQ(hist.GetTotal(1), hist.channels[1].total);
  EXPECT_EQ(hist.GetTotal(3), 0u);
  EXPECT_EQ(hist.GetTotal(-1), 0u);
}

class QonDrawHistogramTccb : public TccbHostTest {};

TEST_F(QonDrawHistogramTccb, GridAndScaleLines) {
  EXPECT_EQ(QonDrawHistogram::MakeUpGridOnTccb(QonZRect(0, 0, 0, 101), 0.02), nullptr);
  const uint32_t grey = 0xFFA0A0A0;
  // A scale of 0 or below is expected to drop the horizontal lines and keep the verticals.
  for (double scale : {0.02, 0.0, -1.0}) {
    SCOPED_TRACE(scale);
    QonZTccb* t = QonDrawHistogram::MakeUpGridOnTccb(QonZRect(0, 0, 40, 101), scale);
    ASSERT_NE(t, nullptr);
    std::vector<int32_t> rows;
    // Column 1 lies on none of the verticals, so grey there can only be a horizontal line. The
    // scan goes one row past either end to catch strays.
    for (int32_t y = -1; y <= 102; ++y)
      if (Get(t, 1, y) == grey) rows.push_back(y);
    // Rows 25, 50 and 75 are the quarters of 101 rounded down; 101 is the rectangle's bottom
    // itself, one row below its last.
    const std::vector<int32_t> want = scale > 0 ? std::vector<int32_t>{25, 50, 75, 101} : std::vector<int32_t>{};
    EXPECT_EQ(rows, want);
    if (scale > 0) {
      EXPECT_EQ(Get(t, 39, 101), grey);
      EXPECT_EQ(Get(t, 40, 101), 0u);
    }
    for (int32_t x = 0; x < 40; ++x) {
      const bool vertical = x == 10 || x == 20 || x == 30;
      EXPECT_EQ(Get(t, x, 0) == grey, vertical) << x;
      EXPECT_EQ(Get(t, x, 100) == grey, vertical) << x;
    }
    EXPECT_EQ(Get(t, 10, 101), scale > 0 ? grey : 0u);  // the verticals stop at the bottom
    EXPECT_EQ(Get(t, 5, 60), 0u);
    Delete(t);
  }
}
