// Automatic exposure from the zones of an analysis scan.
#include "QonE/engine/QonEAutoExposureCalc0.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonE/engine/QonEISScanAuto.h"

namespace {

// Turns the zone statistics of a scan into one exposure correction in EV. CalcAE reduces each zone
// with a valid mean to a matrixed colour and a texture weight, spreads these over two histograms
// per channel, and reads an average from one and a highlight level from the other. The gains and
// matrix stored by SetParam stay in the object and shape the colours of later CalcAE calls. Levels
// are measured against R, the smallest white-minus-black range of the three channels.
QonYPerformanceProfiler& CalcSection() {
  static QonYPerformanceProfiler section("QonEAutoExposureCalc0::CalcAE() : かかる時間");
  return section;
}

// Casting a double outside the 32-bit range, or a NaN, to an integer is undefined, and a matrix
// can produce such values; they become the nearest limit, or 0 for NaN.
int32_t TruncSaturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

int16_t QonEAutoExposureCalc0::SetParam(double f2, double f0, const QonZMatrix3* m) {
  channel2Factor = f2;
  channel0Factor = f0;
  matrix = m ? *m : QonZMatrix3::Identity;
  return 0;
}

int16_t QonEAutoExposureCalc0::CalcAE(double* correction, const QonEISScanAutoResult& result,
                                      QonEAutoExposureDetail* detail, double lower, double upper) {
  const QonEProfilerScope timing(CalcSection());

  if (result.pixelFormat == kFormatRaw16 || !result.HasZones()) return kFail;
  const QonZRect range = result.GetZoneRange();
  if (range.IsEmpty() || range.left < 0 || range.top < 0 || range.right > kQonEScanZones ||
      range.bottom > kQonEScanZones)
    return kFail;
  const QonZColor4I white = result.GetWhite(), black = result.GetBlack();
  const double K1 = targetLevel, K2 = highlightLevel;
  double R = std::numeric_limits<double>::max();
  for (int c = 0; c < 3; ++c) R = std::min(R, static_cast<double>(int64_t{white[c]} - black[c]));
  // White at or below black leaves no range to measure against.
  if (!(R > 0) || !(K1 > 0) || !(K1 < 1) || halfBinCount < 1) return kFail;
  const double T = K1 * K1 * R;
  const double floorLevel = K1 / 32;
  // Stops above or below the target: with K1 = 0.13, a level of 0.26 gives +1. The floor of K1 /
  // 32 is exactly 5 stops down, so the curve meets -5 without a jump and the logarithm never sees
  // zero or a negative value.
  auto ev = [&](double v) { return v >= floorLevel ? std::log2(v / K1) : -5.0; };

  // Zone records: the matrixed balanced colour and the texture weight.
  struct Record {
    int32_t o[3];
    int64_t w;
  };
  const size_t capacity = static_cast<size_t>(range.Width()) * range.Height();
  std::unique_ptr<Record[]> records(new (std::nothrow) Record[capacity]);
  if (!records) return kFail;
  size_t count = 0;
  int64_t W = 0;
  for (int32_t r = range.top; r < range.bottom; ++r) {
    for (int32_t c = range.left; c < range.right; ++c) {
      const QonEISScanAutoZone& z = result.Zone(c, r);
      if (!z.meanValid) continue;
      double d[3], x[3], o[3];
      for (int k = 0; k < 3; ++k) d[k] = static_cast<double>(int64_t{z.mean[k]} - black[k]);
      // Clipping at R after the gain puts the three channels on a common ceiling, so a strong gain
      // cannot lift one channel past the usable range before the matrix mixes them.
      x[0] = std::min(d[0] * channel0Factor, R);
      x[1] = std::min(d[1], R);
      x[2] = std::min(d[2] * channel2Factor, R);
      matrix.MultiplyVector(o, x);
      Record& rec = records[count++];
      double weight = 0;
      for (int k = 0; k < 3; ++k) {
        rec.o[k] = TruncSaturate(o[k]);
        // Texture is the deviation relative to the level. T (0.0169 R at the default target)
        // bounds the divisor so that dark zones do not explode, and textureFloor leaves perfectly
        // flat zones a small vote.
        weight += (z.stdDev[k] / std::max(d[k], T) + textureFloor) * static_cast<double>(z.count[k]);
      }
      const double wf = std::floor(weight + 0.5);
      rec.w = wf >= 9.2e18 ? std::numeric_limits<int64_t>::max() : wf <= 0 || std::isnan(wf) ? 0 : int64_t(wf);
      W = std::max(W, rec.w);
    }
  }

  // Distributions A (texture-weighted) and B (chroma-weighted) per channel.
  const int32_t bins = 2 * halfBinCount;
  QonZZoneStat A[3], B[3];
  for (int c = 0; c < 3; ++c)
    if (A[c].AllocateBins(bins, 0, static_cast<uint32_t>(bins)) != 0 ||
        B[c].AllocateBins(bins, 0, static_cast<uint32_t>(bins)) != 0)
      return kFail;
  const double span = std::log2(1 / K1);
  const double s = halfBinCount / (2 * span);
  // Bin 0 takes what falls below the scale and bin bins + 1 what lies above; the inner bins are 1
  // to bins. With the defaults, span is about 2.94 and s about 10.87: a value at the target gives
  // p = 32 and bin 32, one at R gives p = 64 and bin 64. Rounding yields bins + 1 inner positions
  // (0 to bins), which the last line squeezes into bins.
  auto binOf = [&](int32_t value) -> int32_t {
    const double p = (ev(value / R) + span) * s;
    const double b = std::floor(p + 0.5);
    if (b < 0) return 0;
    if (b > bins) return bins + 1;
    return 1 + static_cast<int32_t>(static_cast<int64_t>(b) * bins / (bins + 1));
  };
  // One channel picks the bin, but the colour sums of all three go into it. Squares are divided by
  // 256 before weighting to leave headroom in 64 bits.
  auto put = [](QonZZoneStat& dist, int32_t bin, const int32_t o[3], int64_t weight) {
    QonZColorHistogramBin& b = dist.Bin(bin);
    for (int j = 0; j < 3; ++j) {
      b.sum[j] += o[j] * weight;
      dist.sums[j] += o[j] * weight;
      dist.squareSums[j] += (int64_t{o[j]} * o[j] / 256) * weight;
      dist.counts[j] += weight;
    }
    b.count += weight;
  };
  for (size_t i = 0; i < count; ++i) {
    const Record& rec = records[i];
    // Every zone weighing 0 leaves nothing to normalise by: full weight.
    const int64_t q = W > 0 ? static_cast<int64_t>(static_cast<__int128>(rec.w) * 256 / W) : 256;
    int32_t bin[3];
    for (int c = 0; c < 3; ++c) {
      bin[c] = binOf(rec.o[c]);
      put(A[c], bin[c], rec.o, q);
    }
    const int32_t lo = std::min({rec.o[0], rec.o[1], rec.o[2]});
    const int32_t hi = std::max({rec.o[0], rec.o[1], rec.o[2]});
    const double kf = std::floor((double(hi) - lo) / R * 256 + 0.5);
    // Capped so that the sums of a whole grid stay inside 64 bits whatever
    // the matrix makes of the colours.
    const int64_t k = !(kf > 0) ? 0 : kf > 65536 ? 65536 : int64_t(kf);
    // The lowest channel of a zone weighs 1 and the others weigh by the colour spread: a spread of
    // R / 2 gives 128. In a grey zone all channels equal the lowest, so each still counts 1.
    for (int c = 0; c < 3; ++c) put(B[c], bin[c], rec.o, rec.o[c] == lo ? 1 : k);
  }

  double average[3] = {0, 0, 0}, highlight[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const int32_t lo = A[c].GetPercentileBin(lowPercentile);
    const int32_t hi = A[c].GetPercentileBin(highPercentile);
    if (lo >= 0 && hi >= 0) {
      double num = 0, den = 0;
      auto take = [&](int32_t index) {
        const QonZColorHistogramBin& b = A[c].Bin(index);
        if (b.count <= 0) return;
        const double m = static_cast<double>(b.sum[c] / b.count);
        // The square root damps crowded bins: a count 100 times larger pulls the average only 10
        // times harder.
        const double root = std::sqrt(static_cast<double>(b.count));
        num += ev(m / R) * root;
        den += root;
      };
      // Percentile bins are numbered from 0 without the underflow bin, hence j + 1 below. The
      // underflow bin joins only when the range starts at the very bottom.
      if (lo == 0) take(0);
      for (int32_t j = lo; j <= hi; ++j) take(j + 1);
      average[c] = den > 0 ? num / den : 0.0;
    }
    const int32_t j = B[c].GetPercentileBin(highlightPercentile);
    // Without a usable percentile bin the highlight stays at 0 EV, as if it sat at the target.
    if (j >= 0 && j < bins) {
      const QonZColorHistogramBin& b = B[c].Bin(j + 1);
      if (b.count > 0) highlight[c] = ev(static_cast<double>(b.sum[c]) / static_cast<double>(b.count) / R);
    }
  }

  double candidates[6];
  const double highlightAim = std::log2(K2 / K1);
  for (int c = 0; c < 3; ++c) {
    candidates[c] = -average[c];
    candidates[3 + c] = highlightAim - highlight[c];
  }
  // Averaging the second and third smallest leans towards the darker corrections while ignoring a
  // single extreme one: -0.4, 0.2, 0.6, 1.0, 1.2, 1.5 gives 0.4.
  std::sort(candidates, candidates + 6);
  const double value = (candidates[1] + candidates[2]) / 2;
  // std::clamp requires its lower bound not to exceed the upper; when the limits are swapped, the
  // result is upper.
  if (correction) *correction = std::clamp(value, std::min(lower, upper), upper);
  if (detail) {
    for (int c = 0; c < 3; ++c) {
      detail->averageEV[c] = average[c];
      detail->highlightEV[c] = highlight[c];
    }
    detail->correction = value;
    detail->valid = 1;
  }
  return 0;
}
