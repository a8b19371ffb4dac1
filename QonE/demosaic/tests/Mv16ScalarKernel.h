// A frozen, plain scalar copy of the MV16 main stage's per-pixel kernel, as
// it stood before the kernel was put into vector lanes. The identity tests
// compare the stage against it on random inputs; keep it as it is.
#pragma once

#include <algorithm>
#include <cstdint>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16Pixels.h"

namespace mv16scalar {

using In = _QONEMV16PPIXEL;

// Works out one output pixel from a table of pre-pass lines, with no state kept between pixels.
// Run copies the input, evens out the direction weights, derives a strength from the surrounding
// gaps, then fills in the two missing colour words. Each word mixes two estimates through Blend:
// one from nearby samples picked by gradient (Four, Pair and, as a fallback, Ratio) and one from
// trimmed colour differences (Cd, Set and Robust). Low strength and small gradients favour the
// first, high strength the second. At red and blue sites green must come first, since the other
// colour is built on it.
struct Kernel {
  // Points at the centre line's entry, so negative row indexes are valid. Ratio reaches three rows
  // and three columns away, so each line also needs three readable pixels either side of x.
  const In* const* t;
  // t1 is the least spread of differences at which Robust starts trimming; t2 is the largest
  // gradient a candidate may have to pass the gate in Mean and Ratio.
  int32_t x, t1, t2;

  const In& At(int32_t dy, int32_t dx) const { return t[dy][x + dx]; }
  int64_t R(int32_t dy, int32_t dx) const { return At(dy, dx).sample; }
  static int64_t Word(const In& p, int32_t c) { return c == 0 ? p.blue : (c == 1 ? p.green : p.red); }
  static int64_t Abs(int64_t v) { return v < 0 ? -v : v; }
  static uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }
  int64_t Weight(int64_t g) const {
    // Gradients up to t2 all weigh the same and larger ones weigh less: with t2 = 150, g = 100
    // gives 109 and g = 1000 gives 16. The floor of 1 keeps a sum of weights from being zero.
    const int64_t w = 16384 / std::max<int64_t>(g, t2);
    return w < 2 ? 1 : w;
  }

