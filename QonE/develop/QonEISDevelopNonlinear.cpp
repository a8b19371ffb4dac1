// Nonlinear tone stage: curves, tables, the per-format line walk and the
// highlight repair.
#include "QonE/develop/QonEISDevelopNonlinear.h"

#include <algorithm>
#include <cmath>

#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/develop/QonEDevelopPixels.h"

namespace {

// A curve value times the level, as a table entry.
uint16_t ToEntry(double v) {
  // The finite test comes first, so infinity gives 0 and not 65535; both tests keep the cast below
  // within its defined range.
  if (!std::isfinite(v) || v < 0) return 0;
  if (v >= 65535) return 65535;
  return static_cast<uint16_t>(v);
}

}  // namespace

int16_t QonEISDevelopNonlinear::SetSource(QonEImageServer* source) {
  // A refused format returns before the base is called, so the current source stays set; null is
  // passed on.
  if (source != nullptr && !Accepts(source->GetPixelFormat())) return kFail;
  return QonEImageServerFilter::SetSource(source);
}

int16_t QonEISDevelopNonlinear::GetMaxPixel(uint16_t out[4]) {
  const int16_t st = QonEImageServerFilter::GetMaxPixel(out);
  // Same arithmetic as the last entry of each table, so this level agrees with what ReadLine can
  // clamp to. out[3] stays as the source gave it.
  for (int32_t c = 0; c < 3; ++c)
    if (curves_[c].GetCount() >= 2) out[c] = ToEntry(curves_[c].EvaluateLinear(1.0, false) * out[c]);
  if (repair_) {
    const uint16_t m = std::min({out[0], out[1], out[2]});
    out[0] = out[1] = out[2] = m;
  }
  return st;
}

int16_t QonEISDevelopNonlinear::SetParam(double blackRed, double blackGreen, double blackBlue, double gainRed,
                                         double gainBlue, double gain, uint8_t normalise,
                                         const QonZSplineCurve* linearisation) {
  double k = gain;
  if (normalise) {
    const double m = std::max({blackRed, blackGreen, blackBlue});
    // A black level at or above white leaves nothing to scale.
    if (!(m < 1.0)) return -1;
    // With a largest black level of 0.2, k grows by 1 / 0.8 = 1.25, so that channel still reaches
    // its full gain at x = 1.
    k = k / (1.0 - m);
  }
  QonZSplineCurve made[3];
  // The arguments come red first; these arrays follow the blue, green, red order of curves_.
  const double black[3] = {blackBlue, blackGreen, blackRed};
  const double top[3] = {gainBlue * k, k, gainRed * k};
  for (int32_t c = 0; c < 3; ++c) {
    // The last point lies one whole unit past black, so the slope equals top: black 0.1 and top 2
    // map x = 0.6 to 1.0.
    const QonZVector2 p[3] = {{0, 0}, {black[c], 0}, {black[c] + 1, top[c]}};
    made[c].SetPoints(p, 3, true);
  }
  if (linearisation != nullptr) {
    bool any = false;
    for (int32_t c = 0; c < 3; ++c) any = any || linearisation[c].GetCount() >= 2;
    if (any)
      for (int32_t c = 0; c < 3; ++c)
        if (linearisation[c].GetCount() >= 2) made[c] = made[c].Compose(linearisation[c]);
  }
  return SetCurves(&made[0], &made[1], &made[2]);
}

// GetMaxPixel sees new curves at once, but ReadLine works from tables and sees them only after the
// next BeginRect.
int16_t QonEISDevelopNonlinear::SetCurves(const QonZSplineCurve* blue, const QonZSplineCurve* green,
                                          const QonZSplineCurve* red) {
  const QonZSplineCurve* given[3] = {blue, green, red};
  for (int32_t c = 0; c < 3; ++c) {
    if (given[c] == nullptr || given[c]->GetCount() == 0)
      curves_[c].FreePoints();
    else
      curves_[c].SetPoints(given[c]->GetPoints(), given[c]->GetCount(), false);
  }
  return 0;
}

