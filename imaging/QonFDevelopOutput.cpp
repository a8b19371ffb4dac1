// The colour lines and the finished lines of the classic develop pipeline:
// colour matrices, gamma table B and luminance (or Y, Cb, Cr), the way back
// from Y, Cb, Cr, highlight repair above the 12-bit white, output curves,
// the 8- and 16-bit encodings and the inspection views.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/QonFDevelop.h"

namespace {

constexpr int16_t kFail = int16_t(0xFFFF);
constexpr int32_t H = QonFDevelop::kWhite;

// Rows blue, green, red; columns Y, Cb, Cr (full-range BT.601).
const QonZMatrix3& YCbCrMatrix() {
  // The Y column adds up to 1 and the other two to 0, so a grey pixel keeps its value as Y and has
  // zero Cb and Cr.
  static const QonZMatrix3 m(0.114, 0.5, -0.08131, 0.587, -0.33126, -0.41869, 0.299, -0.16874, 0.5);
  return m;
}

// The negated test sends NaN to 0 as well. The fraction is cut off, so callers that want rounding
// add 0.5 and floor first.
uint16_t Clamp16(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 65535.0 ? 65535 : uint16_t(v);
}
uint16_t ClampU(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }
// Signed chroma is kept as its bit pattern in an unsigned sample: -1 is stored as 65535, and
// YCbCrToRgb casts it back to int16_t.
uint16_t ClampS(int64_t v) { return uint16_t(int16_t(std::clamp<int64_t>(v, -32768, 32767))); }
uint16_t ClampSd(double v) {
  if (std::isnan(v)) return 0;
  return uint16_t(int16_t(std::clamp(v, -32768.0, 32767.0)));
}
// Halves round upwards, so -2.5 becomes -2; values beyond the 32-bit range stop at its ends.
int32_t RoundSat32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::floor(v + 0.5);
  return r <= double(INT32_MIN) ? INT32_MIN : r >= double(INT32_MAX) ? INT32_MAX : int32_t(r);
}

// The two colours of the pixel other than its largest one, from the sum
// that the repair keeps; false when the pixel stays as it is.
bool Rebalance(int64_t c[3], int64_t t) {
  // The largest colour becomes H and the others keep their relative distances from it, while all
  // three still add up to t + 2 * H, apart from truncation. Were H 100, then 60, 80, 120 with t =
  // 40 would give d = 100 and the colours 64, 76, 100, which add up to 240.
  if (c[2] >= c[1] && c[2] >= c[0]) {
    const int64_t d = 2 * c[2] - c[1] - c[0];
    // Only three equal colours give 0, and this test keeps them from a division by zero.
    if (d == 0) return false;
    const int64_t c0 = (t * (c[2] - c[0]) + H * (c[2] - c[1])) / d;
    const int64_t c1 = (t * (c[2] - c[1]) + H * (c[2] - c[0])) / d;
    c[0] = c0, c[1] = c1, c[2] = H;
  } else if (c[0] > c[1]) {
    // Blue is strictly above both others here, because a red at least as large would have taken
    // the first branch; d is therefore positive. The last branch has the same guarantee, with
    // green above red.
    const int64_t d = 2 * c[0] - c[1] - c[2];
    const int64_t c2 = (t * (c[0] - c[2]) + H * (c[0] - c[1])) / d;
    const int64_t c1 = (t * (c[0] - c[1]) + H * (c[0] - c[2])) / d;
    c[2] = c2, c[1] = c1, c[0] = H;
  } else {
    const int64_t d = 2 * c[1] - c[0] - c[2];
    const int64_t c0 = (t * (c[1] - c[0]) + H * (c[1] - c[2])) / d;
    const int64_t c2 = (t * (c[1] - c[2]) + H * (c[1] - c[0])) / d;
    c[0] = c0, c[2] = c2, c[1] = H;
  }
  return true;
}

}  // namespace

