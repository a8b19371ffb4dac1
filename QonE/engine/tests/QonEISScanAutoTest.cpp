// The analysis scan: zone mapping, luminance bins, Bayer channels, black
// levels from the raw information and the condensed result.
#include <gtest/gtest.h>

#include <cmath>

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
      const QonZColorHistogramBin* bins = work->ZoneBins(r * 160 + c);
      ASSERT_NE(bins, nullptr);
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
  EXPECT_EQ(work->ZoneBins(80 * 160 + 80), nullptr);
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
      const QonZColorHistogramBin* bins = scan->GetWork()->ZoneBins(y * 160 + x);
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
