// Histogram columns, quarter grids and read-outs.
#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "ui/DeviceContext.h"

namespace {
// Draws histogram columns and grid lines on a device context, makes the grid as a tiled image, and
// answers read-outs for a column. DrawOnDC plots the raw bins of the held data but scales them by
// the reference levels in channels, so SetHistogramData has to come first. The read-outs use the
// smoothed bins instead; GetLevelAt and GetCountAt share BinIndexAt for the mapping from x to bin.
// Pens, brush and raster mode selected for drawing are put back afterwards.
constexpr plat::ColorRef kGridColour = 0xA0A0A0;
// Grey (160, 160, 160) with alpha 255, B G R A.
constexpr uint8_t kGridPixel[4] = {160, 160, 160, 255};
// Indexed by channel. Red sits in the low byte, so the first entry is blue.
constexpr plat::ColorRef kChannelColour[3] = {0xFF0000, 0x00FF00, 0x0000FF};

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// One column of value v from the top it reaches to the bottom, end excluded.
// Heights and values are below 2^32, so their product fits 64 unsigned bits.
void Column(plat::DeviceContext* dc, int32_t x, int32_t bottom, int64_t height, int64_t v, uint32_t scale) {
  // The scale must not be 0; DrawOnDC checks that before plotting. Height 100, value 50 and scale
  // 200 reach 25 pixels up.
  const uint64_t reach = (uint64_t(std::max<int64_t>(height, 0)) * uint64_t(std::max<int64_t>(v, 0))) / scale;
  // A small scale can give a reach near 2^64, which would turn negative as a signed number; the
  // cap at 2^40 prevents that and still lies beyond any 32-bit coordinate.
  dc->MoveTo(x, Clamp32(int64_t{bottom} - int64_t(std::min<uint64_t>(reach, uint64_t{1} << 40))));
  dc->LineTo(x, bottom);
}
}  // namespace

bool QonDrawHistogram::DrawGrid(plat::DeviceContext* dc, const QonZRect& r) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (!dc || w < 1 || h < 1) return false;
  const int32_t oldRop = dc->SetROP2(plat::kR2CopyPen);
  const plat::Pen oldPen = dc->SelectPen(plat::SolidPen(kGridColour));
  // Quarters are cut to whole pixels: a height of 10 puts the lines at 2, 5 and 7 below the top.
  for (int32_t y : {r.top + h / 4, r.top + h / 2, r.top + (3 * h) / 4}) {
    dc->MoveTo(r.left, y);
    dc->LineTo(r.right, y);
  }
  for (int32_t x : {r.left + w / 4, r.left + w / 2, r.left + (3 * w) / 4}) {
    dc->MoveTo(x, r.top);
    dc->LineTo(x, r.bottom);
  }
  dc->SelectPen(oldPen);
  dc->SetROP2(oldRop);
  return true;
}

