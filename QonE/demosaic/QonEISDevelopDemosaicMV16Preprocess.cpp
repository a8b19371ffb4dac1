// MV16 pre-pass: preliminary colours, flatness and the direction analysis.
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The distance between the ranges of {a, b} and {c, d}; zero or negative
// when they overlap.
inline int32_t Gap(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::max(std::min(a, b) - std::max(c, d), std::min(c, d) - std::max(a, b));
}

// How far the range of {c, d} reaches beyond that of {a, b} at both ends
// (the smaller excess); zero or negative when it does not.
inline int32_t Overhang(int32_t a, int32_t b, int32_t c, int32_t d) {
  return std::min(std::max(c, d) - std::max(a, b), std::min(a, b) - std::min(c, d));
}

// The same with a triple {a, b, e} inside {c, d}.
inline int32_t Overhang3(int32_t a, int32_t b, int32_t e, int32_t c, int32_t d) {
  return std::min(std::max(c, d) - std::max({a, b, e}), std::min({a, b, e}) - std::min(c, d));
}

inline uint8_t Above(int32_t v) { return static_cast<uint8_t>(std::min(128 + v, 255)); }
inline uint8_t Below(int32_t v) { return static_cast<uint8_t>(std::max(128 - v, 1)); }
inline uint8_t Byte(int32_t v) { return static_cast<uint8_t>(std::min(v, 255)); }

struct Nine {
  int32_t s, u, d, l, r, ul, ur, dl, dr;
};

// The level tolerance T v / 4095 + T / 4 (the product in 64 bits).
inline int32_t Tolerance(int32_t t, int32_t v) { return static_cast<int32_t>(int64_t(t) * v / 4095 + t / 4); }
inline bool Within(int32_t diff, int32_t tol) { return diff >= -tol && diff <= tol; }

inline bool DiagonalsFlat(const Nine& n, int32_t t) {
  const int32_t tol = Tolerance(t, n.ul);
  return Within(n.ul - n.ur, tol) && Within(n.ul - n.dl, tol) && Within(n.ul - n.dr, tol) &&
         Within(n.ur - n.dl, tol) && Within(n.ur - n.dr, tol) && Within(n.dl - n.dr, tol);
}

// The direction from the four diagonal values when the primary split g is
// positive (test level 1 up to 64, level 64 above).
void DiagonalDecision(const Nine& n, int32_t g, _QONEMV16PPIXEL* p) {
  const int32_t gLR = Gap(n.ul, n.dl, n.ur, n.dr);
  const int32_t gTB = Gap(n.ul, n.ur, n.dl, n.dr);
  const int32_t o1 = Overhang(n.ul, n.dr, n.ur, n.dl);
  const int32_t o2 = Overhang(n.ur, n.dl, n.ul, n.dr);
  if (g <= 64) {
    if (gLR >= 1)
      p->hvWeight = Above(gLR);
    else if (gTB >= 1)
      p->hvWeight = Below(gTB);
    else if (o1 >= 1)
      p->diagWeight = Above(o1);
    else if (o2 >= 1)
      p->diagWeight = Below(o2);
    return;
  }
  if (gLR >= 64) {
    p->hvWeight = Above(gLR);
  } else if (gLR <= 0 && gTB >= 64) {
    p->hvWeight = Below(gTB);
  } else if (gLR <= 0 && gTB <= 0 && o1 >= 64) {
    p->diagWeight = Above(o1);
  } else if (gLR <= 0 && gTB <= 0 && o1 <= 0 && o2 >= 64) {
    p->diagWeight = Below(o2);
  } else {
    const int32_t v = 128 + std::abs(n.ul + n.dl - n.ur - n.dr) - std::abs(n.ul + n.ur - n.dl - n.dr);
    p->hvWeight = static_cast<uint8_t>(std::clamp(v, 65, 191));
  }
}

// Red or blue site; x is the word of the diagonal colour.
void ColourSite(const Nine& n, int32_t t, _QONEMV16PPIXEL* p, uint16_t* x) {
  p->green = static_cast<uint16_t>((n.u + n.d + n.l + n.r) / 4);
  *x = static_cast<uint16_t>((n.ul + n.ur + n.dl + n.dr) / 4);
  const int32_t tu = Tolerance(t, n.u);
  if (DiagonalsFlat(n, t) && Within(n.u - n.d, tu) && Within(n.u - n.l, tu) && Within(n.u - n.r, tu) &&
      Within(n.l - n.d, tu) && Within(n.l - n.r, tu) && Within(n.r - n.d, tu))
    return;
  p->flat = 0;
  const int32_t g = Gap(n.u, n.d, n.l, n.r);
  if (g > 0) {
    p->gap = Byte(g);
    DiagonalDecision(n, g, p);
    return;
  }
  if (const int32_t gD = Gap(n.ul, n.dr, n.ur, n.dl); gD > 0) p->gap = Byte(gD);
  if (const int32_t o3 = Overhang(n.u, n.d, n.l, n.r); o3 >= 1)
    p->hvWeight = Above(o3);
  else if (const int32_t o4 = Overhang(n.l, n.r, n.u, n.d); o4 >= 1)
    p->hvWeight = Below(o4);
  else if (const int32_t gA = Gap(n.u, n.r, n.l, n.d); gA >= 1)
    p->diagWeight = Above(gA);
  else if (const int32_t gB = Gap(n.u, n.l, n.r, n.d); gB >= 1)
    p->diagWeight = Below(gB);
}

