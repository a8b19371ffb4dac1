// The analysis scan: zone mapping, luminance bins, Bayer channels, black
// levels from the raw information and the condensed result.
#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "QonE/chain/QonERawInfo.h"
#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/engine/tests/ScanTestSource.h"

namespace {

using scantest::MemorySource;
constexpr int16_t kFail = -1;

struct Node {
  QonZObjRef ref{new QonEISScanAuto()};
  QonEISScanAuto* operator->() const { return static_cast<QonEISScanAuto*>(ref.object); }
  QonEISScanAuto* get() const { return static_cast<QonEISScanAuto*>(ref.object); }
};

TEST(QonEISScanAuto, ZoneMappingOf3000x2000) {
  Node scan;
  auto* src = new MemorySource(4, 4, 48);
  scan->Connect(QonZObjRef(src));
  const QonZRect rect(0, 0, 3000, 2000);
  ASSERT_EQ(scan->BeginScan(rect, 48), 0);
  EXPECT_EQ(scan->GetFixedScale(), 3452);
  EXPECT_EQ(scan->GetZoneOffset().x, 1);
  EXPECT_EQ(scan->GetZoneOffset().y, 27);
  const int32_t* col = scan->GetColumnTable().GetData();
  const int32_t* row = scan->GetRowTable().GetData();
  ASSERT_EQ(scan->GetColumnTable().GetCount(), 3001);
  ASSERT_EQ(scan->GetRowTable().GetCount(), 2001);
  EXPECT_EQ(col[0], 1);
  EXPECT_EQ(col[2999], 158);
  EXPECT_EQ(col[3000], 159);
  EXPECT_EQ(row[0], 27);
  EXPECT_EQ(row[1999], 132);
  EXPECT_EQ(row[2000], 132);
  ASSERT_EQ(scan->EndScan(rect, 48), 0);
  EXPECT_EQ(scan->GetScannedZoneRange(), QonZRect(1, 27, 159, 133));
  // A rectangle without pixels, and a single pixel, stay on the grid.
  EXPECT_EQ(scan->BeginScan(QonZRect(0, 0, 0, 5), 48), kFail);
  ASSERT_EQ(scan->BeginScan(QonZRect(0, 0, 1, 1), 48), 0);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_GE(scan->GetColumnTable().GetData()[i], 0);
    EXPECT_LT(scan->GetColumnTable().GetData()[i], 160);
  }
  EXPECT_EQ(scan->BeginScan(rect, 24), kFail);
}

TEST(QonEISScanAuto, LuminanceLimitsAndBins) {
  Node scan;
  for (int32_t v : {0, 1, 9, 100, 4095, 65535}) EXPECT_EQ(scan->Luminance(v, v, v), v) << v;
  // Black 0, white 4095: limits 10 and 4085.
  auto* src = new MemorySource(3, 1, 48);
  src->SetMax(4095, 4095, 4095);
  const uint16_t grey[3] = {4085, 4086, 9};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c) src->Set16(x, 0, c, grey[x]);
  scan->Connect(QonZObjRef(src));
  ASSERT_EQ(scan->Scan(nullptr, nullptr), 0);
  const QonZRect range = scan->GetScannedZoneRange();
  const QonEISScanAutoTmp* work = scan->GetWork();
  EXPECT_EQ(work->lowLimit, 10);
  EXPECT_EQ(work->highLimit, 4085);
  int64_t inBin[66] = {};
  for (int32_t r = range.top; r < range.bottom; ++r)
    for (int32_t c = range.left; c < range.right; ++c) {
      QonZColorHistogramBin bins[kQonEScanZoneBins];
      ASSERT_TRUE(work->ReadZoneBins(r * 160 + c, bins));
      for (int b = 0; b < 66; ++b) inBin[b] += bins[b].count;
    }
  EXPECT_EQ(inBin[64], 1);
  EXPECT_EQ(inBin[65], 1);
  EXPECT_EQ(inBin[0], 1);

  // White at or below black leaves no room between the limits.
  Node flat;
  auto* dark = new MemorySource(2, 2, 48);
  dark->SetMax(15, 15, 15);
  flat->Connect(QonZObjRef(dark));
  EXPECT_EQ(flat->Scan(nullptr, nullptr), kFail);
}

