// Lateral colour correction of the mosaic.
#include "imaging/QonFDevelopRS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Shifts the red and blue samples of a mosaic to new positions in two passes, across and then
// down. Execute hands the line window ReadResampledLine as its reader, so each source row is
// resampled along its length on the way in, and ProcessNextLine then blends two window rows into
// one output row. Row parity selects the factor, the columns and the sample in both passes;
// linesRead_ tracks it on input and line_ on output. PreScan runs the same Resample over candidate
// factors and lets Roughness choose between them.
bool NearOne(double v) { return v >= 1.0 - 1e-10 && v <= 1.0 + 1e-10; }

// floor(p + 1e-10), saturated to 32 bits.
int32_t Floor32(double p) {
  // The 1e-10 keeps a position such as 3.99999999999, short of 4 only by rounding, from falling to
  // 3.
  const double f = std::floor(p + 1e-10);
  // Written as a negation so that NaN also ends here rather than in the cast below.
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f > 2147483647.0) return INT32_MAX;
  return int32_t(f);
}

// The two source neighbours of position i on the grid of parity odd.
bool Neighbours(int32_t i, int32_t n, bool odd, int32_t* a, int32_t* b) {
  // With n = 8 the even grid spans 0 to 6 and the odd grid 1 to 7. Position 5 on the even grid
  // gives a = 4 and b = 6; position 7 gives 6 and 6, and the callers take a == b to mean there is
  // nothing to blend.
  const int32_t lo = odd ? 1 : 0, hi = odd ? n - 1 : n - 2;
  if (hi < lo) return false;
  int32_t g = i;
  if (odd ? ((g & 1) == 0) : ((g & 1) != 0)) g -= 1;  // the largest of the parity not above i
  *a = std::clamp(g, lo, hi);
  *b = std::clamp(g + 2, lo, hi);
  return true;
}

uint16_t Blend(double sa, double sb, double t) {
  // The fraction is dropped, not rounded: 10 and 13 at t = 0.5 give 11.
  const double v = std::trunc(sa * (1 - t) + sb * t);
  return v < 0 ? 0 : v > 65535 ? 65535 : uint16_t(v);
}

// The two buffers must be distinct, since a source column may lie left of u and would already be
// overwritten. Skipped sites are not written at all, so the caller copies the row into out first.
void Resample(double s, uint16_t* out, const uint16_t* in, int32_t w, bool odd) {
  const int32_t ch = odd ? 0 : 2;
  for (int32_t u = odd ? 1 : 0; u < w; u += 2) {
    const double p = QonFDevelopRS::SourcePosition(s, u, w, w);
    int32_t a, b;
    if (!Neighbours(Floor32(p), w, odd, &a, &b) || a == b) continue;
    // Sites of one colour are two columns apart, hence the half: p = 4.5 with a = 4 gives t =
    // 0.25.
    const double t = (p - a) * 0.5;
    const uint16_t v = Blend(in[3 * size_t(a) + ch], in[3 * size_t(b) + ch], t);
    out[3 * size_t(u)] = out[3 * size_t(u) + 1] = out[3 * size_t(u) + 2] = v;
  }
}

}  // namespace

int16_t QonFDevelopRS::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{1, kParamBytes};
  PrepareFilterTables();
  return 0;
}

int16_t QonFDevelopRS::SetDefaultParam(void* block) {
  if (block) {
    std::memset(block, 0, kParamBytes);
    const double one = 1.0;
    std::memcpy(block, &one, 8);
    std::memcpy(static_cast<uint8_t*>(block) + 8, &one, 8);
  }
  return 0;
}

int16_t QonFDevelopRS::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

// With inverse 0.998 and w = 1000, an offset of 500 gives q = 250 and e = 250, so the result is
// 0.998 + 0.002 * 0.3 = 0.9986.
double QonFDevelopRS::TaperedScale(double inverse, double d, int32_t w) {
  const double q = 0.25 * w;
  const double e = std::abs(d) - q;
  double k = inverse;
  if (e > 0) k = k - (k - 1) / q * e * 0.3;
  return k;
}