// Green site; row is the word of its own line's colour, column that of the
// lines above and below.
void GreenSite(const Nine& n, int32_t t, _QONEMV16PPIXEL* p, uint16_t* row, uint16_t* column) {
  *row = static_cast<uint16_t>((n.l + n.r) / 2);
  *column = static_cast<uint16_t>((n.u + n.d) / 2);
  const int32_t slack = Tolerance(t, n.s) + std::abs(n.u - n.l) / 4;
  if (DiagonalsFlat(n, t) && Within(n.u - n.d, Tolerance(t, n.u)) && Within(n.l - n.r, Tolerance(t, n.l)) &&
      n.s - slack <= n.ul && n.ul <= n.s + slack) {
    p->green = static_cast<uint16_t>((4 * n.s + n.ul + n.ur + n.dl + n.dr) / 8);
    return;
  }
  p->flat = 0;
  const int32_t lo = std::min({n.ul, n.ur, n.dl, n.dr}), hi = std::max({n.ul, n.ur, n.dl, n.dr});
  const int32_t o = std::max(lo - n.s, n.s - hi);
  if (o > 0) {
    p->gap = Byte(o);
    DiagonalDecision(n, o, p);
    return;
  }
  if (const int32_t gD = Gap(n.ul, n.dr, n.ur, n.dl); gD > 0) p->gap = Byte(gD);
  if (const int32_t oM = Overhang3(n.ul, n.s, n.dr, n.ur, n.dl); oM >= 1)
    p->diagWeight = Above(oM);
  else if (const int32_t oA = Overhang3(n.ur, n.s, n.dl, n.ul, n.dr); oA >= 1)
    p->diagWeight = Below(oA);
  else if (const int32_t gLR = Gap(n.ul, n.dl, n.ur, n.dr); gLR >= 1)
    p->hvWeight = Above(gLR);
  else if (const int32_t gTB = Gap(n.ul, n.ur, n.dl, n.dr); gTB >= 1)
    p->hvWeight = Below(gTB);
}

}  // namespace

int16_t QonEISDevelopDemosaicMV16Preprocess::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

int16_t QonEISDevelopDemosaicMV16Preprocess::SetParam(int32_t threshold) {
  threshold_ = std::max(threshold, kMinFlatThreshold);
  return 0;
}

int32_t QonEISDevelopDemosaicMV16Preprocess::GetLinesPerJob(int32_t width) {
  return BlockLinesFor(int64_t{width} * int64_t{sizeof(_QONEMV16PPIXEL) + sizeof(uint16_t)});
}

int16_t QonEISDevelopDemosaicMV16Preprocess::DevelopLine(_QONEMV16PPIXEL* output, const uint16_t* const* table,
                                                         int32_t width, int32_t phase, uint32_t* keep, int32_t part,
                                                         int32_t threadCount) {
  // A line split over threads (no blocks) is part 0's alone.
  if (threadCount > 1 && part != 0) return 0;
  const uint16_t *up = table[-1], *cur = table[0], *down = table[1];
  const int32_t t = threshold_;
  for (int32_t x = 0; x < width; ++x) {
    const Nine n = {cur[x],    up[x],       down[x],       cur[x - 1], cur[x + 1],
                    up[x - 1], up[x + 1], down[x - 1], down[x + 1]};
    const uint16_t s = cur[x];
    _QONEMV16PPIXEL& p = output[x];
    p = {s, s, s, s, 1, 0, 128, 128};
    switch (QonEDevelopPhaseAt(phase, x)) {
      case 0: ColourSite(n, t, &p, &p.blue); break;
      case 3: ColourSite(n, t, &p, &p.red); break;
      case 1: GreenSite(n, t, &p, &p.red, &p.blue); break;
      case 2: GreenSite(n, t, &p, &p.blue, &p.red); break;
      default: break;
    }
  }
  if (keep != nullptr)
    for (int32_t x = 0; x < width; ++x)
      keep[x] = QonEMV16DiagnosticPixel(output[x].hvWeight, output[x].gap, output[x].diagWeight, output[x].flat);
  return 0;
}