void QonFDevelop::RepairHighlights(const QonFDevelopParam& p, uint16_t px[4]) {
  // The scaled repair takes precedence; highlightHalve counts only when it is off.
  if (p.highlightScaled) {
    const int64_t g = p.highlightGain, k = p.highlightCompress;
    if (px[0] <= H && px[1] <= H && px[2] <= H) return;
    if (px[0] > H && px[1] > H && px[2] > H) {
      px[0] = px[1] = px[2] = H;
      return;
    }
    int64_t c[3], sum = 0;
    for (int i = 0; i < 3; ++i) {
      c[i] = px[i];
      if (c[i] > H) {
        const int64_t d = c[i] - H;
        // The sum and the colour treat the excess separately. For an excess of 100, a gain of 128
        // adds H + 50 to the sum, while a compression of 64 leaves the colour at H + 25.
        sum += H + (g > 0 ? d * g / 256 : 0);
        if (k != 256) c[i] = H + d * k / 256;
      } else {
        sum += c[i];
      }
    }
    Rebalance(c, sum - 2 * H);
    for (int i = 0; i < 3; ++i) {
      const uint16_t v = uint16_t(c[i]);
      // A gain above 0 can lift t beyond H, and with it the rebuilt colours, so they are capped
      // here.
      px[i] = v > H ? H : v;
    }
    return;
  }
  if (!p.highlightHalve) return;
  int64_t c[3], sum = 0;
  int32_t marks = 0;
  for (int i = 0; i < 3; ++i) {
    c[i] = px[i];
    if (c[i] > H) {
      c[i] = (c[i] - H) / 2 + H;
      marks |= 1 << i;
      // Counts as exactly H in the sum, although half of the excess stays in the colour to steer
      // the proportions.
      sum += H;
    } else {
      sum += c[i];
    }
  }
  if (marks == 0) return;
  if (marks == 7) {
    c[0] = c[1] = c[2] = H;
  } else {
    // No term of the sum exceeds H, so t is at most H. The two rebuilt colours are weighted means
    // of t and H and need no upper clamp.
    Rebalance(c, sum - 2 * H);
  }
  for (int i = 0; i < 3; ++i) px[i] = uint16_t(c[i]);
  // Reached only by repaired pixels; a pixel without a colour above H returned earlier with its
  // fourth sample as it was.
  px[3] = uint16_t(std::min<int32_t>(px[3], H));
}