// n only sets the centre, while w sets the taper, so a row and a column equally far from the
// centre get the same scale.
double QonFDevelopRS::SourcePosition(double s, int32_t u, int32_t n, int32_t w) {
  const double c = 0.5 * n, d = u - c;
  return TaperedScale(1 / s, d, w) * d + c;
}

void QonFDevelopRS::ResampleEvenSites(double s, uint16_t* out, const uint16_t* in, int32_t w) {
  Resample(s, out, in, w, false);
}

void QonFDevelopRS::ResampleOddSites(double s, uint16_t* out, const uint16_t* in, int32_t w) {
  Resample(s, out, in, w, true);
}

int16_t QonFDevelopRS::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                               const void* params) {
  if (!in) return kFilterFailed;
  if (in->reservedFlag) return kFilterRunRefused;
  if (const int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  factor_[0] = factor_[1] = 1.0;
  // Only the first 16 bytes of the block are read, the two doubles that SetDefaultParam sets to
  // 1.0.
  if (params) std::memcpy(factor_, params, sizeof factor_);
  if (out) *out = *in;
  source_ = reader;
  if (const int16_t st = SetupBuffers(in, ReadResampledLine, 9)) return st;
  sourceLine_.reset(new (std::nothrow) uint16_t[size_t(std::max(in->width, 1)) * 3]);
  if (!sourceLine_) return kFilterFailed;
  linesRead_ = 0;
  line_ = 0;
  return 0;
}

int16_t QonFDevelopRS::EndRun() {
  sourceLine_.reset();
  return QonFBuffer::EndRun();
}

int16_t QonFDevelopRS::ResetRun() {
  // ReadResampledLine fails from here on until Execute allocates the line again.
  sourceLine_.reset();
  return 0;
}

int16_t QonFDevelopRS::ReadResampledLine(void* self, void* line) {
  auto* s = static_cast<QonFDevelopRS*>(self);
  if (!s->source_ || !s->sourceLine_) return kFilterFailed;
  // A failed read returns before linesRead_ moves, so the row parity still fits the next row
  // delivered.
  if (const int16_t st = s->source_(s->sourceContext_, s->sourceLine_.get())) return st;
  const int32_t w = s->run_.width;
  // A skipped line is still read and counted, otherwise the following rows would take the other
  // colour's factor.
  if (!line) {
    ++s->linesRead_;
    return 0;
  }
  std::memcpy(line, s->sourceLine_.get(), size_t(w) * 6);
  const int32_t r = s->linesRead_++;
  const double f = s->factor_[r & 1];
  if (!NearOne(f)) Resample(f, static_cast<uint16_t*>(line), s->sourceLine_.get(), w, (r & 1) != 0);
  return 0;
}

int16_t QonFDevelopRS::ProcessNextLine(void* lineContext, void* outLine) {
  // Must be set before GetLineWindow, which is given this object as context; ReadResampledLine
  // passes the stored one on to the real source.
  sourceContext_ = lineContext;
  uint8_t* win[9] = {};
  if (const int16_t st = GetLineWindow(this, win)) return st;
  const int32_t w = run_.width, h = run_.height, y = line_++;
  auto* out = static_cast<uint16_t*>(outLine);
  std::memcpy(out, win[4], size_t(w) * 6);
  const bool odd = (y & 1) != 0;
  const double f = factor_[odd ? 1 : 0];
  if (NearOne(f)) return 0;
  const double p = SourcePosition(f, y, h, w);
  int32_t a, b;
  if (!Neighbours(Floor32(p), h, odd, &a, &b) || a == b) return 0;
  // Slot 4 of the window is row y itself: for y = 100, rows 98 and 100 are slots 2 and 4. As a is
  // never above b, one test at each end suffices.
  const int64_t ia = int64_t(a) - y + 4, ib = int64_t(b) - y + 4;
  if (ia < 0 || ib > 8) return kFilterFailed;
  const double t = (p - a) * 0.5;
  const auto* la = reinterpret_cast<const uint16_t*>(win[ia]);
  const auto* lb = reinterpret_cast<const uint16_t*>(win[ib]);
  const int32_t ch = odd ? 0 : 2;
  for (int32_t x = odd ? 1 : 0; x < w; x += 2) {
    const uint16_t v = Blend(la[3 * size_t(x) + ch], lb[3 * size_t(x) + ch], t);
    out[3 * size_t(x)] = out[3 * size_t(x) + 1] = out[3 * size_t(x) + 2] = v;
  }
  return 0;
}

double QonFDevelopRS::Roughness(const uint16_t* row, int32_t w, bool oddRow) {
  if (!(w - 12 > 12)) return -1;
  // Each site's own sample (after resampling a grid's value stands in all
  // three samples).
  auto own = [row, oddRow](int32_t x) {
    // The sample measured at x: blue or green on odd rows, green or red on even rows.
    const int32_t ch = oddRow ? ((x & 1) ? 0 : 1) : ((x & 1) ? 1 : 2);
    return double(row[3 * size_t(x) + ch]);
  };
  double sum = 0, prev = 0;
  int64_t n = 0;
  for (int32_t x = 12; x <= w - 13; ++x) {
    // The middle quarter is left out, where scaling about the centre hardly moves a site. For w =
    // 100 columns 38 to 61 are skipped; for w = 25 nothing remains and the result is -1.
    if (3 * w / 8 < x && x < 5 * w / 8) continue;
    double v = own(x) - (own(x - 1) + own(x + 1)) * 0.5;
    // Colour and green sites alternate, so v changes sign from column to column; the flip makes it
    // green minus red all along an even row and blue minus green along an odd one.
    if ((x & 1) == 0) v = -v;
    const double e = n == 0 ? 0.0 : v - prev;
    sum += e * e;
    prev = v;
    ++n;
  }
  return n ? std::sqrt(sum / double(n)) : -1;
}

int16_t QonFDevelopRS::PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext,
                               void* result, uint32_t) {
  if (!run || !reader || !result) return kFilterFailed;
  const int32_t w = run->width, h = run->height;
  if (w < 1 || h < 1) return kFilterFailed;
  std::unique_ptr<uint16_t[]> src(new (std::nothrow) uint16_t[size_t(w) * 3]);
  std::unique_ptr<uint16_t[]> work(new (std::nothrow) uint16_t[size_t(w) * 3]);
  if (!src || !work) return kFilterFailed;
  const int32_t first = std::max(h / 2 - 200, 0), last = std::min(h - 1, h / 2 + 200);
  double sum[2] = {0, 0};
  int32_t rows[2] = {0, 0};
  int16_t status = 0;
  for (int32_t y = 0; y < h; ++y) {
    status = reader(lineContext, src.get());
    if (status) return status;
    // Rows outside the band are still read, as the reader delivers them in order. For h = 1000 the
    // band is rows 300 to 700.
    if (y < first || y > last) continue;
    const bool odd = (y & 1) != 0;
    double best = 1.0, bestR = 1e10;
    for (double s = 0.998; s <= 1.002; s += 0.0001) {
      // A fresh copy for each candidate, because Resample leaves some sites unwritten and they
      // would keep the previous candidate's values.
      std::memcpy(work.get(), src.get(), size_t(w) * 6);
      Resample(s, work.get(), src.get(), w, odd);
      const double r = Roughness(work.get(), w, odd);
      // A row too narrow to measure gives -1 and counts as scale 1.0; on a tie the lower scale
      // stays.
      if (r >= 0 && r < bestR) bestR = r, best = s;
    }
    sum[odd] += best;
    ++rows[odd];
  }
  double out[2] = {1.0, 1.0};
  // A parity without rows in the band keeps the factor already in result, so the caller must have
  // filled it in. A mean of 1.001 becomes 1.0005.
  std::memcpy(out, result, sizeof out);
  for (int k = 0; k < 2; ++k)
    if (rows[k]) out[k] = (sum[k] / rows[k] + 1) * 0.5;
  std::memcpy(result, out, sizeof out);
  return status;
}