TEST(QonEISScanAuto, BayerChannelsAndBlackLevels) {
  // Pattern 3, even row, first pixel at an odd column: cell 2, channel 1.
  Node scan;
  auto* src = new MemorySource(4, 2, 17);
  src->pattern = 3;
  src->Set16(1, 0, 0, 777);
  src->Set16(2, 0, 0, 55);
  QonERawInfo raw;
  raw.blackLevelSet = 1;
  raw.blackLevels[0] = 64;
  raw.blackLevels[1] = 100;
  raw.blackLevels[2] = 80;
  raw.blackLevels[3] = 103;
  QonEImageInfo info;
  ASSERT_EQ(info.SetRawInfo(&raw), 0);
  src->SetImageInfo(&info);
  scan->Connect(QonZObjRef(src));
  const QonZRect one(1, 0, 3, 1);
  ASSERT_EQ(scan->Scan(&one, nullptr), 0);
  const QonEISScanAutoTmp* work = scan->GetWork();
  EXPECT_EQ(work->black.c[0], 64);
  EXPECT_EQ(work->black.c[1], 101);  // (100 + 103) / 2
  EXPECT_EQ(work->black.c[2], 80);
  EXPECT_EQ(work->cellBlack.c[3], 103);
  int64_t sums[4] = {}, counts[4] = {};
  for (int32_t i = 0; i < 160 * 160; ++i)
    for (int c = 0; c < 4; ++c) {
      sums[c] += work->zones[i].sums[c];
      counts[c] += work->zones[i].counts[c];
    }
  EXPECT_EQ(sums[1], 777);  // the pair's first pixel
  EXPECT_EQ(sums[0], 55);   // its second, cell 3
  EXPECT_EQ(counts[1] + counts[0], 2);
  EXPECT_FALSE(work->HasZoneBins(80 * 160 + 80));
  QonZObjRef res;
  ASSERT_EQ(scan->GetResult(&res, 8, 160), 0);
  auto* r = static_cast<QonEISScanAutoResult*>(res.object);
  EXPECT_EQ(r->pixelFormat, 17);
  EXPECT_EQ(r->black[1], 101);
  EXPECT_EQ(r->cellBlack[0], 64);
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 0; x < 160; ++x) ASSERT_FALSE(r->Zone(x, y).meanValid || r->Zone(x, y).bandsValid);

  Node bad;
  auto* five = new MemorySource(2, 2, 17);
  five->pattern = 5;
  bad->Connect(QonZObjRef(five));
  EXPECT_EQ(bad->Scan(nullptr, nullptr), kFail);
}

