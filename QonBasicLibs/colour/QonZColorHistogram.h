// Colour statistics gathered over the pixels of an image or region: per-channel
// sums, square sums and counts, and a histogram whose bins carry the colour sums
// of the pixels that fell into them. The exposure and develop analysis fill such
// records and read deviations, percentile positions and trimmed means from them.
//
// Every total is 64-bit: a 50-megapixel frame overflows 32-bit sums long before
// it is scanned. Channels are 0 blue, 1 green, 2 red.
#pragma once

#include <cstdint>
#include <memory>

struct QonZColorHistogramBin {
  int64_t sum[3] = {0, 0, 0};  // blue, green, red sums of the pixels in the bin
  int64_t count = 0;
};

class QonZColorHistogram {
public:
  QonZColorHistogram() = default;
  QonZColorHistogram(QonZColorHistogram&&) = default;
  QonZColorHistogram& operator=(QonZColorHistogram&&) = default;
  QonZColorHistogram(const QonZColorHistogram&) = delete;
  QonZColorHistogram& operator=(const QonZColorHistogram&) = delete;

  // Replaces the bins by binCount + 2 zeroed bins: bin v + 1 holds value index v,
  // bins 0 and binCount + 1 are the outer bins. 0, or -10003 when memory runs out
  // (the record is then without bins), -10002 for a negative count.
  int16_t AllocateBins(int32_t binCount, uint32_t param0 = 0, uint32_t param1 = 0);

  // Standard deviation of each channel from its sums; 0.0 for fewer than two
  // values or a non-positive variance. Always returns 0.
  int16_t GetStdDev(double* out0, double* out1, double* out2) const;
  // The value index at which the cumulative count reaches p percent of the
  // values; -1 without bins, for p outside 0..100 or unequal / empty counts.
  int32_t GetPercentileBin(int32_t percent) const;
  // Mean colour of the bins between the p1 and p2 percentiles: the bin where the
  // running count first reaches p1 is taken whole; the bin where it passes p2 is
  // left out unless it is the only one. 0, or -1 (outputs untouched).
  int16_t GetTrimmedMean(int32_t out[3], uint32_t lowerPercent, uint32_t upperPercent) const;
  // Mean colours of the brightest `percent` of the values (bins n-1 down to 1;
  // the top bin n is not visited) and of the same count of values below them,
  // the bin where the first walk stopped counting in both. Either output may be
  // null. 0, or -1 (outputs untouched).
  int16_t GetTopMeans(double percent, int32_t top[3], int32_t below[3]) const;
  // Adds the other record's totals and bins into this one; copies the other's
  // bins when this record has none.
  void Add(const QonZColorHistogram& other);

  bool HasBins() const { return bins_ != nullptr; }
  int32_t GetBinCount() const { return binCount_; }
  // Bin i for i in 0 .. binCount + 1; the record must have bins.
  QonZColorHistogramBin& Bin(int32_t i) { return bins_[i]; }
  const QonZColorHistogramBin& Bin(int32_t i) const { return bins_[i]; }

  int64_t sums[4] = {0, 0, 0, 0};        // channel sums; the fourth only merged
  int64_t squareSums[4] = {0, 0, 0, 0};  // sums of squared values in units of 256
  int64_t counts[4] = {0, 0, 0, 0};      // values summed per channel
  uint32_t binParams[2] = {0, 0};        // set by the filler, copied by Add

private:
  // N when bins exist and the three channel counts agree, else 0 or below.
  int64_t CommonCount() const;

  std::unique_ptr<QonZColorHistogramBin[]> bins_;
  int32_t binCount_ = 0;
};

// out[i] = sums[i] / count, truncated toward zero; count must not be 0.
int32_t* DivideIntVector3(int32_t out[3], const int64_t sums[3], int64_t count);
