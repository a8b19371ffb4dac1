// Clipping marks in the alpha byte.
#include "QonE/develop/QonEISFilterWarning.h"

#include <cmath>
#include <limits>

namespace {

// The negated comparison also catches NaN, which fails every comparison and so becomes the
// smallest int32_t instead of reaching the cast, where it would be undefined.
int32_t Limit32(double v) {
  if (!(v >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// The marking loop with the tests known at compile time, so the common
// case (shadow and highlight on, colour off) carries no colour tests.
template <bool kShadow, bool kHighlight, bool kColour>
void MarkLine(uint8_t* px, int32_t width, const int32_t (&t)[3][3]) {
  const int32_t sb = t[0][0], sg = t[0][1], sr = t[0][2];
  const int32_t hb = t[1][0], hg = t[1][1], hr = t[1][2];
  const int32_t kb = t[2][0], kg = t[2][1], kr = t[2][2];
  for (int32_t x = 0; x < width; ++x, px += 4) {
    if (px[3] == 0) continue;
    const int32_t b = px[0], g = px[1], r = px[2];
    // Bit 1 is set before the tests, so an examined pixel never ends with 0, the value that marks
    // a skipped one.
    uint8_t flag = 1;
    if (kColour) {
      if (r == 0 && (b >= kb || g >= kg)) flag |= 2;
      if (g == 0 && (b >= kb || r >= kr)) flag |= 4;
      if (b == 0 && (g >= kg || r >= kr)) flag |= 8;
    }
    if (kHighlight) {
      if (r >= hr) flag |= 16;
      if (g >= hg) flag |= 32;
      if (b >= hb) flag |= 64;
    }
    // Shadow needs all three channels low at once, whereas each highlight bit above stands for one
    // channel alone.
    if (kShadow && b <= sb && g <= sg && r <= sr) flag |= 128;
    px[3] = flag;
  }
}

}  // namespace

// New factors reach the thresholds only at the next BeginRect, but Mark compares them with -1.0 on
// every line.
int16_t QonEISFilterWarning::SetFactors(double shadow, double highlight, double colour) {
  factors_[0] = shadow;
  factors_[1] = highlight;
  factors_[2] = colour;
  return 0;
}

int16_t QonEISFilterWarning::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (GetPixelFormat() != kFormatRGBA32) return -1;
  const int16_t st = QonEImageServerFilter::BeginRect(rect, progress);
  if (st != 0) return st;
  uint16_t level[4] = {0, 0, 0, 0};
  GetMaxPixel(level);
  constexpr double e = 1e-10;
  for (int c = 0; c < 3; ++c) {
    // The small e absorbs rounding noise in the product, so a result a hair past a whole number
    // isn't pushed to the next one. With level 255, shadow 0.02 gives 5.1 and threshold 6;
    // highlight 0.98 gives 249.9 and threshold 249.
    thresholds_[0][c] = Limit32(std::ceil(level[c] * factors_[0] - e));
    thresholds_[1][c] = Limit32(std::floor(level[c] * factors_[1] + e));
    thresholds_[2][c] = Limit32(std::ceil(level[c] * factors_[2] - e));
  }
  return 0;
}

int16_t QonEISFilterWarning::ReadLine(void* line) {
  // A skipped line is skipped upstream too, so later lines keep their rows.
  const int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st == 0 && line) Mark(static_cast<uint8_t*>(line), requestedRect_.right - requestedRect_.left);
  return st;
}

void QonEISFilterWarning::Mark(uint8_t* px, int32_t width) const {
  const bool s = factors_[0] != -1.0, h = factors_[1] != -1.0, c = factors_[2] != -1.0;
  using Loop = void (*)(uint8_t*, int32_t, const int32_t (&)[3][3]);
  static constexpr Loop kLoops[8] = {
      MarkLine<false, false, false>, MarkLine<false, false, true>, MarkLine<false, true, false>,
      MarkLine<false, true, true>,   MarkLine<true, false, false>, MarkLine<true, false, true>,
      MarkLine<true, true, false>,   MarkLine<true, true, true>,
  };
  // The index must match the table's order: the default factors 0, 1 and -1 give 4 + 2 = 6, the
  // loop without colour tests.
  kLoops[(s ? 4 : 0) | (h ? 2 : 0) | (c ? 1 : 0)](px, width, thresholds_);
}