void QonFDevelop::ConvertColourLine(uint16_t* px, int32_t count) const {
  const QonFDevelopParam& p = param_;
  const bool luma = lumaSharpen_ != 0, withAvgc = avgc_ != nullptr;
  // With luminance sharpening the samples become Y, Cb, Cr and Y again; otherwise they stay blue,
  // green, red, and the fourth gets Y only when avgc_ exists. Blue 100, green 200, red 50 give
  // 143.75, so Y is 144.
  auto encode = [&](uint16_t* s, double b, double g, double r) {
    const double y = std::floor(0.587 * g + 0.299 * r + 0.114 * b + 0.5);
    if (!luma) {
      s[0] = Clamp16(std::floor(b + 0.5));
      s[1] = Clamp16(std::floor(g + 0.5));
      s[2] = Clamp16(std::floor(r + 0.5));
      if (withAvgc) s[3] = Clamp16(y);
    } else {
      s[0] = s[3] = Clamp16(y);
      s[1] = ClampSd(std::floor(0.5 * b - (0.33126 * g + 0.16874 * r) + 0.5));
      s[2] = ClampSd(std::floor(0.5 * r - 0.41869 * g - 0.08131 * b + 0.5));
    }
  };
  if (p.matrixCount < 1) {
    // Whole samples pass the encoding unchanged: nothing to do.
    if (!gammaBOn_ && !luma && !withAvgc) return;
    for (int32_t x = 0; x < count; ++x, px += 4) {
      int32_t v[3] = {px[0], px[1], px[2]};
      // Samples are capped at H before the lookup to stay within the table's range.
      if (gammaBOn_)
        for (int c = 0; c < 3; ++c) v[c] = gammaB_.Get(c, std::min(v[c], H));
      encode(px, v[0], v[1], v[2]);
    }
    return;
  }
  // Without gamma between the two steps, the colour matrix and the Y, Cb, Cr matrix can be merged
  // into one integer multiplication per pixel.
  if (p.matrixCount == 1 && !gammaBOn_) {
    QonZMatrix3 e = p.colourMatrix[0];
    if (luma) YCbCrMatrix().Multiply(e, p.colourMatrix[0]);
    int64_t m[9];
    // Entries are held in units of 1 / 8192, so 0.587 becomes 4809. Inputs are rows and outputs
    // columns, which is why the sum below steps through m by 3.
    for (int i = 0; i < 9; ++i) m[i] = RoundSat32(e.m[i] * 8192.0);
    for (int32_t x = 0; x < count; ++x, px += 4) {
      const int64_t c0 = px[0], c1 = px[1], c2 = px[2];
      int64_t o[3];
      for (int i = 0; i < 3; ++i) o[i] = (m[i] * c0 + m[3 + i] * c1 + m[6 + i] * c2) / 8192;
      if (!luma) {
        px[0] = ClampU(o[0]);
        px[1] = ClampU(o[1]);
        px[2] = ClampU(o[2]);
        if (withAvgc) px[3] = uint16_t((3 * int32_t(px[2]) + 6 * int32_t(px[1]) + px[0]) / 10);
      } else {
        px[0] = px[3] = ClampU(o[0]);
        px[1] = ClampS(o[1]);
        px[2] = ClampS(o[2]);
      }
    }
    return;
  }
  // matrixCount comes from the parameters, so it is limited to the slots that exist.
  const int32_t n = std::min(p.matrixCount, QonFDevelopParam::kMatrixSlots);
  for (int32_t x = 0; x < count; ++x, px += 4) {
    double v[3] = {double(px[0]), double(px[1]), double(px[2])};
    if (n == 1) {
      p.colourMatrix[0].MultiplyVector(v, v);
    } else {
      int32_t i = 0;
      for (; i < n; ++i) {
        double t[3];
        p.selectMatrix[i].MultiplyVector(t, v);
        // The first selection matrix whose second and third results are not negative decides the
        // colour matrix. The small tolerance keeps colours on a boundary from being rejected by
        // rounding; a colour that no matrix accepts turns black.
        if (t[1] >= -0.001 && t[2] >= -0.001) break;
      }
      if (i < n)
        p.colourMatrix[i].MultiplyVector(v, v);
      else
        v[0] = v[1] = v[2] = 0.0;
    }
    if (gammaBOn_) {
      for (int c = 0; c < 3; ++c) {
        const double r = std::floor(v[c] + 0.5);
        // The negated test sends negative values and NaN to entry 0, and large values skip the
        // table, so the cast to an index stays in range.
        v[c] = !(r >= 0.0) ? gammaB_.Get(c, 0) : r >= 4088.0 ? double(H) : gammaB_.Get(c, int32_t(r));
      }
    }
    encode(px, v[0], v[1], v[2]);
  }
}

void QonFDevelop::YCbCrToRgb(uint16_t* px, int32_t count) {
  for (int32_t x = 0; x < count; ++x, px += 4) {
    // All three inputs are read before any sample is overwritten. Luminance comes from the fourth
    // sample, and the first one moves there before blue replaces it. With Y = 144 and Cb = -25,
    // blue is 99.7, rounded to 100.
    const double y = px[3], cb = int16_t(px[1]), cr = int16_t(px[2]);
    px[3] = px[0];
    px[2] = Clamp16(std::floor(y + 1.402 * cr + 0.5));
    px[1] = Clamp16(std::floor(y - 0.34414 * cb - 0.71414 * cr + 0.5));
    px[0] = Clamp16(std::floor(y + 1.772 * cb + 0.5));
  }
}

int16_t QonFDevelop::ColourLine(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  const int32_t w = p->desc_.width;
  uint16_t* out = static_cast<uint16_t*>(line);
  int16_t st;
  if (p->shrink_ != 1) {
    uint16_t* binned = reinterpret_cast<uint16_t*>(p->lineBinned_.get());
    st = LinearLine(self, binned);
    if (st) return st;
    // Binned pixels hold three samples and output pixels four, so each is copied as 6 bytes.
    // ConvertColourLine fills the fourth sample when luminance is in use.
    for (int32_t x = 0; x < w; ++x) std::memcpy(out + 4 * x, binned + 3 * x, 6);
  } else {
    st = p->noiseCut_ ? p->Pull(p->noiseCut_, line) : NoiseCutInput(self, line);
    if (st) return st;
  }
  p->ConvertColourLine(out, w);
  return 0;
}

