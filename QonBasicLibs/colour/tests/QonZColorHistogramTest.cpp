// Tests of QonZColorHistogram: colour statistics gathered over the pixels of
// an image or region.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QonBasicLibs/colour/QonZColorHistogram.h"

namespace {

// Fills bins 1..n from per-value counts; every pixel of value v carries the
// colour (10v, 20v, 30v). outerLow/outerHigh go to bins 0 and n + 1 (value 0).
QonZColorHistogram MakeHistogram(const std::vector<int64_t>& perValue, int64_t outerLow = 0,
                                 int64_t outerHigh = 0) {
  QonZColorHistogram h;
  const int32_t n = static_cast<int32_t>(perValue.size());
  EXPECT_EQ(h.AllocateBins(n), 0);
  h.Bin(0).count = outerLow;
  h.Bin(n + 1).count = outerHigh;
  int64_t total = outerLow + outerHigh;
  for (int32_t v = 0; v < n; ++v) {
    QonZColorHistogramBin& b = h.Bin(v + 1);
    b.count = perValue[v];
    for (int c = 0; c < 3; ++c) b.sum[c] = 10 * (c + 1) * v * perValue[v];
    total += perValue[v];
  }
  for (int c = 0; c < 3; ++c) h.counts[c] = total;
  return h;
}

// Values 0..4 with counts 2, 0, 3, 5, 0: N = 10.
const std::vector<int64_t> kSmall = {2, 0, 3, 5, 0};

}  // namespace

TEST(ColorHistogram, StdDevSpotValues) {
  QonZColorHistogram h;
  h.counts[0] = 4, h.sums[0] = 40, h.squareSums[0] = 1;     // var 122.666...
  h.counts[1] = 2, h.sums[1] = 100, h.squareSums[1] = 0;    // negative var
  h.counts[2] = 1, h.sums[2] = 7, h.squareSums[2] = 100;    // single value
  double d[3] = {-1, -1, -1};
  EXPECT_EQ(h.GetStdDev(&d[0], &d[1], &d[2]), 0);
  EXPECT_NEAR(d[0], 11.075498483890765, 1e-12);
  EXPECT_EQ(d[1], 0.0);
  EXPECT_EQ(d[2], 0.0);
}