TEST(QonEISScanAuto, ResultCondensesZonesAndMergesSmallerGrids) {
  Node scan;
  auto* src = new MemorySource(320, 200, 48);
  // A smooth ramp with some texture; the left quarter below the low limit.
  src->Fill48([](int32_t x, int32_t y, int32_t c) -> uint16_t {
    if (x < 80) return 5;
    return static_cast<uint16_t>(150 * x + 20 * y + 300 * c + ((x * 7 + y * 3) % 11) * 40);
  });
  scan->Connect(QonZObjRef(src));
  ASSERT_EQ(scan->Scan(nullptr, nullptr), 0);
  QonZObjRef none;
  EXPECT_EQ(scan->GetResult(&none, 8, 3), kFail);
  EXPECT_EQ(scan->GetResult(&none, 8, 161), kFail);
  EXPECT_EQ(none.object, nullptr);

  QonZObjRef full;
  ASSERT_EQ(scan->GetResult(&full, 8, 160), 0);
  const auto* r = static_cast<QonEISScanAutoResult*>(full.object);
  EXPECT_EQ(r->white[3], 65535);
  EXPECT_EQ(r->GetZoneRange(), scan->GetScannedZoneRange());
  const QonZRect range = r->GetZoneRange();
  int64_t pixels = 0;
  for (int32_t y = range.top; y < range.bottom; ++y)
    for (int32_t x = range.left; x < range.right; ++x) {
      const QonZZoneStat& z = scan->GetWork()->zones[y * 160 + x];
      QonZColorHistogramBin zoneBins[kQonEScanZoneBins];
      const QonZColorHistogramBin* bins = scan->GetWork()->ReadZoneBins(y * 160 + x, zoneBins) ? zoneBins : nullptr;
      const QonEISScanAutoZone& out = r->Zone(x, y);
      for (int c = 0; c < 4; ++c) ASSERT_EQ(out.sum[c], z.sums[c]);
      pixels += out.count[0];
      double sd[3];
      z.GetStdDev(&sd[0], &sd[1], &sd[2]);
      EXPECT_DOUBLE_EQ(out.stdDev[2], sd[2]);
      if (out.meanValid && bins[0].count == 0 && bins[65].count == 0) {
        // The mean of the pixels inside the limits, and its luminance.
        EXPECT_EQ(out.mean[3], (1365 * out.mean[0] + 1366 * out.mean[1] + 1365 * out.mean[2]) / 4096);
        EXPECT_NEAR(out.mean[1], static_cast<double>(z.sums[1]) / z.counts[1], 1.0);
      }
    }
  EXPECT_EQ(pixels, 320 * 200);
  // The dark quarter's zones have no valid mean; the bright ones have bands.
  EXPECT_FALSE(r->Zone(range.left, 80).meanValid);
  EXPECT_TRUE(r->Zone(range.right - 2, 80).meanValid);
  EXPECT_TRUE(r->Zone(range.right - 2, 80).bandsValid);
  EXPECT_GE(r->Zone(range.right - 2, 80).brightMean[3], r->Zone(range.right - 2, 80).nextMean[3]);

  // A 40 grid keeps every pixel and has no deviations.
  QonZObjRef small;
  ASSERT_EQ(scan->GetResult(&small, 8, 40), 0);
  const auto* s = static_cast<QonEISScanAutoResult*>(small.object);
  const QonZRect sr = s->GetZoneRange();
  EXPECT_GE(sr.left, 0);
  EXPECT_LE(sr.right, 40);
  int64_t merged = 0, sum2 = 0, want2 = 0;
  for (int32_t y = sr.top; y < sr.bottom; ++y)
    for (int32_t x = sr.left; x < sr.right; ++x) {
      merged += s->Zone(x, y).count[0];
      sum2 += s->Zone(x, y).sum[2];
      EXPECT_EQ(s->Zone(x, y).stdDev[0], 0.0);
    }
  for (int32_t y = range.top; y < range.bottom; ++y)
    for (int32_t x = range.left; x < range.right; ++x) want2 += r->Zone(x, y).sum[2];
  EXPECT_EQ(merged, 320 * 200);
  EXPECT_EQ(sum2, want2);
}

}  // namespace