  struct Gated {
    int64_t value = 0, grad = 0;
    int32_t accepted = 0;
  };
  // Plain mean of the candidates that pass the gate if at least k do. Otherwise all n count,
  // weighted by gradient, and grad is the smallest one. accepted keeps the count in both cases,
  // because Run reads it to decide whether to try Ratio.
  Gated Mean(const int64_t* g, const int64_t* v, int32_t n, int32_t k) const {
    Gated r;
    int64_t sv = 0, sg = 0;
    for (int32_t i = 0; i < n; ++i)
      if (g[i] <= t2) {
        sv += v[i];
        sg += g[i];
        ++r.accepted;
      }
    if (r.accepted >= k) {
      r.value = sv / r.accepted;
      r.grad = sg / r.accepted;
      return r;
    }
    int64_t sw = 0, swv = 0, gmin = g[0];
    for (int32_t i = 0; i < n; ++i) {
      sw += Weight(g[i]);
      swv += Weight(g[i]) * v[i];
      gmin = std::min(gmin, g[i]);
    }
    r.value = swv / sw;
    r.grad = gmin;
    return r;
  }
  // Candidate from (py, px) toward the neighbour (ay, ax) away.
  void Toward(int32_t py, int32_t px, int32_t ay, int32_t ax, int64_t* g, int64_t* v) const {
    // p and f are two steps apart, as are n and o, so on a Bayer mosaic each difference stays
    // within one colour.
    const int64_t p = R(py, px), n = R(py + ay, px + ax), o = R(py - ay, px - ax), f = R(py + 2 * ay, px + 2 * ax);
    *g = Abs(p - f) + Abs(n - o);
    *v = n;
  }
  Gated Four(const int32_t (&dirs)[4][2], int32_t k) const {
    int64_t g[4], v[4];
    for (int32_t i = 0; i < 4; ++i) Toward(0, 0, dirs[i][0], dirs[i][1], &g[i], &v[i]);
    return Mean(g, v, 4, k);
  }
  Gated Pair(int32_t py, int32_t px, int32_t ay, int32_t ax, int32_t k) const {
    int64_t g[2], v[2];
    Toward(py, px, -ay, -ax, &g[0], &v[0]);
    Toward(py, px, ay, ax, &g[1], &v[1]);
    return Mean(g, v, 2, k);
  }
  // pos[i] = {py, px, ay, ax}.
  int64_t Ratio(const int32_t (&pos)[4][4], int64_t gc, int64_t* gm) const {
    // At each of four positions, Pair estimates the wanted colour beside a known sample ps. The
    // result scales that colour by the centre's level gc over the mean of ps: 1000 with gc 200 and
    // mean 100 gives 2000. The floors of 64 stop dark values from blowing up the ratio or dividing
    // by zero.
    int64_t xs[4], gs[4], ps[4];
    bool ok[4];
    int32_t n = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const Gated gp = Pair(pos[i][0], pos[i][1], pos[i][2], pos[i][3], 1);
      xs[i] = gp.value;
      ps[i] = R(pos[i][0], pos[i][1]);
      gs[i] = gp.grad + Abs(gc - ps[i]);
      ok[i] = gp.accepted >= 1 && gs[i] <= t2;
      n += ok[i];
    }
    int64_t xm = 0, pm = 0, g = 0;
    if (n >= 3) {
      int64_t sx = 0, sp = 0, sg = 0;
      for (int32_t i = 0; i < 4; ++i)
        if (ok[i]) {
          sx += xs[i];
          sp += ps[i];
          sg += gs[i];
        }
      xm = sx / n;
      pm = sp / n;
      g = sg / n;
    } else {
      int64_t sw = 0, sx = 0, sp = 0;
      g = gs[0];
      for (int32_t i = 0; i < 4; ++i) {
        sw += Weight(gs[i]);
        sx += Weight(gs[i]) * xs[i];
        sp += Weight(gs[i]) * ps[i];
        g = std::min(g, gs[i]);
      }
      xm = sx / sw;
      pm = sp / sw;
    }
    *gm = g;
    return xm * std::max<int64_t>(gc, 64) / std::max<int64_t>(pm, 64);
  }

  // Steps 1..7 of the robust mean, positions 1..8 as indices 0..7.
  static int64_t Robust(const int64_t a[8], const int64_t b[8], int64_t base, int64_t s, int64_t t1) {
    int64_t d[8];
    for (int32_t i = 0; i < 8; ++i) d[i] = a[i] - b[i];
    int32_t lo = 0, hi = 0;
    // Starting from different indices keeps lo and hi apart even when all eight differences are
    // equal, so the two removals below never hit the same entry.
    if (d[1] <= d[0])
      lo = 1;
    else
      hi = 1;
    for (int32_t i = 2; i < 8; ++i) {
      if (d[i] > d[hi]) hi = i;
      if (d[i] < d[lo]) lo = i;
    }
    int64_t sum = 0;
    for (int32_t i = 0; i < 8; ++i) sum += d[i];
    const int64_t mean8 = sum / 8;
    int64_t te = t1;
    // Strength widens the tolerance, less so as the mean difference grows: s = 100 adds 1605 at
    // mean 0 but 786 at mean 256. From 511 on nothing is added.
    if (s > 0 && 511 - Abs(mean8) > 0) te = t1 + ((s * (511 - Abs(mean8)) / 511) * 4095) / 255;
    if (d[hi] - d[lo] < te) return base + mean8;
    const int64_t level = std::max<int64_t>(base, 64);
    // Rescales each difference to the centre's brightness: 50 measured at b = 200 becomes 100 at
    // level 400. lo and hi still name the extremes found before scaling.
    for (int32_t i = 0; i < 8; ++i) d[i] = d[i] * level / std::max<int64_t>(b[i], 64);
    // Entries 1 to 6 must end up holding the six survivors, so an end value moves into each hole.
    // If the other extreme sits at that end, the opposite end is used: lo = 3 with hi = 0 takes
    // d[7].
    if (lo >= 1 && lo <= 6) d[lo] = hi == 0 ? d[7] : d[0];
    if (hi >= 1 && hi <= 6) d[hi] = lo == 7 ? d[0] : d[7];
    int32_t lo6 = 1, hi6 = 1;
    int64_t sum6 = d[1];
    for (int32_t i = 2; i <= 6; ++i) {
      sum6 += d[i];
      if (d[i] > d[hi6]) hi6 = i;
      if (d[i] < d[lo6]) lo6 = i;
    }
    const int64_t vlo6 = d[lo6], vhi6 = d[hi6];
    if (vhi6 - vlo6 < te) return base + sum6 / 6;
    const int64_t sum4 = sum6 - vlo6 - vhi6;
    // Same move one size down: the survivors gather in 2 to 5, whose sum is already sum4.
    if (lo6 >= 2 && lo6 <= 5) d[lo6] = hi6 == 1 ? d[6] : d[1];
    if (hi6 >= 2 && hi6 <= 5) d[hi6] = lo6 == 6 ? d[1] : d[6];
    int64_t lo4 = d[2], hi4 = d[2];
    for (int32_t i = 3; i <= 5; ++i) {
      lo4 = std::min(lo4, d[i]);
      hi4 = std::max(hi4, d[i]);
    }
    if (hi4 - lo4 < te) return base + sum4 / 4;
    return base + (sum4 - hi4 - lo4) / 2;
  }
  // set[i] = {ay, ax, by, bx}: word ca of (ay, ax) minus word cb of (by, bx).
  int64_t Set(const int8_t (&set)[8][4], int32_t ca, int32_t cb, int64_t base, int64_t s) const {
    int64_t a[8], b[8];
    for (int32_t i = 0; i < 8; ++i) {
      a[i] = Word(At(set[i][0], set[i][1]), ca);
      b[i] = Word(At(set[i][2], set[i][3]), cb);
    }
    return Robust(a, b, base, s, t1);
  }
  int64_t Cd(const int8_t (&hs)[8][4], const int8_t (&vs)[8][4], int32_t ca, int32_t cb, int64_t base, int64_t s,
             int64_t h) const {
    const int64_t eh = Set(hs, ca, cb, base, s);
    // h is the share of the vertical set out of 256, so at 0 that set need not be computed.
    if (h == 0) return eh;
    return (eh * (256 - h) + Set(vs, ca, cb, base, s) * h) / 256;
  }
  template <class F>
  static int64_t Blend(int64_t xsel, int64_t gx, int64_t s, F&& cd) {
    // The sample estimate's share out of 256. With s = 0 and gx = 160 it is 256, and cd is never
    // called; s = 100 and gx = 400 give 96; zero or below leaves cd alone.
    const int64_t a = s < 192 ? (1184 - gx) / 4 - s : 0;
    if (a >= 256) return xsel;
    int64_t v = cd();
    if (a > 0) v = ((256 - a) * v + xsel * a) / 256;
    return v;
  }

  void Run(int32_t phase, _QONEMV1xPIXEL* out) const {
    // The H tables pair pixels on one line, the V tables pixels in one column. kRgH and kRgV serve
    // twice: for green at red and blue sites, and for a missing colour at green sites.
    static constexpr int8_t kRgH[8][4] = {{-2, -1, -2, 0}, {-2, 1, -2, 0}, {0, -1, 0, -2}, {0, -1, 0, 0},
                                          {0, 1, 0, 0},    {0, 1, 0, 2},   {2, -1, 2, 0},  {2, 1, 2, 0}};
    static constexpr int8_t kRgV[8][4] = {{-1, 0, -2, 0}, {-1, -2, 0, -2}, {-1, 0, 0, 0}, {-1, 2, 0, 2},
                                          {1, -2, 0, -2}, {1, 0, 0, 0},    {1, 2, 0, 2},  {1, 0, 2, 0}};
    static constexpr int8_t kRbH[8][4] = {{-1, -1, -1, -2}, {-1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, 1, -1, 2},
                                          {1, -1, 1, -2},   {1, -1, 1, 0},   {1, 1, 1, 0},   {1, 1, 1, 2}};
    static constexpr int8_t kRbV[8][4] = {{-1, -1, -2, -1}, {-1, 1, -2, 1}, {-1, -1, 0, -1}, {-1, 1, 0, 1},
                                          {1, -1, 0, -1},   {1, 1, 0, 1},   {1, -1, 2, -1},  {1, 1, 2, 1}};
    static constexpr int8_t kGcH[8][4] = {{-1, -2, -1, -1}, {-1, 0, -1, -1}, {-1, 0, -1, 1}, {-1, 2, -1, 1},
                                          {1, -2, 1, -1},   {1, 0, 1, -1},   {1, 0, 1, 1},   {1, 2, 1, 1}};
    static constexpr int8_t kGrV[8][4] = {{-2, -1, -1, -1}, {-2, 1, -1, 1}, {0, -1, -1, -1}, {0, 1, -1, 1},
                                          {0, -1, 1, -1},   {0, 1, 1, 1},   {2, -1, 1, -1},  {2, 1, 1, 1}};
    static constexpr int32_t kCross[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    static constexpr int32_t kDiag[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    static constexpr int32_t kCrossPos[4][4] = {{-1, 0, 0, 1}, {0, -1, 1, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}};
    static constexpr int32_t kDiagLine[4][4] = {{-1, -1, 0, 1}, {-1, 1, 0, 1}, {1, 1, 0, 1}, {1, -1, 0, 1}};
    static constexpr int32_t kDiagColumn[4][4] = {{-1, -1, 1, 0}, {-1, 1, 1, 0}, {1, 1, 1, 0}, {1, -1, 1, 0}};

    const In& in = At(0, 0);
    *out = {in.blue, in.green, in.red, in.flat, in.gap, in.hvWeight, in.diagWeight, {0, 0, 0, 0}};
    // A flat pixel keeps the copied input words; no smoothing or interpolation runs.
    if (in.flat != 0) return;
    int32_t hs = 0, ds = 0, hlo = 255, hhi = 0, dlo = 255, dhi = 0;
    for (int32_t dy = -1; dy <= 2; ++dy)
      for (int32_t dx = -1; dx <= 2; ++dx) {
        const In& p = At(dy, dx);
        hs += p.hvWeight;
        ds += p.diagWeight;
        hlo = std::min<int32_t>(hlo, p.hvWeight);
        hhi = std::max<int32_t>(hhi, p.hvWeight);
        dlo = std::min<int32_t>(dlo, p.diagWeight);
        dhi = std::max<int32_t>(dhi, p.diagWeight);
      }
    // Sixteen weights less the smallest and largest leave fourteen.
    int32_t hv = (hs - hlo - hhi) / 14, dg = (ds - dlo - dhi) / 14;
    // Only the weight further from the neutral 128 survives, and a tie keeps hv. So a dominant
    // diagonal makes Cd mix both sets equally.
    if (std::abs(hv - 128) >= std::abs(dg - 128))
      dg = 128;
    else
      hv = 128;
    out->hvWeight = static_cast<uint8_t>(hv);
    out->diagWeight = static_cast<uint8_t>(dg);
    int32_t all = 0, n = 0, hi = 0;
    for (int32_t dy = -2; dy <= 2; ++dy)
      for (int32_t dx = -2; dx <= 2; ++dx) {
        const int32_t g = At(dy, dx).gap;
        all += g;
        if (g > 40) {
          ++n;
          hi += g;
        }
      }
    // Few large gaps give the mean of all 25, nine or more the mean of the large ones, with a ramp
    // between: n = 6, all = 700, hi = 600 gives (84 + 100) / 4 = 46.
    const int32_t st = n <= 5 ? all / 25 : (n <= 8 ? ((9 - n) * all / 25 + (n - 5) * (hi / n)) / 4 : hi / n);
    out->strength = static_cast<uint8_t>(st);
    const int64_t s = st, h = hv;
    if (phase == 0 || phase == 3) {
      const int32_t own = phase == 0 ? 2 : 0, other = 2 - own;
      Gated g;
      // The limit matches the one in Blend; from 192 on the zeros left in g are not mixed in.
      if (s < 192) g = Four(kCross, 3);
      const int64_t base = Word(in, own);
      const int64_t green = Blend(g.value, g.grad, s, [&] { return Cd(kRgH, kRgV, 1, own, base, s, h); });
      int64_t xsel = 0, gx = 0;
      if (s < 192) {
        const Gated d = Four(kDiag, 3);
        xsel = d.value;
        gx = d.grad;
        if (d.accepted < 3) {
          int64_t gm = 0;
          const int64_t r = Ratio(kCrossPos, g.value, &gm);
          // Strength tips the choice towards the ratio. g.grad is added because the ratio rests on
          // an estimated green; at green sites the centre is a real sample and nothing is added.
          if (gx + 4 * s > gm + g.grad) {
            xsel = r;
            gx = gm + g.grad;
          }
        }
      }
      // green goes in unclamped as the base; clamping happens only on output.
      const int64_t v = Blend(xsel, gx, s, [&] { return Cd(kRbH, kRbV, other, 1, green, s, h); });
      out->green = Clamp16(green);
      (other == 0 ? out->blue : out->red) = Clamp16(v);
    } else if (phase == 1 || phase == 2) {
      // column is the colour above and below this green site, row the one to its left and right.
      const int32_t column = phase == 1 ? 0 : 2, row = 2 - column;
      const int64_t sample = R(0, 0), base = in.green;
      auto colour = [&](int32_t c, int32_t ay, int32_t ax, const int32_t(&pos)[4][4], const int8_t(&hs8)[8][4],
                        const int8_t(&vs8)[8][4]) {
        int64_t xsel = 0, gx = 0;
        if (s < 192) {
          const Gated g = Pair(0, 0, ay, ax, 2);
          xsel = g.value;
          gx = g.grad;
          if (g.accepted < 2) {
            int64_t gm = 0;
            const int64_t r = Ratio(pos, sample, &gm);
            if (gx + 4 * s > gm) {
              xsel = r;
              gx = gm;
            }
          }
        }
        return Blend(xsel, gx, s, [&] { return Cd(hs8, vs8, c, 1, base, s, h); });
      };
      const int64_t vc = colour(column, 1, 0, kDiagLine, kGcH, kRgV);
      const int64_t vr = colour(row, 0, 1, kDiagColumn, kRgH, kGrV);
      (column == 0 ? out->blue : out->red) = Clamp16(vc);
      (row == 0 ? out->blue : out->red) = Clamp16(vr);
    }
  }
};

// Output pixel x of a line from the input table (entries -3..3).
inline void DevelopPixel(const In* const* table, int32_t x, int32_t phase, int32_t t1, int32_t t2,
                         _QONEMV1xPIXEL* out) {
  // Filled in declaration order, so reordering Kernel's integer fields would silently swap x and
  // the thresholds.
  Kernel{table, x, t1, t2}.Run(phase, out);
}

}  // namespace mv16scalar
