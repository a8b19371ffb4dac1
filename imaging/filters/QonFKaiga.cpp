// The painting filter.
#include "imaging/filters/QonFKaiga.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "QonBasicLibs/colour/QonZHsvConversion.h"

namespace {

// Turns each pixel into the most colourful pixel of one of four bands that cross its window,
// choosing the band whose mean lies closest to that pixel. Execute derives side, half width, mask
// and preference from the parameters and sizes the chroma table, so it has to succeed before
// ProcessNextLine. ProcessNextLine then fills the table from the line window, scores the enabled
// bands for every column and exaggerates the winner in HSV. SideOf serves both Execute and
// GetAreaOfEffect, which keeps the reported area in step with the window used.
int32_t SideOf(int32_t windowSize) { return std::clamp(windowSize | 1, 3, 63); }

// What one band yields: its mean colour's distance to its most colourful
// pixel, and that pixel.
struct Band {
  int64_t distance;
  const uint16_t* pixel;
};

// Equals the largest minus the smallest sample, so greys give 0; samples 10, 200, 50 give 190.
inline int32_t Chroma(const uint16_t* p) {
  const int32_t b = p[0], g = p[1], r = p[2];
  return std::max({std::abs(r - b), std::abs(g - r), std::abs(b - g)});
}

}  // namespace