namespace {

// The zone totals and luminance bins counted pixel by pixel, straight from
// the scan's tables, limits and weights.
void ExpectZonesOfDirectCount(const QonEISScanAuto& scan, MemorySource& src, const QonZRect& rect, int32_t format) {
  const QonEISScanAutoTmp* work = scan.GetWork();
  ASSERT_NE(work, nullptr);
  const int32_t* col = scan.GetColumnTable().GetData();
  const int32_t* row = scan.GetRowTable().GetData();
  const int64_t low = work->lowLimit, high = work->highLimit, span = high - low + 1;
  // One buffer for every call: fresh pages of tens of megabytes a call cost
  // far more than the count.
  static std::vector<QonZColorHistogramBin> bins;
  bins.assign(160 * 160 * kQonEScanZoneBins, QonZColorHistogramBin{});
  std::vector<std::array<int64_t, 12>> zones(160 * 160);  // sums, square sums, counts
  static constexpr int32_t kChannel[4] = {2, 3, 1, 0};
  for (int32_t y = rect.top; y < rect.bottom; ++y)
    for (int32_t x = rect.left; x < rect.right; ++x) {
      // Bayer pixels go by pairs into the zone of the pair's first pixel.
      const int32_t i = format == 17 ? (x - rect.left) & ~1 : x - rect.left;
      const size_t z = static_cast<size_t>(row[y - rect.top]) * 160 + col[i];
      uint16_t v[3] = {0, 0, 0};
      std::memcpy(v, src.At(x, y), format == 17 ? 2 : 6);
      if (format == 17) {
        const int32_t c = kChannel[(((y & 1) * 2) + (x & 1)) ^ src.pattern];
        zones[z][c] += v[0];
        zones[z][4 + c] += (uint32_t{v[0]} * v[0]) >> 8;
        ++zones[z][8 + c];
        continue;
      }
      const int64_t L = (int64_t{scan.lumWeights[0]} * v[0] + int64_t{scan.lumWeights[1]} * v[1] +
                         int64_t{scan.lumWeights[2]} * v[2]) / 4096;
      const int64_t b = L < low ? 0 : L > high ? 65 : 1 + (L - low) * 64 / span;
      QonZColorHistogramBin& bin = bins[z * kQonEScanZoneBins + b];
      for (int c = 0; c < 3; ++c) {
        bin.sum[c] += v[c];
        zones[z][c] += v[c];
        zones[z][4 + c] += (uint32_t{v[c]} * v[c]) >> 8;
        ++zones[z][8 + c];
      }
      ++bin.count;
    }
  for (size_t z = 0; z < zones.size(); ++z) {
    const QonZZoneStat& got = work->zones[z];
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(got.sums[c], zones[z][c]) << "zone " << z << " channel " << c;
      ASSERT_EQ(got.squareSums[c], zones[z][4 + c]) << "zone " << z << " channel " << c;
      ASSERT_EQ(got.counts[c], zones[z][8 + c]) << "zone " << z << " channel " << c;
    }
    QonZColorHistogramBin zoneBins[kQonEScanZoneBins];
    const QonZColorHistogramBin* have = work->ReadZoneBins(z, zoneBins) ? zoneBins : nullptr;
    if (format == 17) {
      ASSERT_EQ(have, nullptr);
      continue;
    }
    for (int32_t k = 0; k < kQonEScanZoneBins; ++k) {
      const QonZColorHistogramBin& want = bins[z * kQonEScanZoneBins + k];
      if (!have) {
        ASSERT_EQ(want.count, 0) << "zone " << z;
        continue;
      }
      ASSERT_EQ(have[k].count, want.count) << "zone " << z << " bin " << k;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(have[k].sum[c], want.sum[c]) << "zone " << z << " bin " << k;
    }
  }
}

}  // namespace

