// MV10 demosaic: analysis smoothing and the robust colour-difference
// estimates of the 5 x 5 window.
#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Window positions: i is line offset i / 5 - 2, column offset i % 5 - 2.
constexpr int8_t kT1A[16] = {1, 3, 11, 11, 13, 13, 21, 23, 7, 5, 7, 9, 15, 17, 19, 17};
constexpr int8_t kT1B[16] = {2, 2, 10, 12, 12, 14, 22, 22, 2, 10, 12, 14, 10, 12, 14, 22};
constexpr int8_t kT2A[16] = {6, 6, 8, 8, 16, 16, 18, 18, 6, 8, 6, 8, 16, 18, 16, 18};
constexpr int8_t kT2B[16] = {5, 7, 7, 9, 15, 17, 17, 19, 1, 3, 11, 13, 11, 13, 21, 23};
constexpr int8_t kT3A[16] = {5, 7, 7, 9, 15, 17, 17, 19, 7, 5, 7, 9, 15, 17, 19, 17};
constexpr int8_t kT3B[16] = {6, 6, 8, 8, 16, 16, 18, 18, 2, 10, 12, 14, 10, 12, 14, 22};
constexpr int8_t kT4A[16] = {1, 3, 11, 11, 13, 13, 21, 23, 1, 3, 11, 13, 11, 13, 21, 23};
constexpr int8_t kT4B[16] = {2, 2, 10, 12, 12, 14, 22, 22, 6, 8, 6, 8, 16, 18, 16, 18};

inline uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
// a / b (b > 0) truncated toward zero, in 32 bits when both fit.
inline int64_t Div(int64_t a, int64_t b) {
  if (a == int32_t(a) && b == int32_t(b)) return int32_t(a) / int32_t(b);
  return a / b;
}

// OrderFour by selects: with H and L the larger and smaller of each pair,
// the table's twelve rows come to three results: (H1, L1, c, d) when the
// second pair lies below the first, (H2, L2, a, b) when it lies above, else
// (H1, H2, L1, L2).
inline void Order4(int32_t a, int32_t b, int32_t c, int32_t d, int32_t* out) {
  const int32_t h1 = a <= b ? b : a, l1 = a <= b ? a : b;
  const int32_t h2 = c <= d ? d : c, l2 = c <= d ? c : d;
  const bool below = h2 < l1, above = !below && h1 < l2;
  out[0] = above ? h2 : h1;
  out[1] = below ? l1 : (above ? l2 : h2);
  out[2] = below ? c : (above ? a : l1);
  out[3] = below ? d : (above ? b : l2);
}

inline void Order4(const int32_t* in, int32_t* out) { Order4(in[0], in[1], in[2], in[3], out); }

inline int64_t Estimate(const uint16_t* w, const int8_t* tableA, const int8_t* tableB, int64_t base, int32_t hv,
                         int32_t s, uint32_t threshold, bool normalise, uint8_t* flat) {
  *flat = 0;
  int32_t d[16];
  int64_t s1 = 0, s2 = 0;
  int32_t lo = 0, hi = 0;
  for (int32_t k = 0; k < 16; ++k) {
    d[k] = int32_t(w[tableA[k]]) - w[tableB[k]];
    (k < 8 ? s1 : s2) += d[k];
    if (k == 0 || d[k] < lo) lo = d[k];
    if (k == 0 || d[k] > hi) hi = d[k];
  }
  const int64_t mean = (s2 * hv + s1 * (256 - hv)) / 2048;
  if (s == 255) return base + mean;
  if (int64_t(hi) - lo < int64_t(threshold)) {
    *flat = 1;
    return base + mean;
  }
  if (normalise) {
    // 64-bit products: a 16-bit difference times the base leaves 32 bits.
    const int64_t b = std::max<int64_t>(base, 400);
    for (int32_t k = 0; k < 16; ++k) d[k] = static_cast<int32_t>(Div(int64_t(d[k]) * b, std::max<int32_t>(w[tableB[k]], 400)));
  }
  // The group tag in the low bit: 0 along lines, 1 along columns.
  int32_t e[16], t[16], u[16];
  for (int32_t k = 0; k < 16; ++k) e[k] = 2 * d[k] + (k >= 8 ? 1 : 0);
  for (int32_t g = 0; g < 16; g += 4) Order4(e + g, t + g);
  static constexpr int8_t kB[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  static constexpr int8_t kC[16] = {0, 1, 8, 9, 2, 3, 12, 13, 4, 5, 10, 11, 6, 7, 14, 15};
  for (int32_t k = 0; k < 16; ++k) u[k] = t[kB[k]];
  for (int32_t g = 0; g < 16; g += 4) Order4(u + g, t + g);
  for (int32_t k = 0; k < 16; ++k) u[k] = t[kC[k]];
  for (int32_t g = 0; g < 16; g += 4) Order4(u + g, t + g);
  Order4(t + 2, u + 2);
  Order4(t + 6, u + 6);
  Order4(t + 10, u + 10);
  Order4(u + 4, t + 4);
  Order4(u + 8, t + 8);
  int64_t num = 0, den = 0;
  for (int32_t k = 6; k <= 9; ++k) {
    const int64_t weight = (t[k] & 1) == 0 ? 256 - hv : hv;
    num += int64_t(t[k] >> 1) * weight;
    den += weight;
  }
  // A weight of 0 (only from a source that is no pre-pass) would leave no
  // divisor: the direction-weighted mean stands in.
  int64_t m = den != 0 ? Div(num, den) : mean;
  if (s != 0) m = (m * (255 - s) + mean * s) / 255;
  return base + m;
}

}  // namespace

