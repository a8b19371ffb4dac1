// MV15 preprocess: flatness, neighbour means and the structure classes.
#include "QonE/demosaic/QonEISDevelopDemosaicMV15Preprocess.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Positive when the ranges of (a, b) and (c, d) are disjoint: the width of
// the space between them; else how far they overlap, negated.
inline int32_t RangeGap(int32_t a, int32_t b, int32_t c, int32_t d) {
  // Ranges that only touch give 0, so callers test for 1 or more. For (10, 20) and (50, 60) the
  // two terms are -50 and 30, and the result is 30.
  return std::max(std::min(a, b) - std::max(c, d), std::min(c, d) - std::max(a, b));
}

// Positive when the range of (a, b) lies strictly inside that of (c, d).
inline int32_t RangeDepth(int32_t a, int32_t b, int32_t c, int32_t d) {
  // The smaller of the two end distances, so a shared end gives 0 and does not count as inside.
  return std::min(std::max(c, d) - std::max(a, b), std::min(a, b) - std::min(c, d));
}

inline int32_t RangeDepth3(int32_t a, int32_t b, int32_t e, int32_t c, int32_t d) {
  return std::min(std::max(c, d) - std::max({a, b, e}), std::min({a, b, e}) - std::min(c, d));
}

inline uint8_t Up(int32_t t) { return static_cast<uint8_t>(std::min(128 + t, 255)); }
// The floor of 1 keeps 0 out of the classes. Callers pass t of at least 1, so a class set here
// never equals the neutral 128.
inline uint8_t Down(int32_t t) { return static_cast<uint8_t>(std::max(128 - t, 1)); }

struct Square {
  int32_t c, n, s, w, e, nw, ne, sw, se;
};

// Classes of a moderate step (strength 1..64) from the diagonal sites.
inline void ModerateRules(const Square& q, _QONEMV15PPIXEL* p) {
  // Only one class leaves 128, and a gap goes before a diagonal: nw 3, sw 4, ne 1, se 2 gives both
  // a column gap and a depth of 1, and only hvWeight changes, to 129.
  const int32_t gc = RangeGap(q.nw, q.sw, q.ne, q.se);
  const int32_t gr = RangeGap(q.nw, q.ne, q.sw, q.se);
  if (gc >= 1) {
    p->hvWeight = Up(gc);
  } else if (gr >= 1) {
    p->hvWeight = Down(gr);
  } else if (const int32_t d1 = RangeDepth(q.nw, q.se, q.ne, q.sw); d1 >= 1) {
    p->diagWeight = Up(d1);
  } else if (const int32_t d2 = RangeDepth(q.ne, q.sw, q.nw, q.se); d2 >= 1) {
    p->diagWeight = Down(d2);
  }
}

// Classes of a strong step (strength 65 and more) from the diagonal sites.
inline void StrongRules(const Square& q, _QONEMV15PPIXEL* p) {
  const int32_t gc = RangeGap(q.nw, q.sw, q.ne, q.se);
  const int32_t gr = RangeGap(q.nw, q.ne, q.sw, q.se);
  const int32_t d1 = RangeDepth(q.nw, q.se, q.ne, q.sw);
  const int32_t d2 = RangeDepth(q.ne, q.sw, q.nw, q.se);
  // A measure of 1..63 is too weak to decide but still blocks the ones after it, which leads to
  // the fallback.
  if (gc >= 64) {
    p->hvWeight = Up(gc);
  } else if (gc < 1 && gr >= 64) {
    p->hvWeight = Down(gr);
  } else if (gc < 1 && gr < 1 && d1 >= 64) {
    p->diagWeight = Up(d1);
  } else if (gc < 1 && gr < 1 && d1 < 1 && d2 >= 64) {
    p->diagWeight = Down(d2);
  } else {
    const int32_t hv = 128 + std::abs((q.nw + q.sw) - (q.ne + q.se)) - std::abs((q.nw + q.ne) - (q.sw + q.se));
    // The fallback stays within 63 of neutral, while the rules above move at least 64 away. With
    // nw = sw = 100 and ne = se = 160, gc is 60 and hv is 128 + 120 - 0 = 248, clamped to 191.
    p->hvWeight = static_cast<uint8_t>(std::clamp(hv, 65, 191));
  }
}

// The step rules shared by both site kinds once the step g is known.
inline void StepRules(const Square& q, int32_t g, _QONEMV15PPIXEL* p) {
  p->strength = static_cast<uint8_t>(std::min(g, 255));
  if (g <= 64)
    ModerateRules(q, p);
  else
    StrongRules(q, p);
}

inline int32_t Spread4(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max({a, b, c, d}) - std::min({a, b, c, d});
}