// ReadLine takes these settings afresh for each pixel it repairs, so a change needs no new tables.
int16_t QonEISDevelopNonlinear::SetHighlight(int32_t a, int32_t b, int32_t c) {
  if (a < 0 || b < 0) {
    repair_ = 0;
    c_ = 0;
    return 0;
  }
  if (a > 256 || b > 256) return -1;
  a_ = a;
  b_ = b;
  c_ = c;
  repair_ = 1;
  return 0;
}

int16_t QonEISDevelopNonlinear::BuildTable(int32_t channel, int32_t level) {
  // A level of 0 has the one entry 0.
  if (tables_[channel].Alloc(level + 1, true) == nullptr) return -1;
  uint16_t* t = tables_[channel].GetData();
  // Handled apart because i / n would be 0 / 0.
  if (level == 0) {
    t[0] = 0;
    return 0;
  }
  const QonZSplineCurve& curve = curves_[channel];
  const double n = level;
  // Level 4 with black 0.25 and slope 2 gives 0, 0, 2, 4, 6: entries may exceed the level.
  for (int32_t i = 0; i <= level; ++i) t[i] = ToEntry(curve.EvaluateLinear(i / n, false) * n);
  return 0;
}

int16_t QonEISDevelopNonlinear::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (source_ == nullptr || !Accepts(source_->GetPixelFormat())) return kFail;
  ResolveRect(&rect_, rect, false);
  int16_t st = QonEImageServerFilter::BeginRect(&rect_, progress);
  if (st != 0) return st;
  format_ = source_->GetPixelFormat();
  code_ = source_->GetBayerPattern();
  uint16_t level[4] = {0, 0, 0, 0};
  // Asks the source, not this stage's own GetMaxPixel, whose level already has the curves applied.
  source_->GetMaxPixel(level);
  for (int32_t c = 0; c < 3; ++c)
    if (BuildTable(c, level[c]) != 0) {
      // A failed build drops all three tables and closes the rectangle that the base has already
      // opened.
      for (auto& t : tables_) t.Alloc(0, true);
      QonEImageServerFilter::EndRect();
      return -1;
    }
  // Counts in image rows, not from the top of the rectangle, because the mosaic phase depends on
  // it.
  line_ = rect_.top;
  return 0;
}

void QonEISDevelopNonlinear::RepairPixel(uint16_t* w16, int32_t L, int32_t a, int32_t b, int32_t c) {
  int32_t w[3] = {w16[0], w16[1], w16[2]};
  const bool above[3] = {w[0] > L, w[1] > L, w[2] > L};
  if (!above[0] && !above[1] && !above[2]) return;
  const bool all = above[0] && above[1] && above[2];
  if (c < 1 && all) {
    w16[0] = w16[1] = w16[2] = static_cast<uint16_t>(L);
    return;
  }
  // Products in 64 bits: (excess x share) and the redistribution's
  // (difference x sum) pass 32 bits at 16-bit levels.
  int64_t sum = 0;
  // The sum uses the excess before b reduces it. With L = 1000, a = 128 and b = 64, a word of 1400
  // counts as 1200 and is kept as 1100.
  for (int32_t k = 0; k < 3; ++k) {
    if (above[k]) {
      const int64_t excess = int64_t{w[k]} - L;
      sum += a > 0 ? L + excess * a / 256 : L;
      if (b != 256) w[k] = static_cast<int32_t>(L + excess * b / 256);
    } else {
      sum += w[k];
    }
  }
  const int64_t S = sum - 2 * int64_t{L};
  if (c >= 1 && (all || sum / 3 >= L)) {
    // A mean of 1600 over L = 1000 with c = 8 gives 1300; c = 16 gives the mean itself. The mean
    // is never below L here.
    const int64_t v = std::min<int64_t>(65535, L + (sum / 3 - L) * c / 16);
    w16[0] = w16[1] = w16[2] = static_cast<uint16_t>(v);
    return;
  }
  int32_t m, i, j;
  // Picks the largest channel m; ties go to word 2 first, then to word 1.
  if (w[2] >= w[1] && w[2] >= w[0]) {
    m = 2, i = 0, j = 1;
  } else if (w[0] > w[1]) {
    m = 0, i = 1, j = 2;
  } else {
    m = 1, i = 0, j = 2;
  }
  const int64_t M = w[m], wi = w[i], wj = w[j];
  const int64_t D = 2 * M - wi - wj;
  if (D == 0) return;  // only when w2 is the largest: nothing changes
  // The largest channel drops to L and the other two become weighted means of S and L, which keeps
  // the pixel sum apart from truncation. For L = 1000, words 1400, 800, 600, a = 128 and b = 256:
  // sum 2600, S = 600, D = 1400, result 1000, 828, 771.
  uint16_t ni = static_cast<uint16_t>(((M - wi) * S + (M - wj) * L) / D);
  uint16_t nj = static_cast<uint16_t>(((M - wj) * S + (M - wi) * L) / D);
  uint16_t nm = static_cast<uint16_t>(L);
  // Without boost no channel may end above L, which the means would do when S exceeds L.
  if (c < 1) {
    const uint16_t l16 = static_cast<uint16_t>(L);
    ni = std::min(ni, l16);
    nj = std::min(nj, l16);
    nm = std::min(nm, l16);
  }
  w16[i] = ni;
  w16[j] = nj;
  w16[m] = nm;
}

