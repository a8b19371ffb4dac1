// Read operations and merge of the colour statistics record.
#include "QonBasicLibs/colour/QonZColorHistogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// One bin's sums and count taken into a running accumulation.
struct Accumulation {
  int64_t sum[3] = {0, 0, 0};
  int64_t count = 0;
  void Take(const QonZColorHistogramBin& b) {
    for (int c = 0; c < 3; ++c) sum[c] += b.sum[c];
    count += b.count;
  }
};

// Walks bins from `first` in steps of `step` while the index stays in
// [lowest, highest], skipping empty bins. Each bin is accumulated while the
// running count stays at or below `limit`; the bin that passes it is taken only
// when nothing has been taken yet, and ends the walk. `startCount` is the
// running count before the first bin; a bin is taken only once the running
// count has reached `from`. Returns the index where the walk stopped, or -1.
int32_t WalkBins(const QonZColorHistogramBin* bins, int32_t first, int32_t step, int32_t lowest,
                 int32_t highest, int64_t startCount, int64_t from, int64_t limit, Accumulation* acc) {
  int64_t cum = startCount;
  for (int32_t k = first; k >= lowest && k <= highest; k += step) {
    const QonZColorHistogramBin& b = bins[k];
    if (b.count <= 0) continue;
    cum += b.count;
    if (cum < from) continue;
    if (cum > limit) {
      if (acc->count == 0) acc->Take(b);
      return k;
    }
    acc->Take(b);
  }
  return -1;
}

// n * percent / 100 without overflow, truncated toward zero.
int64_t PercentOf(int64_t n, uint64_t percent) {
  __int128 v = static_cast<__int128>(n) * percent / 100;
  return v > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                  : static_cast<int64_t>(v);
}

}  // namespace

int32_t* DivideIntVector3(int32_t out[3], const int64_t sums[3], int64_t count) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(sums[c] / count);
  return out;
}

int16_t QonZColorHistogram::AllocateBins(int32_t binCount, uint32_t param0, uint32_t param1) {
  bins_.reset();
  binCount_ = 0;
  if (binCount < 0) return -10002;
  QonZColorHistogramBin* b = new (std::nothrow) QonZColorHistogramBin[static_cast<size_t>(binCount) + 2];
  if (!b) return -10003;
  bins_.reset(b);
  binCount_ = binCount;
  binParams[0] = param0;
  binParams[1] = param1;
  return 0;
}

int64_t QonZColorHistogram::CommonCount() const {
  if (!bins_ || counts[0] != counts[1] || counts[0] != counts[2]) return 0;
  return counts[0];
}

int16_t QonZColorHistogram::GetStdDev(double* out0, double* out1, double* out2) const {
  double* outs[3] = {out0, out1, out2};
  for (int c = 0; c < 3; ++c) {
    const int64_t n = counts[c];
    double dev = 0.0;
    if (n >= 2) {
      // 256 n (Q + n/2) - S^2 is an integer; form it exactly before dividing.
      const __int128 s = sums[c];
      const __int128 num = static_cast<__int128>(256) * n * squareSums[c] +
                           static_cast<__int128>(128) * n * n - s * s;
      const double var = static_cast<double>(num) / static_cast<double>(n) / static_cast<double>(n - 1);
      if (var > 0) dev = std::sqrt(var);
    }
    if (outs[c]) *outs[c] = dev;
  }
  return 0;
}

int32_t QonZColorHistogram::GetPercentileBin(int32_t percent) const {
  const int64_t total = CommonCount();
  if (percent < 0 || percent > 100 || total < 1) return -1;
  const int64_t target = total * percent / 100;
  const int32_t n = binCount_;
  int64_t cum = bins_[0].count;
  int32_t k = 1;
  for (; k <= n; ++k) {
    cum += bins_[k].count;
    if (target <= cum) break;
  }
  // A target reached within bin 0 stops at the first value bin, index 0.
  return std::min(k - 1, n - 1);
}

int16_t QonZColorHistogram::GetTrimmedMean(int32_t out[3], uint32_t lowerPercent, uint32_t upperPercent) const {
  const int64_t total = CommonCount();
  if (total < 1) return -1;
  const int64_t lo = PercentOf(total, lowerPercent);
  const int64_t hi = PercentOf(total, upperPercent);
  if (lo >= hi || binCount_ < 1) return -1;
  Accumulation acc;
  WalkBins(bins_.get(), 1, 1, 1, binCount_, bins_[0].count, lo, hi, &acc);
  if (acc.count <= 0) return -1;
  DivideIntVector3(out, acc.sum, acc.count);
  return 0;
}

int16_t QonZColorHistogram::GetTopMeans(double percent, int32_t top[3], int32_t below[3]) const {
  const int64_t total = CommonCount();
  if (total <= 0) return -1;
  const double t = std::ceil(static_cast<double>(total) * percent * 0.01 - 1e-10);
  int64_t target = 1;  // also for NaN and anything below one
  if (t >= 9.2e18)
    target = std::numeric_limits<int64_t>::max();
  else if (t > 1)
    target = static_cast<int64_t>(t);
  const int64_t noFloor = std::numeric_limits<int64_t>::min();
  Accumulation first, second;
  const int32_t stop = WalkBins(bins_.get(), binCount_ - 1, -1, 1, binCount_, 0, noFloor, target, &first);
  if (stop >= 1) WalkBins(bins_.get(), stop, -1, 1, binCount_, 0, noFloor, target, &second);
  if (first.count <= 0 || second.count <= 0) return -1;
  if (top) DivideIntVector3(top, first.sum, first.count);
  if (below) DivideIntVector3(below, second.sum, second.count);
  return 0;
}

void QonZColorHistogram::Add(const QonZColorHistogram& other) {
  for (int c = 0; c < 4; ++c) {
    sums[c] += other.sums[c];
    squareSums[c] += other.squareSums[c];
    counts[c] += other.counts[c];
  }
  if (!other.bins_) return;
  if (bins_) {
    // Records of different binnings are not meant to be merged; add only the
    // bins both have so neither array is overrun.
    const int32_t common = std::min(binCount_, other.binCount_) + 2;
    for (int32_t i = 0; i < common; ++i) {
      for (int c = 0; c < 3; ++c) bins_[i].sum[c] += other.bins_[i].sum[c];
      bins_[i].count += other.bins_[i].count;
    }
    return;
  }
  if (AllocateBins(other.binCount_, other.binParams[0], other.binParams[1]) != 0) return;
  std::copy(other.bins_.get(), other.bins_.get() + binCount_ + 2, bins_.get());
}