void QonEMV10OrderFour(int32_t a, int32_t b, int32_t c, int32_t d, int32_t out[4]) { Order4(a, b, c, d, out); }

int64_t QonEMV10Estimate(const uint16_t w[25], const int8_t tableA[16], const int8_t tableB[16], int64_t base,
                         int32_t hv, int32_t s, uint32_t threshold, bool normalise, uint8_t* flat) {
  return Estimate(w, tableA, tableB, base, hv, s, threshold, normalise, flat);
}

int16_t QonEISDevelopDemosaicMV10::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) {
  *horizontal = 2;
  *vertical = 2;
  if (width < 0 || window_.Alloc(width + 25, true) == nullptr) return kFail;
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::EndDevelop() {
  window_.Alloc(0, true);
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::SetParam(uint32_t threshold, uint8_t normalise) {
  threshold_ = threshold;
  normalise_ = normalise;
  return 0;
}

int16_t QonEISDevelopDemosaicMV10::DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV10PPIXEL* const* table,
                                               int32_t width, int32_t phase, uint32_t* keep, int32_t, int32_t) {
  uint16_t* w = window_.GetData();
  if (w == nullptr) return kFail;
  // Pass 1: the smoothed weights and strength of every pixel.
  for (int32_t x = 0; x < width; ++x) {
    int32_t hs = 0, hlo = 255, hhi = 0, ds = 0, dlo = 255, dhi = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const _QONEMV10PPIXEL& p = table[dy][x + dx];
        hs += p.hvWeight;
        hlo = std::min<int32_t>(hlo, p.hvWeight);
        hhi = std::max<int32_t>(hhi, p.hvWeight);
        ds += p.diagWeight;
        dlo = std::min<int32_t>(dlo, p.diagWeight);
        dhi = std::max<int32_t>(dhi, p.diagWeight);
      }
    int32_t hv = (hs - hlo - hhi) / 7, dg = (ds - dlo - dhi) / 7;
    if (std::abs(hv - 128) < std::abs(dg - 128))
      hv = 128;
    else
      dg = 128;
    _QONEMV1xPIXEL& o = output[x];
    o.flat = 0;
    o.strength = QonEMVGapStrength(table, x);
    o.hvWeight = static_cast<uint8_t>(hv);
    o.diagWeight = static_cast<uint8_t>(dg);
  }
  // Pass 2: the 5 x 5 sample window moves one column per pixel.
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 4; ++c) w[r * 5 + c + 1] = table[r - 2][c - 2].sample;
  const bool normalise = normalise_ != 0;
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t r = 0; r < 5; ++r) {
      uint16_t* row = w + r * 5;
      row[0] = row[1];
      row[1] = row[2];
      row[2] = row[3];
      row[3] = row[4];
      row[4] = table[r - 2][x + 2].sample;
    }
    _QONEMV1xPIXEL& o = output[x];
    const int32_t hv = o.hvWeight, s = o.strength;
    const int64_t sample = w[12];
    int64_t blue = sample, green = sample, red = sample;
    uint8_t flat = 0, first = 0;
    switch (QonEDevelopPhaseAt(phase, x)) {
      case 0:
        green = Estimate(w, kT1A, kT1B, sample, hv, s, threshold_, normalise, &first);
        blue = Estimate(w, kT2A, kT2B, green, hv, s, threshold_, normalise, &flat);
        break;
      case 3:
        green = Estimate(w, kT1A, kT1B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT2A, kT2B, green, hv, s, threshold_, normalise, &flat);
        break;
      case 1:
        blue = Estimate(w, kT3A, kT3B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT4A, kT4B, sample, hv, s, threshold_, normalise, &flat);
        break;
      case 2:
        blue = Estimate(w, kT4A, kT4B, sample, hv, s, threshold_, normalise, &first);
        red = Estimate(w, kT3A, kT3B, sample, hv, s, threshold_, normalise, &flat);
        break;
      default:
        break;
    }
    o.blue = Clamp16(blue);
    o.green = Clamp16(green);
    o.red = Clamp16(red);
    o.flat = flat;
    o.marks[0] = o.marks[1] = o.marks[2] = o.marks[3] = 0;
    if (keep != nullptr) keep[x] = uint32_t(o.hvWeight) | uint32_t(o.strength) << 8 | uint32_t(o.diagWeight) << 16 | 0xFF000000u;
  }
  return 0;
}