int16_t QonEISDevelopNonlinear::ReadLine(void* line) {
  int16_t st = QonEImageServerFilter::ReadLine(line);
  if (st != 0) return st;
  // A skipped line still counts, or the mosaic phase of later lines would be wrong.
  if (line == nullptr) {
    ++line_;
    return 0;
  }
  const uint16_t* tb = tables_[kBlue].GetData();
  const uint16_t* tg = tables_[kGreen].GetData();
  const uint16_t* tr = tables_[kRed].GetData();
  if (!tb || !tg || !tr) return -1;
  // The last index equals the level, so samples above it take the last entry.
  const uint32_t nb = static_cast<uint32_t>(tables_[kBlue].GetCount() - 1);
  const uint32_t ng = static_cast<uint32_t>(tables_[kGreen].GetCount() - 1);
  const uint32_t nr = static_cast<uint32_t>(tables_[kRed].GetCount() - 1);
  const int32_t width = rect_.Width();
  auto* w = static_cast<uint16_t*>(line);
  if (format_ == 17) {
    const int32_t phase = QonEDevelopPhase(code_, rect_.left, line_);
    if (phase >= 0 && phase <= 3) {
      // Tables of the even and the odd pixels of this line.
      static constexpr int32_t kChannelOfPhase[4] = {kRed, kGreen, kGreen, kBlue};
      // Horizontal neighbours differ in the lowest phase bit: phase 2 has green at even x and blue
      // at odd x.
      const int32_t ce = kChannelOfPhase[phase], co = kChannelOfPhase[phase ^ 1];
      const uint16_t* te = tables_[ce].GetData();
      const uint16_t* to = tables_[co].GetData();
      const uint32_t ne = static_cast<uint32_t>(tables_[ce].GetCount() - 1);
      const uint32_t no = static_cast<uint32_t>(tables_[co].GetCount() - 1);
      int32_t x = 0;
      for (; x + 1 < width; x += 2) {
        w[x] = te[std::min<uint32_t>(w[x], ne)];
        w[x + 1] = to[std::min<uint32_t>(w[x + 1], no)];
      }
      // An odd width ends on an even position.
      if (x < width) w[x] = te[std::min<uint32_t>(w[x], ne)];
    }
  } else if (format_ == 48 || format_ == 4010) {
    // Strides are in 16-bit words; only the first three words of a pixel are changed.
    const int32_t stride = format_ == 48 ? 3 : 7;
    const int32_t L = std::min({tb[nb], tg[ng], tr[nr]});
    for (int32_t x = 0; x < width; ++x, w += stride) {
      w[0] = tb[std::min<uint32_t>(w[0], nb)];
      w[1] = tg[std::min<uint32_t>(w[1], ng)];
      w[2] = tr[std::min<uint32_t>(w[2], nr)];
      // The repair leaves a pixel with no channel above L as it is: most
      // pixels skip the call.
      if (repair_ && (w[0] > L || w[1] > L || w[2] > L)) RepairPixel(w, L, a_, b_, c_);
    }
  } else {
    return -1;
  }
  ++line_;
  return 0;
}

int16_t QonEISDevelopNonlinear::EndRect() {
  // The tables are kept until the next BeginRect rebuilds them.
  const int16_t st = QonEImageServerFilter::EndRect();
  line_ = 0;
  return st;
}