int16_t QonFDevelop::DGCInput(void* self, void* line) {
  auto* p = static_cast<QonFDevelop*>(self);
  int16_t st;
  // The last stage that exists supplies the line: sharpening, then cc_, then the plain colour
  // line. Shrunk output skips both stages.
  if (p->sharpOut_ && p->shrink_ == 1)
    st = p->Pull(p->sharpOut_, line);
  else if (p->cc_ && p->shrink_ == 1)
    st = p->Pull(p->cc_, line);
  else
    st = ColourLine(self, line);
  if (st) return st;
  // ConvertColourLine left Y, Cb, Cr under this same flag, so the way back depends on it too.
  if (p->lumaSharpen_) YCbCrToRgb(static_cast<uint16_t*>(line), p->desc_.width);
  return 0;
}

// ---- finished lines ----

int16_t QonFDevelop::FinalLine(uint8_t* line) {
  return (avgc_ && shrink_ == 1) ? Pull(avgc_, line) : DGCInput(this, line);
}

int16_t QonFDevelop::ProcessNextLine(void* lineContext, void* outLine) {
  return ReadLine(lineContext, static_cast<uint8_t*>(outLine));
}

// One source line into lineSource; pixels names its first mosaic pixel.
int16_t QonFDevelop::ReadSourceView(uint8_t** pixels) {
  *pixels = lineSource_.get();
  return SourceLine(this, lineSource_.get());
}

int16_t QonFDevelop::ReadLine(void* context, uint8_t* out) {
  // Set before any stage is pulled, as the call chain below carries only the object and not the
  // caller's context.
  sourceContext_ = context;
  if (!built_ || !out) return kFail;
  const int32_t w = desc_.width;
  uint16_t* lo = reinterpret_cast<uint16_t*>(lineOut_.get());
  const QonFDevelopParam& p = param_;
  int16_t st = 0;
  switch (p.outputMode) {
    case 0: {
      st = FinalLine(lineOut_.get());
      if (st) return st;
      for (int32_t x = 0; x < w; ++x) {
        uint16_t* s = lo + 4 * x;
        // The repair comes before the curve, because it works on the excess above H that the
        // curve's index limit would cut off.
        RepairHighlights(p, s);
        if (p.outCurveOn)
          for (int c = 0; c < 3; ++c) s[c] = p.outCurveTable[c][std::min<int32_t>(s[c], H)];
        for (int c = 0; c < 3; ++c) out[4 * x + c] = s[c] < 4088 ? outGamma_.Get(c, s[c]) : 255;
        out[4 * x + 3] = 255;
      }
      break;
    }
    case 1: {
      // The sensor line as it arrives, each pixel F x of the line showing
      // the channel of its own site, scaled by the white level.
      if (p.saturation[0] <= 0) return kFail;
      uint8_t* src = nullptr;
      st = ReadSourceView(&src);
      const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
      for (int32_t x = 0; x < w; ++x) {
        const size_t k = size_t(shrink_) * x;
        const int32_t site = BayerSite(int32_t(k & 1), lineCounter_);
        const int32_t keep = BayerSiteChannel(site);
        for (int c = 0; c < 3; ++c) {
          const int64_t v = int64_t(s[3 * k + c]) * 255 / p.saturation[0];
          out[4 * x + c] = c == keep ? uint8_t(std::clamp<int64_t>(v, 0, 255)) : 0;
        }
        out[4 * x + 3] = 255;
      }
      break;
    }
    case 2: {
      if (!demosaic_) return kFail;
      uint8_t* dp = lineDemosaic_.get();
      st = Pull(demosaic_, dp);
      if (st) return st;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* d = dp + 14 * size_t(x);
        out[4 * x + 0] = d[8];
        out[4 * x + 1] = d[7];
        out[4 * x + 2] = d[9];
        out[4 * x + 3] = 255;
      }
      break;
    }
    case 3: {
      if (!nr_) return kFail;
      uint8_t* dp = lineDemosaic_.get();
      st = Pull(nr_, dp);
      if (st) return st;
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* d = dp + 14 * size_t(x) + 10;
        uint8_t* o = out + 4 * x;
        o[0] = o[1] = o[2] = 0;
        // Red shows the line pass, blue the column, and green the diagonals, 128 for rising and 64
        // for falling. A pixel with both diagonal marks shows 64, as the later test wins.
        if (d[0]) o[2] = 255;
        if (d[1]) o[0] = 255;
        if (d[2]) o[1] = 128;
        if (d[3]) o[1] = 64;
        o[3] = 255;
      }
      break;
    }
    case 5: {
      if (!p.dgcOn) return kFail;
      st = FinalLine(lineOut_.get());
      if (st) return st;
      for (int32_t x = 0; x < w; ++x) {
        // Shows the fourth sample of the finished line as grey; 4088 and above are white.
        const uint16_t v = lo[4 * x + 3];
        const uint8_t g = v < 4088 ? outGamma_.Get(0, v) : 255;
        out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = g;
        out[4 * x + 3] = 255;
      }
      break;
    }
    case 6: {
      st = MosaicLine(this, lineOut_.get());
      if (st) return st;
      for (int32_t x = 0; x < w; ++x) {
        // Mosaic lines hold three samples per pixel. The shift takes 12 bits to 8, so 2048 becomes
        // 128, and larger samples stop at 255.
        for (int c = 0; c < 3; ++c) out[4 * x + c] = uint8_t(std::min(255, lo[3 * x + c] >> 4));
        out[4 * x + 3] = 255;
      }
      break;
    }
    default:
      return kFail;
  }
  // Mode 1 carries its read status down to here. The counter moves only for a line that succeeded,
  // because its parity tells which Bayer row comes next.
  if (st) return st;
  ++lineCounter_;
  return 0;
}