// The calling thread bound to its first processor while it lives, so that
// a scan runs on that thread alone.
class OneProcessor {
public:
  OneProcessor() {
    CPU_ZERO(&before_);
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &before_)) {
        CPU_SET(c, &one);
        break;
      }
    bound_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneProcessor() {
    if (bound_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  bool Bound() const { return bound_; }

private:
  cpu_set_t before_;
  bool bound_ = false;
};

// Noise (a new bin at nearly every pixel), a smooth ramp, odd sizes and
// offsets, weights with and without the luminance table, a negative weight
// in the 32-bit lanes and in the 64-bit row bins; the grid rows
// scanned on worker threads and on the calling thread alone.
TEST(QonEISScanAuto, ZonesAndBinsEqualADirectCount) {
  struct Case {
    int32_t w, h, left, top;
    int32_t format;
    int32_t weights[3];
    bool noise;
    uint16_t white;
    int32_t pattern;
    uint16_t blueBlack = 0;  // a raw black level of channel 0
  };
  const Case cases[] = {
      {613, 411, 0, 0, 48, {1365, 1366, 1365}, true, 65535, 0},
      {613, 411, 3, 1, 48, {1365, 1366, 1365}, false, 65535, 0},
      {7, 5, 1, 0, 48, {1365, 1366, 1365}, true, 40000, 0},
      {1201, 97, 0, 0, 48, {900, 2800, 396}, true, 65535, 0},
      {300, 200, 0, 0, 48, {-100, 4000, 196}, true, 65535, 0},  // a negative weight: luminance 0 and below alike
      {300, 200, 0, 0, 48, {-100, 4000, 196}, false, 65535, 0},
      // A negative weight and a lowest limit below 0: the 64-bit row bins.
      {300, 200, 0, 0, 48, {-3000, 4000, 3096}, true, 65535, 0, 30000},
      {300, 200, 0, 0, 48, {40000, 40000, 40000}, false, 65535, 0},  // no table: too wide a range
      {333, 222, 1, 1, 17, {1365, 1366, 1365}, true, 65535, 1},
      {1000, 9, 0, 0, 17, {1365, 1366, 1365}, false, 65535, 3},
  };
  // With the widest lane form and with the portable one, on worker threads
  // and on one processor.
  QonEISScanAuto::SetThreadedPixels(0);
  for (int32_t pass = 0; pass < 4; ++pass) {
    const bool portable = (pass & 1) != 0, oneProcessor = pass >= 2;
    std::unique_ptr<OneProcessor> bound(oneProcessor ? new OneProcessor() : nullptr);
    if (bound) {
      ASSERT_TRUE(bound->Bound());
    }
    for (const Case& k : cases) {
      SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h << " format " << k.format << " weights " << k.weights[0]
                                        << (portable ? " portable" : " widest") << (oneProcessor ? " one processor" : ""));
      if (portable) QonEISScanAuto::ForceLaneForm(QonEScanLaneForm::kScalar);
      else QonEISScanAuto::ForceLaneFormAuto();
      Node scan;
      auto* src = new MemorySource(k.left + k.w, k.top + k.h, k.format);
      src->SetMax(k.white, k.white, k.white);
      src->pattern = k.pattern;
      QonERawInfo raw;
      QonEImageInfo info;
      if (k.blueBlack) {
        raw.blackLevelSet = 1;
        raw.blackLevels[0] = k.blueBlack;
        ASSERT_EQ(info.SetRawInfo(&raw), 0);
        src->SetImageInfo(&info);
      }
      uint32_t seed = 12345;
      const int32_t channels = k.format == 17 ? 1 : 3;
      for (int32_t y = 0; y < k.top + k.h; ++y)
        for (int32_t x = 0; x < k.left + k.w; ++x)
          for (int32_t c = 0; c < channels; ++c) {
            seed = seed * 1103515245u + 12345u;
            src->Set16(x, y, c,
                       static_cast<uint16_t>(k.noise ? seed >> 16 : (x * 97 + y * 51 + c * 7000 + ((x * 31 + y * 17) & 63) * 8) & 0xFFFF));
          }
      for (int c = 0; c < 3; ++c) scan->lumWeights[c] = k.weights[c];
      scan->Connect(QonZObjRef(src));
      const QonZRect rect(k.left, k.top, k.left + k.w, k.top + k.h);
      ASSERT_EQ(scan->Scan(&rect, nullptr), 0);
      // The negative weight above a lowest limit over 0 takes the lanes;
      // below it, the 64-bit row bins (no lane form).
      if (!portable && k.weights[0] == -100) {
        EXPECT_NE(scan->GetLaneForm(), QonEScanLaneForm::kScalar);
      }
      if (k.blueBlack) {
        EXPECT_EQ(scan->GetLaneForm(), QonEScanLaneForm::kScalar);
      }
      ExpectZonesOfDirectCount(*scan.get(), *src, rect, k.format);
    }
  }
  QonEISScanAuto::ForceLaneFormAuto();
  QonEISScanAuto::SetThreadedPixels(QonEISScanAuto::kThreadedPixels);
}