int16_t QonFKaiga::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(KaigaParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFKaiga::SetDefaultParam(void* block) {
  KaigaParam p;
  std::memset(&p, 0, sizeof p);
  p.windowSize = 21;
  p.bandHalfWidth = 1;
  p.bandMask = 15;
  p.preferredBand = 1;
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFKaiga::CheckBitsPerPixel(int32_t bits) { return bits == 48 ? 0 : kFilterBadFormat; }

int16_t QonFKaiga::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                           const void* params) {
  if (int16_t st = CheckBitsPerPixel(in->bitsPerPixel)) return st;
  TakeParams(&param_, params);
  if (out) *out = *in;
  n_ = SideOf(param_.windowSize);
  halfWidth_ = std::clamp(param_.bandHalfWidth, 0, n_ / 2);
  mask_ = param_.bandMask & 15;
  // An empty selection falls back to the diagonal, so at least one band has a real distance: 16
  // masks to 0 and becomes 1.
  if (mask_ < 2) mask_ = 1;
  preferred_ = param_.preferredBand < 0 ? -1 : std::min(param_.preferredBand, 3);
  if (int16_t st = SetupBuffers(in, reader, n_)) return st;
  // The chroma of every window sample, taken once per output line.
  const int64_t cells = int64_t(n_) * in->width;
  // The limit on cells also keeps the 32-bit index i * width + x in ProcessNextLine from
  // overflowing.
  if (cells > INT32_MAX || !chroma_.Alloc(int32_t(cells), true)) return kFilterNoMemory;
  return 0;
}

int16_t QonFKaiga::EndRun() {
  chroma_.Free();
  return QonFBuffer::EndRun();
}

int16_t QonFKaiga::ResetRun() {
  EndRun();
  return 0;
}

QonZRect* QonFKaiga::GetAreaOfEffect(QonZRect* out, const FilterRunDescription*, const void* params) {
  *out = NeighbourhoodArea(SideOf(params ? static_cast<const KaigaParam*>(params)->windowSize : 21));
  return out;
}

int16_t QonFKaiga::ProcessNextLine(void* lineContext, void* outLine) {
  if (!outLine) return kFilterFailed;
  uint8_t* window[kMaxWindow];
  if (int16_t st = GetLineWindow(lineContext, window)) return st;
  const int32_t n = n_, h = n / 2, b = halfWidth_, width = run_.width;
  const uint16_t* lines[kMaxWindow];
  int32_t* chroma = chroma_.GetData();
  for (int32_t i = 0; i < n; ++i) {
    lines[i] = reinterpret_cast<const uint16_t*>(window[i]);
    for (int32_t x = 0; x < width; ++x) chroma[i * width + x] = Chroma(lines[i] + x * 3);
  }
  int32_t cols[kMaxWindow];
  auto* out = static_cast<uint16_t*>(outLine);
  for (int32_t x = 0; x < width; ++x) {
    // Columns past an edge repeat the edge pixel, which then counts several times in the mean:
    // with n = 21 and x = 0, cols[0] to cols[10] are all 0.
    for (int32_t c = 0; c < n; ++c) cols[c] = std::clamp(x - h + c, 0, width - 1);
    // One band: window lines i0..i1, the columns of line i from columns(i).
    auto band = [&](int32_t i0, int32_t i1, auto columns) {
      int64_t sb = 0, sg = 0, sr = 0, count = 0;
      const uint16_t* best = nullptr;
      int32_t bestChroma = 0;
      for (int32_t i = i0; i <= i1; ++i) {
        int32_t c0, c1;
        columns(i, &c0, &c1);
        const uint16_t* line = lines[i];
        const int32_t* lineChroma = chroma + i * width;
        for (int32_t c = c0; c <= c1; ++c) {
          const uint16_t* p = line + cols[c] * 3;
          sb += p[0], sg += p[1], sr += p[2], ++count;
          // The strict comparison keeps the first of equally colourful pixels and never accepts a
          // grey one.
          if (lineChroma[cols[c]] > bestChroma) bestChroma = lineChroma[cols[c]], best = p;
        }
      }
      if (!best) best = lines[h] + cols[0] * 3;
      const int64_t mb = sb / count, mg = sg / count, mr = sr / count;
      return Band{std::llabs(mb - best[0]) + std::llabs(mg - best[1]) + std::llabs(mr - best[2]), best};
    };
    Band bands[4];
    for (int32_t k = 0; k < 4; ++k) bands[k] = Band{int64_t(INT32_MAX), nullptr};
    if (mask_ & 1)
      bands[0] = band(0, n - 1, [=](int32_t i, int32_t* c0, int32_t* c1) {
        *c0 = std::max(i - b, 0);
        *c1 = std::min(i + b, n - 1);
      });
    if (mask_ & 2)
      bands[1] = band(0, n - 1, [=](int32_t i, int32_t* c0, int32_t* c1) {
        *c0 = std::max(n - 1 - i - b, 0);
        *c1 = std::min(n - 1 - i + b, n - 1);
      });
    if (mask_ & 4)
      bands[2] = band(std::max(h - b, 0), std::min(h + b, n - 1), [=](int32_t, int32_t* c0, int32_t* c1) {
        *c0 = 0;
        *c1 = n - 1;
      });
    if (mask_ & 8)
      bands[3] = band(0, n - 1, [=](int32_t, int32_t* c0, int32_t* c1) {
        *c0 = std::max(h - b, 0);
        *c1 = std::min(h + b, n - 1);
      });
    // A real distance is at most 3 * 65535 = 196605, so a disabled preferred band at INT32_MAX -
    // 500 still loses. A distance of 300 drops to 0, one of 1200 to 700; ties go to the lower band
    // number.
    if (preferred_ >= 0) bands[preferred_].distance = std::max<int64_t>(bands[preferred_].distance - kBonus, 0);
    int32_t win = 0;
    for (int32_t k = 1; k < 4; ++k)
      if (bands[k].distance < bands[win].distance) win = k;
    // A disabled band wins only when no band is enabled, which the mask
    // rules out; its pixel would be the centre line's first column.
    const uint16_t* p = bands[win].pixel ? bands[win].pixel : lines[h] + cols[0] * 3;
    uint16_t hue, s, v;
    RGBToHSV16(p[0], p[1], p[2], &hue, &s, &v);
    if (v >= 801) {
      // Both products are formed in 32 bits and capped before narrowing: saturation 50000 becomes
      // 75000, then 65535. At 8000 or less the pixel turns grey and keeps its value.
      if (s >= 8001) {
        s = uint16_t(std::min<int32_t>(int32_t(s) * 3 / 2, 65535));
        v = uint16_t(std::min<int32_t>(int32_t(v) * 4 / 3, 65535));
      } else {
        s = 0;
      }
    }
    uint16_t* o = out + x * 3;
    HSVToRGB16(hue, s, v, &o[0], &o[1], &o[2]);
  }
  return 0;
}