TEST(ColorHistogram, PercentileBin) {
  const QonZColorHistogram h = MakeHistogram(kSmall);
  const struct { int32_t p, want; } cases[] = {
      {0, 0}, {20, 0}, {29, 0}, {30, 2}, {59, 2}, {60, 3}, {100, 3}, {101, -1}, {-1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(h.GetPercentileBin(c.p), c.want) << c.p;

  // Values beyond the top value bin are never reached: the last index answers.
  EXPECT_EQ(MakeHistogram(kSmall, 0, 4).GetPercentileBin(100), 4);
  // A target reached inside the lower outer bin reports value index 0.
  EXPECT_EQ(MakeHistogram(kSmall, 8).GetPercentileBin(40), 0);

  QonZColorHistogram noBins;
  noBins.counts[0] = noBins.counts[1] = noBins.counts[2] = 5;
  EXPECT_EQ(noBins.GetPercentileBin(50), -1);
  QonZColorHistogram uneven = MakeHistogram(kSmall);
  uneven.counts[2] = 9;
  EXPECT_EQ(uneven.GetPercentileBin(50), -1);
}

TEST(ColorHistogram, TrimmedMean) {
  const QonZColorHistogram h = MakeHistogram(kSmall);
  const struct { uint32_t lo, hi; int16_t status; int32_t blue; } cases[] = {
      {20, 50, 0, 12},   // bins of values 0 and 2 taken, value 3 passes the top
      {60, 70, 0, 30},   // the one bin that passes both limits is taken whole
      {0, 100, 0, 21},   // (0*2 + 20*3 + 30*5) / 10
      {40, 40, -1, 0},
      {70, 30, -1, 0},
  };
  for (const auto& c : cases) {
    int32_t out[3] = {-7, -7, -7};
    EXPECT_EQ(h.GetTrimmedMean(out, c.lo, c.hi), c.status) << c.lo << "-" << c.hi;
    if (c.status == 0) {
      EXPECT_EQ(out[0], c.blue);
      EXPECT_EQ(out[1], 2 * c.blue);
      EXPECT_EQ(out[2], 3 * c.blue);
    } else {
      EXPECT_EQ(out[0], -7);  // untouched on failure
    }
  }
  // Everything in one bin: that bin's mean colour.
  int32_t one[3];
  ASSERT_EQ(MakeHistogram({0, 0, 0, 9}).GetTrimmedMean(one, 0, 100), 0);
  EXPECT_EQ(one[0], 30);
}

TEST(ColorHistogram, TopMeans) {
  // The top value bin (value 4) is never visited, so its pixels do not count.
  const QonZColorHistogram h = MakeHistogram({2, 0, 3, 5, 6});
  const struct { double f; int16_t status; int32_t top, below; } cases[] = {
      {0.0, 0, 30, 30},    // at least one sample: the value-3 bin, in both walks
      {31.25, 0, 30, 12},  // T = 5: value 3 fills it, values 2 and 0 below
      {100.0, -1, 0, 0},   // the first walk never passes T: no second part
  };
  for (const auto& c : cases) {
    int32_t top[3] = {-7, -7, -7}, below[3] = {-7, -7, -7};
    EXPECT_EQ(h.GetTopMeans(c.f, top, below), c.status) << c.f;
    EXPECT_EQ(top[2], c.status == 0 ? 3 * c.top : -7);
    EXPECT_EQ(below[0], c.status == 0 ? c.below : -7);
  }
  EXPECT_EQ(h.GetTopMeans(0.0, nullptr, nullptr), 0);
  EXPECT_EQ(QonZColorHistogram().GetTopMeans(10.0, nullptr, nullptr), -1);
}

TEST(ColorHistogram, MergeCopiesThenAddsBins) {
  const QonZColorHistogram src = MakeHistogram(kSmall, 1, 2);
  QonZColorHistogram dst;
  dst.Add(src);
  ASSERT_TRUE(dst.HasBins());
  ASSERT_EQ(dst.GetBinCount(), 5);
  dst.Add(src);
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(dst.Bin(i).count, 2 * src.Bin(i).count) << i;
    EXPECT_EQ(dst.Bin(i).sum[2], 2 * src.Bin(i).sum[2]) << i;
  }
  EXPECT_EQ(dst.counts[1], 2 * src.counts[1]);

  // A coarser record merges only into the bins both have.
  QonZColorHistogram coarse = MakeHistogram({1, 1});
  coarse.Add(src);
  EXPECT_EQ(coarse.Bin(2).count, 1 + src.Bin(2).count);
  EXPECT_EQ(coarse.Bin(3).count, src.Bin(3).count);
}

// 50 million values of 16-bit size: every 32-bit total would overflow. The
// counts grow linearly with the value (c (v + 1) of value 256 v), so mean,
// deviation and percentiles follow from closed forms.
TEST(ColorHistogram, FiftyMegapixelMatchesWideReference) {
  const int64_t c = 1520;
  QonZColorHistogram h;
  ASSERT_EQ(h.AllocateBins(256), 0);
  int64_t n = 0;
  for (int v = 0; v < 256; ++v) {
    const int64_t cnt = c * (v + 1), x = 256 * v;
    QonZColorHistogramBin& b = h.Bin(v + 1);
    b.count = cnt;
    for (int k = 0; k < 3; ++k) {
      b.sum[k] = x * cnt;
      h.sums[k] += x * cnt;
      h.squareSums[k] += x * x / 256 * cnt;
    }
    n += cnt;
  }
  for (int k = 0; k < 3; ++k) h.counts[k] = n;
  ASSERT_EQ(n, 50001920);

  // Mean of v is 170 and its population variance 3655, exactly.
  int32_t mean[3];
  ASSERT_EQ(h.GetTrimmedMean(mean, 0, 100), 0);
  EXPECT_EQ(mean[0], 170 * 256);
  EXPECT_EQ(mean[2], 170 * 256);
  double dev[3];
  h.GetStdDev(&dev[0], &dev[1], &dev[2]);
  const double refDev = 256.0 * std::sqrt(3655.0 * n / (n - 1));
  for (double d : dev) EXPECT_NEAR(d, refDev, refDev * 1e-6);

  // Cumulative count through value v is c (v + 1)(v + 2) / 2.
  for (int32_t p : {1, 10, 25, 50, 75, 99, 100}) {
    const int64_t target = n * p / 100;
    int32_t want = 0;
    while (c * (want + 1) * (want + 2) / 2 < target) ++want;
    EXPECT_EQ(h.GetPercentileBin(p), want) << p;
  }
}
