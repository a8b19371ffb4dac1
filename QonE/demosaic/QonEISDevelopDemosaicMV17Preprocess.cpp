// The first MV17 stage.
#include "QonE/demosaic/QonEISDevelopDemosaicMV17Preprocess.h"

#include <algorithm>
#include <cstdlib>

namespace {

inline int32_t Min2(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Max2(int32_t a, int32_t b) { return a > b ? a : b; }
inline int32_t Min3(int32_t a, int32_t b, int32_t c) { return Min2(Min2(a, b), c); }
inline int32_t Max3(int32_t a, int32_t b, int32_t c) { return Max2(Max2(a, b), c); }

// The distance between the value ranges of the pairs (a1, a2) and (b1,
// b2) when they do not overlap; zero or negative otherwise, with a value
// that depends on the order of the arguments.
inline int32_t PairGap(int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
  return a2 > b1 ? Min2(a1, a2) - Max2(b1, b2) : Min2(b1, b2) - Max2(a1, a2);
}

// How far the range [outerLo, outerHi] reaches beyond [innerLo, innerHi]
// on its shorter side; positive when it does on both.
inline int32_t Enclosure(int32_t innerLo, int32_t innerHi, int32_t outerLo, int32_t outerHi) {
  return Min2(outerHi - innerHi, innerLo - outerLo);
}

// Positive when the two ranges are disjoint: the distance between them.
inline int32_t Separation(int32_t aLo, int32_t aHi, int32_t bLo, int32_t bHi) {
  return Max2(aLo - bHi, bLo - aHi);
}

inline uint8_t Up(int32_t m) { return uint8_t(Min2(128 + m, 255)); }
inline uint8_t Down(int32_t m) { return uint8_t(Max2(128 - m, 1)); }

inline int32_t Spread4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return Max2(Max2(a, b), Max2(c, d)) - Min2(Min2(a, b), Min2(c, d));
}

struct Site {
  int32_t s, u, d, l, e, nw, ne, sw, se;
};

// Small gaps: the diagonal samples decide the class at the first test
// that finds their ranges apart.
inline void SmallGapClass(const Site& n, _QONEMV16PPIXEL* p) {
  const int32_t h = PairGap(n.nw, n.sw, n.ne, n.se);
  if (h > 0) {
    p->hvWeight = Up(h);
    return;
  }
  const int32_t v = PairGap(n.nw, n.ne, n.sw, n.se);
  if (v > 0) {
    p->hvWeight = Down(v);
    return;
  }
  int32_t m = Enclosure(Min2(n.nw, n.se), Max2(n.nw, n.se), Min2(n.ne, n.sw), Max2(n.ne, n.sw));
  if (m > 0) {
    p->diagWeight = Up(m);
    return;
  }
  m = Enclosure(Min2(n.ne, n.sw), Max2(n.ne, n.sw), Min2(n.nw, n.se), Max2(n.nw, n.se));
  if (m > 0) p->diagWeight = Down(m);
}

// Large gaps: a clear split of the diagonal samples (64 or more) decides;
// else the row/column class comes from the diagonal balance and the
// centre's second differences.
inline void LargeGapClass(const Site& n, _QONEMV16PPIXEL* p) {
  int32_t h = PairGap(n.nw, n.sw, n.ne, n.se);
  if (h >= 64) {
    p->hvWeight = Up(h);
    return;
  }
  if (h <= 0) {
    const int32_t v = PairGap(n.nw, n.ne, n.sw, n.se);
    if (v >= 64) {
      p->hvWeight = Down(v);
      return;
    }
    if (v >= 1) {
      h = -v;
    } else {
      int32_t m = Enclosure(Min2(n.nw, n.se), Max2(n.nw, n.se), Min2(n.ne, n.sw), Max2(n.ne, n.sw));
      if (m >= 64) {
        p->diagWeight = Up(m);
        return;
      }
      if (m <= 0) {
        m = Enclosure(Min2(n.ne, n.sw), Max2(n.ne, n.sw), Min2(n.nw, n.se), Max2(n.nw, n.se));
        if (m >= 64) {
          p->diagWeight = Down(m);
          return;
        }
      }
    }
  }
  const int32_t e = 31 * h - std::abs(2 * n.s - n.u - n.d) + std::abs(2 * n.s - n.l - n.e);
  p->hvWeight = uint8_t(std::clamp(e / 32 + 128, 1, 255));
}

// A positive gap is the step strength; its size picks the test of the
// diagonal samples.
inline void GapClass(int32_t gap, const Site& n, _QONEMV16PPIXEL* p) {
  p->gap = uint8_t(Min2(gap, 255));
  if (gap <= 64)
    SmallGapClass(n, p);
  else
    LargeGapClass(n, p);
}

}  // namespace