// Red or blue site: own colour in channel own, the other one in opposite.
inline void RedBlueSite(const Square& q, int64_t tol, int64_t tolQuarter, int32_t own, _QONEMV15PPIXEL* p) {
  // The tolerance grows with the sample: tol 100 at v 2048 allows 50 + 25 = 75. The 64-bit tol
  // keeps the product from overflowing.
  auto tolOf = [&](int32_t v) { return tol * v / 4095 + tolQuarter; };
  // A flat site returns with the flag, strength and classes DevelopLine preset; its own colour
  // stays the raw sample.
  if (Spread4(q.nw, q.ne, q.sw, q.se) <= tolOf(q.nw) && Spread4(q.n, q.s, q.w, q.e) <= tolOf(q.n)) {
    p->green = static_cast<uint16_t>((q.n + q.s + q.w + q.e) / 4);
    const uint16_t opposite = static_cast<uint16_t>((q.nw + q.ne + q.sw + q.se) / 4);
    (own == 2 ? p->blue : p->red) = opposite;
    return;
  }
  p->flat = 0;
  const int32_t g = RangeGap(q.n, q.s, q.w, q.e);
  if (g >= 1) {
    StepRules(q, g, p);
    return;
  }
  // Strength is set apart from the class chain below, so it can be nonzero while both classes stay
  // 128.
  if (const int32_t gd = RangeGap(q.nw, q.se, q.ne, q.sw); gd >= 1) p->strength = static_cast<uint8_t>(std::min(gd, 255));
  // n 110 and s 120 inside w 100 and e 140 give a depth of 10 and hvWeight 138; values above 128
  // favour the column estimate in the next stage.
  if (const int32_t t = RangeDepth(q.n, q.s, q.w, q.e); t >= 1) {
    p->hvWeight = Up(t);
  } else if (const int32_t t2 = RangeDepth(q.w, q.e, q.n, q.s); t2 >= 1) {
    p->hvWeight = Down(t2);
  } else if (const int32_t t3 = RangeGap(q.n, q.e, q.w, q.s); t3 >= 1) {
    p->diagWeight = Up(t3);
  } else if (const int32_t t4 = RangeGap(q.n, q.w, q.e, q.s); t4 >= 1) {
    p->diagWeight = Down(t4);
  }
}

// Green site: column colour in channel column, row colour in row.
inline void GreenSite(const Square& q, int64_t tol, int64_t tolQuarter, int32_t column, _QONEMV15PPIXEL* p) {
  auto tolOf = [&](int32_t v) { return tol * v / 4095 + tolQuarter; };
  // The row and column colours differ here, so a quarter of their difference widens the allowed
  // distance between centre and diagonal greens.
  const int64_t around = std::abs(q.n - q.w) / 4 + tolOf(q.c);
  // Only nw is compared with the centre; the spread test already ties the other three diagonals to
  // it.
  if (Spread4(q.nw, q.ne, q.sw, q.se) <= tolOf(q.nw) && std::abs(q.n - q.s) <= tolOf(q.n) &&
      std::abs(q.w - q.e) <= tolOf(q.w) && q.nw >= q.c - around && q.nw <= q.c + around) {
    p->green = static_cast<uint16_t>((q.nw + q.ne + q.sw + q.se + 4 * q.c) / 8);
    const uint16_t rowMean = static_cast<uint16_t>((q.w + q.e) / 2);
    const uint16_t columnMean = static_cast<uint16_t>((q.n + q.s) / 2);
    if (column == 0) {
      p->blue = columnMean;
      p->red = rowMean;
    } else {
      p->red = columnMean;
      p->blue = rowMean;
    }
    return;
  }
  p->flat = 0;
  // Positive when the centre green lies outside the range of all four diagonal greens: 300 against
  // 100..200 gives 100, a strong step.
  const int32_t o = std::max(q.c - std::max({q.nw, q.ne, q.sw, q.se}), std::min({q.nw, q.ne, q.sw, q.se}) - q.c);
  if (o >= 1) {
    StepRules(q, o, p);
    return;
  }
  if (const int32_t gd = RangeGap(q.nw, q.se, q.ne, q.sw); gd >= 1) p->strength = static_cast<uint8_t>(std::min(gd, 255));
  // Unlike in ModerateRules, the diagonals are tried before the gaps, with the centre counted as
  // part of each diagonal.
  if (const int32_t t = RangeDepth3(q.nw, q.c, q.se, q.ne, q.sw); t >= 1) {
    p->diagWeight = Up(t);
  } else if (const int32_t t2 = RangeDepth3(q.ne, q.c, q.sw, q.nw, q.se); t2 >= 1) {
    p->diagWeight = Down(t2);
  } else if (const int32_t gc = RangeGap(q.nw, q.sw, q.ne, q.se); gc >= 1) {
    p->hvWeight = Up(gc);
  } else if (const int32_t gr = RangeGap(q.nw, q.ne, q.sw, q.se); gr >= 1) {
    p->hvWeight = Down(gr);
  }
}

}  // namespace

int16_t QonEISDevelopDemosaicMV15Preprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

int16_t QonEISDevelopDemosaicMV15Preprocess::SetFlatTolerance(int32_t tolerance) {
  tolerance_ = tolerance;
  return 0;
}

int16_t QonEISDevelopDemosaicMV15Preprocess::DevelopLine(_QONEMV15PPIXEL* output, const uint16_t* const* table,
                                                         int32_t width, int32_t phase, uint32_t* keep, int32_t,
                                                         int32_t) {
  const uint16_t* up = table[-1];
  const uint16_t* mid = table[0];
  const uint16_t* down = table[1];
  const int64_t tol = tolerance_, tolQuarter = tolerance_ / 4;
  for (int32_t x = 0; x < width; ++x) {
    const uint16_t v = mid[x];
    _QONEMV15PPIXEL& p = output[x];
    // The site functions rely on this preset: they clear flat but never set it, and leave
    // untouched what no rule decides. Sites with a phase outside 0..3 keep it whole.
    p = {v, v, v, 1, 0, 128, 128};
    const int32_t ph = QonEDevelopPhaseAt(phase, x);
    if (ph >= 0 && ph <= 3) {
      // Filled by position, so the order must match Square's members. The reads at x - 1 and x + 1
      // need the margin of 1 from GetMargins.
      const Square q = {mid[x],  up[x],     down[x],   mid[x - 1], mid[x + 1],
                        up[x - 1], up[x + 1], down[x - 1], down[x + 1]};
      if (ph == 0 || ph == 3)
        RedBlueSite(q, tol, tolQuarter, ph == 0 ? 2 : 0, &p);
      else
        GreenSite(q, tol, tolQuarter, ph == 1 ? 0 : 2, &p);
    }
    if (keep) keep[x] = QonEMV15DiagnosticPixel(p);
  }
  return 0;
}