int16_t QonFDevelop::ReadLine16(void* context, uint8_t* outBytes) {
  sourceContext_ = context;
  if (!built_ || !outBytes) return kFail;
  const int32_t w = desc_.width;
  uint16_t* out = reinterpret_cast<uint16_t*>(outBytes);
  uint16_t* lo = reinterpret_cast<uint16_t*>(lineOut_.get());
  const QonFDevelopParam& p = param_;
  // Only the finished image and the sensor view exist in 16 bits; other modes fail before a line
  // is pulled or counted.
  if (p.outputMode == 0) {
    const int16_t st = FinalLine(lineOut_.get());
    if (st) return st;
    for (int32_t x = 0; x < w; ++x) {
      uint16_t* s = lo + 4 * x;
      RepairHighlights(p, s);
      if (p.outCurveOn)
        for (int c = 0; c < 3; ++c) s[c] = p.outCurveTable[c][std::min<int32_t>(s[c], H)];
      // The index is tested against kWhite first, so samples at or above it become 65535 without a
      // lookup.
      for (int c = 0; c < 3; ++c) out[4 * x + c] = s[c] < kWhite ? outCode16_[c][s[c]] : 65535;
      out[4 * x + 3] = 65535;
    }
  } else if (p.outputMode == 1) {
    uint8_t* src = nullptr;
    const int16_t st = ReadSourceView(&src);
    if (st) return st;
    const uint16_t* s = reinterpret_cast<const uint16_t*>(src);
    for (int32_t x = 0; x < w; ++x) {
      const size_t k = size_t(shrink_) * x;
      const int32_t keep = BayerSiteChannel(BayerSite(int32_t(k & 1), lineCounter_));
      // Unlike the 8-bit view, the scale is fixed and does not use saturation[0]. The largest
      // product, 65535 * 65535, still fits in 32 unsigned bits.
      for (int c = 0; c < 3; ++c)
        out[4 * x + c] = c == keep ? uint16_t(std::min<uint32_t>(65535, uint32_t(s[3 * k + c]) * 65535u / 4087u)) : 0;
      out[4 * x + 3] = 65535;
    }
  } else {
    return kFail;
  }
  ++lineCounter_;
  return 0;
}