int16_t QonEISDevelopDemosaicMV17Preprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 2;
  *vertical = 2;
  return 0;
}

int16_t QonEISDevelopDemosaicMV17Preprocess::SetNoiseLevel(int32_t level) {
  noise_ = level < kLeastNoiseLevel ? kLeastNoiseLevel : level;
  return 0;
}

int32_t QonEISDevelopDemosaicMV17Preprocess::GetLinesPerJob(int32_t width) {
  return BlockLinesFor(int64_t{width} * int64_t{sizeof(_QONEMV16PPIXEL) + sizeof(uint16_t)});
}

int16_t QonEISDevelopDemosaicMV17Preprocess::DevelopLine(_QONEMV16PPIXEL* output, const uint16_t* const* table,
                                                         int32_t width, int32_t phase, uint32_t* keep, int32_t part,
                                                         int32_t threadCount) {
  // A line split over threads (no blocks) is part 0's alone.
  if (threadCount > 1 && part != 0) return 0;
  const uint16_t* up2 = table[-2];
  const uint16_t* up1 = table[-1];
  const uint16_t* cur = table[0];
  const uint16_t* dn1 = table[1];
  const uint16_t* dn2 = table[2];
  // N * v, and the threshold itself, can pass 32 bits for a large level.
  const int64_t n = noise_;
  const int64_t base = n / 4;
  auto thr = [&](int32_t v) { return n * v / 4095 + base; };

  for (int32_t x = 0; x < width; ++x) {
    const int32_t c = phase ^ (x & 1);
    _QONEMV16PPIXEL& p = output[x];
    const uint16_t s = cur[x];
    p.blue = p.green = p.red = p.sample = s;
    p.flat = 1;
    p.gap = 0;
    p.hvWeight = 128;
    p.diagWeight = 128;
    if (c < 0 || c > 3) continue;
    const Site n9 = {s, up1[x], dn1[x], cur[x - 1], cur[x + 1], up1[x - 1], up1[x + 1], dn1[x - 1], dn1[x + 1]};
    const int32_t diagSpread = Spread4(n9.nw, n9.ne, n9.sw, n9.se);
    if (c == 0 || c == 3) {
      const uint16_t green = uint16_t((n9.u + n9.d + n9.l + n9.e) / 4);
      const uint16_t other = uint16_t((n9.nw + n9.ne + n9.sw + n9.se) / 4);
      p.green = green;
      (c == 0 ? p.blue : p.red) = other;
      if (diagSpread <= thr(n9.nw) && Spread4(n9.u, n9.d, n9.l, n9.e) <= thr(n9.u)) continue;
      p.flat = 0;
      const int32_t gG = PairGap(n9.u, n9.d, n9.l, n9.e);
      if (gG <= 0) {
        const int32_t q = PairGap(n9.nw, n9.se, n9.ne, n9.sw);
        if (q > 0) p.gap = uint8_t(Min2(q, 255));
        const int32_t vLo = Min2(n9.u, n9.d), vHi = Max2(n9.u, n9.d);
        const int32_t hLo = Min2(n9.l, n9.e), hHi = Max2(n9.l, n9.e);
        int32_t m = Enclosure(vLo, vHi, hLo, hHi);
        if (m > 0) {
          p.hvWeight = Up(m);
        } else if ((m = Enclosure(hLo, hHi, vLo, vHi)) > 0) {
          p.hvWeight = Down(m);
        } else {
          int32_t g = PairGap(n9.u, n9.e, n9.l, n9.d);
          if (g > 0)
            p.diagWeight = Up(g);
          else if ((g = PairGap(n9.u, n9.l, n9.e, n9.d)) > 0)
            p.diagWeight = Down(g);
        }
      } else {
        GapClass(gG, n9, &p);
      }
      // The site's own colour two away: a line of it one site wide.
      const int32_t u2 = up2[x], d2 = dn2[x], l2 = cur[x - 2], e2 = cur[x + 2];
      const int32_t d = std::abs(int32_t(p.hvWeight) - 128);
      const int32_t v3Lo = Min3(u2, s, d2), v3Hi = Max3(u2, s, d2);
      const int32_t h3Lo = Min3(l2, s, e2), h3Hi = Max3(l2, s, e2);
      const int32_t h2Lo = Min2(l2, e2), h2Hi = Max2(l2, e2);
      const int32_t v2Lo = Min2(u2, d2), v2Hi = Max2(u2, d2);
      int32_t r;
      if ((r = Enclosure(v3Lo, v3Hi, h2Lo, h2Hi)) > d)
        p.hvWeight = Up(r);
      else if ((r = Enclosure(h3Lo, h3Hi, v2Lo, v2Hi)) > d)
        p.hvWeight = Down(r);
      else if ((r = Separation(h2Lo, h2Hi, v3Lo, v3Hi)) > d)
        p.hvWeight = Up(r);
      else if ((r = Separation(v2Lo, v2Hi, h3Lo, h3Hi)) > d)
        p.hvWeight = Down(r);
      continue;
    }

    // Green site: the row's colour left and right, the other above and below.
    const uint16_t rowColour = uint16_t((n9.l + n9.e) / 2);
    const uint16_t columnColour = uint16_t((n9.u + n9.d) / 2);
    if (c == 1) {
      p.red = rowColour;
      p.blue = columnColour;
    } else {
      p.blue = rowColour;
      p.red = columnColour;
    }
    const int32_t g = s;
    const int64_t tol = thr(g) + std::abs(n9.u - n9.l) / 4;
    if (diagSpread <= thr(n9.nw) && std::abs(n9.u - n9.d) <= thr(n9.u) && std::abs(n9.l - n9.e) <= thr(n9.l) &&
        n9.nw >= g - tol && n9.nw <= g + tol) {
      p.green = uint16_t((4 * g + n9.nw + n9.ne + n9.sw + n9.se) / 8);
      continue;
    }
    p.flat = 0;
    const int32_t dLo = Min2(Min2(n9.nw, n9.ne), Min2(n9.sw, n9.se));
    const int32_t dHi = Max2(Max2(n9.nw, n9.ne), Max2(n9.sw, n9.se));
    const int32_t o = Max2(g - dHi, dLo - g);
    if (o <= 0) {
      const int32_t q = PairGap(n9.nw, n9.se, n9.ne, n9.sw);
      if (q > 0) p.gap = uint8_t(Min2(q, 255));
      const int32_t fLo = Min2(n9.nw, n9.se), fHi = Max2(n9.nw, n9.se);
      const int32_t rLo = Min2(n9.ne, n9.sw), rHi = Max2(n9.ne, n9.sw);
      int32_t m = Enclosure(Min2(fLo, g), Max2(fHi, g), rLo, rHi);
      if (m > 0) {
        p.diagWeight = Up(m);
      } else if ((m = Enclosure(Min2(rLo, g), Max2(rHi, g), fLo, fHi)) > 0) {
        p.diagWeight = Down(m);
      } else if ((m = PairGap(n9.nw, n9.sw, n9.ne, n9.se)) > 0) {
        p.hvWeight = Up(m);
      } else if ((m = PairGap(n9.nw, n9.ne, n9.sw, n9.se)) > 0) {
        p.hvWeight = Down(m);
      }
    } else {
      GapClass(o, n9, &p);
    }
  }
  if (keep != nullptr)
    for (int32_t x = 0; x < width; ++x) {
      const _QONEMV16PPIXEL& p = output[x];
      keep[x] = QonEMV16DiagnosticPixel(p.hvWeight, p.gap, p.diagWeight, p.flat);
    }
  return 0;
}