int16_t QonDrawHistogram::DrawOnDC(plat::DeviceContext* dc, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int32_t channelMode, bool frame) {
  if (!dc) return 0;
  const QonZRect given(left, top, right, bottom);
  QonZRect plot = given;
  if (frame) {
    const plat::Brush oldBrush = dc->SelectBrush(plat::BlackBrush());
    const plat::Pen oldPen = dc->SelectPen(plat::SolidPen(kGridColour));
    dc->Rectangle(left, top, right, bottom);
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
    // Keeps the columns off the outline; the grid still uses the full rectangle.
    plot.Inflate(-1, -1, -1, -1);
  }
  const QonDrawHistogramData* held = GetData();
  if (!held) {
    if (frame) DrawGrid(dc, given);
    return 0;
  }
  uint32_t scale = 0;
  // The largest level of the three channels counts even when one is drawn, so heights stay
  // comparable between modes.
  for (const Channel& c : channels) scale = std::max(scale, c.referenceLevel);

  int32_t first = channelMode, last = channelMode;
  if (channelMode == 3) first = 0, last = 2;
  // Any mode outside 0 to 3 fails this range check and plots nothing.
  if (scale != 0 && first >= 0 && last <= 2) {
    const int32_t oldRop = dc->GetROP2();
    const int64_t W = int64_t{plot.right} - plot.left, H = int64_t{plot.bottom} - plot.top;
    for (int32_t ch = first; ch <= last; ++ch) {
      const plat::Pen oldPen = dc->SelectPen(plat::SolidPen(kChannelColour[ch]));
      // Blue replaces what is there and the others are ORed in, so green or red drawn alone comes
      // out pure on the frame's black.
      dc->SetROP2(ch == 0 ? plat::kR2CopyPen : plat::kR2MergePen);
      const uint32_t* v = held->bins[ch].GetData();
      const int64_t n = held->bins[ch].GetCount();
      // Each step joins two neighbouring bins; with fewer than two, n - 1 could not serve as
      // divisor.
      for (int64_t i = 0; v && n >= 2 && i <= n - 2; ++i) {
        const int64_t x0 = W * i / (n - 1), x1 = W * (i + 1) / (n - 1);
        const int64_t c = v[i];
        const int64_t d = int64_t{v[i + 1]} - int64_t{v[i]};
        // Drawn even if x0 equals x1. When several bins share a pixel column, the tallest of them
        // therefore stays visible.
        Column(dc, Clamp32(plot.left + x0), plot.bottom, H, c, scale);
        // Interpolates towards the next bin: from 10 to 40 over three pixels gives 10, 20, 30.
        for (int64_t k = 0; k < x1 - x0; ++k)
          Column(dc, Clamp32(plot.left + x0 + k), plot.bottom, H, c + (k * d) / (x1 - x0), scale);
      }
      dc->SelectPen(oldPen);
    }
    dc->SetROP2(oldRop);
  }
  if (frame) DrawGrid(dc, given);
  return 0;
}

QonZTccb* QonDrawHistogram::MakeUpGridOnTccb(const QonZRect& r, double s) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w < 1 || h < 1) return nullptr;
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  if (!section) return nullptr;
  const uint8_t background[4] = {0, 0, 0, 0};
  QonZTccb* t = section->CreateTccb(4, background, 4, -1, 0, nullptr);
  if (!t) return nullptr;
  for (int32_t x : {r.left + w / 4, r.left + w / 2, r.left + (3 * w) / 4})
    TccbFillVLine(t, QonZPoint(x, r.top), h, kGridPixel);
  if (s > 0) {
    double f = 0;
    do {
      // The offset falls from h as f grows: with h 200 and s 0.02, f 0.005 gives 150 and f 0.01
      // gives 100.
      const int32_t y = r.top + QonZSaturateToInt(std::trunc(h - h * f / s));
      TccbFillHLine(t, QonZPoint(r.left, y), w, kGridPixel);
      f += 0.005;
    } while (f < s);
  }
  return t;
}

uint32_t QonDrawHistogram::GetTotal(int32_t channel) const {
  if (!GetData() || channel < 0 || channel > 2) return 0;
  return channels[channel].total;
}

int64_t QonDrawHistogram::BinIndexAt(int32_t channel, int32_t x, const QonZRect& r) const {
  const int64_t w = int64_t{r.right} - r.left;
  if (!GetData() || w < 1 || r.bottom <= r.top || channel < 0 || channel > 2) return -1;
  // Channel 0's count serves for all channels, as SetHistogramData gives them equal lengths. With
  // 256 bins and width 100, x 50 falls on bin 128.
  const int64_t i = int64_t{channels[0].bins.GetCount()} * x / w;
  return i >= 0 && i < channels[channel].bins.GetCount() ? i : -1;
}

int32_t QonDrawHistogram::GetLevelAt(int32_t x, const QonZRect& r) const {
  const int64_t i = BinIndexAt(0, x, r);
  // A result of 0 can mean bin 0 as well as no bin.
  return i < 0 ? 0 : int32_t(i);
}

uint32_t QonDrawHistogram::GetCountAt(int32_t channel, int32_t x, const QonZRect& r) const {
  const int64_t i = BinIndexAt(channel, x, r);
  return i < 0 ? 0 : *channels[channel].bins.At(int32_t(i));
}
