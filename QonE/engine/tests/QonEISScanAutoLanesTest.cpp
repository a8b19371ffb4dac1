// The analysis scan's lane forms against the portable form: luminance,
// square sums and bin sums of random lines (extremes 0 and 65535 among them, odd
// lengths), and whole scans with each form forced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/engine/QonEISScanAutoLanes.h"
#include "QonE/engine/tests/ScanTestSource.h"

namespace {

constexpr QonEScanLaneForm kLaneForms[] = {QonEScanLaneForm::kSse2, QonEScanLaneForm::kSse41,
                                           QonEScanLaneForm::kAvx2};

// n pixels of random samples, a third of them 0 or 65535; the buffer ends
// with the line (no slack), so that a read past the end shows under ASan.
std::vector<uint8_t> RandomLine(int32_t n, uint32_t seed, bool allWhite = false) {
  std::vector<uint8_t> line(static_cast<size_t>(n) * 6);
  for (size_t i = 0; i < line.size(); i += 2) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t r = seed >> 8;
    const uint16_t v = allWhite ? 65535 : r % 6 == 0 ? 0 : r % 6 == 1 ? 65535 : static_cast<uint16_t>(r >> 4);
    std::memcpy(&line[i], &v, 2);
  }
  return line;
}

TEST(QonEScanLanes, EveryFormGivesThePortableNumbers) {
  // With a negative weight too: every negative numerator gives 0.
  const int32_t weights[][3] = {{1365, 1366, 1365}, {900, 2800, 396}, {32767, 32767, 3}, {0, 4096, 0}, {0, 0, 0},
                                {-331, 1861, 2566}, {-32768, 32767, 0}, {4096, -3000, 100}};
  const QonEScanLanes scalar = QonEScanLanesOf(QonEScanLaneForm::kScalar);
  for (const QonEScanLaneForm form : kLaneForms) {
    if (!QonEScanLaneFormRuns(form)) {
      std::printf("lane form %d: not run by this processor\n", static_cast<int>(form));
      continue;
    }
    const QonEScanLanes lanes = QonEScanLanesOf(form);
    for (const auto& w : weights) {
      ASSERT_TRUE(QonEScanLaneWeightsFit(w));
      // Lengths around every step width, and past the square sums' 127-step
      // flush (1016 pixels).
      for (const int32_t n : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 25, 613, 1016, 1017, 2101}) {
        SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(form) << " weights " << w[0] << "," << w[1]
                                          << "," << w[2] << " n " << n);
        for (const bool white : {false, true}) {
          const std::vector<uint8_t> line = RandomLine(n, 77u + static_cast<uint32_t>(n), white);
          std::vector<uint32_t> want(static_cast<size_t>(n) + 1, 0xDEADBEEF), got = want;
          scalar.luminance(line.data(), n, w, want.data());
          lanes.luminance(line.data(), n, w, got.data());
          ASSERT_EQ(got, want);  // the entry past the end stays untouched too
          // The bins of all but the last pixel (each is read as 8 bytes),
          // through a table of 256 luminances onto all 66 bins.
          if (n > 0) {
            std::vector<uint32_t> lum(static_cast<size_t>(n));
            std::vector<uint8_t> binOf(256);
            for (size_t i = 0; i < lum.size(); ++i) lum[i] = (got[i] ^ static_cast<uint32_t>(i * 37)) & 255;
            for (size_t i = 0; i < binOf.size(); ++i) binOf[i] = static_cast<uint8_t>((i * 151 + 7) % 66);
            std::vector<uint32_t> binsWant(66 * kQonEScanBinWords), binsGot;
            for (size_t i = 0; i < binsWant.size(); ++i) binsWant[i] = static_cast<uint32_t>(i * 1000003u);
            binsGot = binsWant;
            scalar.addPixels(line.data(), lum.data(), n - 1, binOf.data(), binsWant.data());
            lanes.addPixels(line.data(), lum.data(), n - 1, binOf.data(), binsGot.data());
            ASSERT_EQ(binsGot, binsWant);
          }
          // The run of n pixels alone, and followed by other pixels that
          // the lanes may read but must not count.
          for (const int32_t more : {0, 1, 7, 8}) {
            const std::vector<uint8_t> tail = RandomLine(more, 9);
            std::vector<uint8_t> longer(line.size() + tail.size());  // exactly this long
            std::copy(line.begin(), line.end(), longer.begin());
            std::copy(tail.begin(), tail.end(), longer.begin() + static_cast<std::ptrdiff_t>(line.size()));
            uint64_t qWant[3] = {1, 2, 3}, qGot[3] = {1, 2, 3};
            scalar.squares(longer.data(), n, n + more, qWant);
            lanes.squares(longer.data(), n, n + more, qGot);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(qGot[c], qWant[c]) << "channel " << c << " more " << more;
          }
        }
      }
    }
  }
  // The portable form against the formulas themselves.
  const std::vector<uint8_t> line = RandomLine(9, 5);
  uint32_t lum[9];
  const int32_t w[3] = {1365, 1366, 1365};
  scalar.luminance(line.data(), 9, w, lum);
  uint64_t q[3] = {0, 0, 0}, want[3] = {0, 0, 0};
  scalar.squares(line.data(), 9, 9, q);
  for (int32_t k = 0; k < 9; ++k) {
    uint16_t v[3];
    std::memcpy(v, &line[6 * static_cast<size_t>(k)], 6);
    EXPECT_EQ(lum[k], (1365u * v[0] + 1366u * v[1] + 1365u * v[2]) >> 12);
    for (int c = 0; c < 3; ++c) want[c] += (uint32_t{v[c]} * v[c]) >> 8;
  }
  for (int c = 0; c < 3; ++c) EXPECT_EQ(q[c], want[c]);
  // Pixel k goes to set k mod 4 of its bin: all five into bin 1.
  const uint8_t binOf[2] = {9, 1};
  const uint32_t ones[5] = {1, 1, 1, 1, 1};
  std::vector<uint32_t> bins(2 * kQonEScanBinWords, 0);
  scalar.addPixels(line.data(), ones, 5, binOf, bins.data());
  for (int32_t k = 0; k < 5; ++k) {
    uint16_t v[3];
    std::memcpy(v, &line[6 * static_cast<size_t>(k)], 6);
    uint32_t sum[4] = {v[0], v[1], v[2], 1};
    if (k == 0) {  // pixel 4 in set 0 too
      std::memcpy(v, &line[24], 6);
      for (int c = 0; c < 3; ++c) sum[c] += v[c];
      ++sum[3];
    }
    if (k == 4) break;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(bins[kQonEScanBinWords + 4 * k + c], sum[c]) << "set " << k << " word " << c;
  }
}

TEST(QonEScanLanes, WeightsThatFit) {
  const int32_t fit[][3] = {{1365, 1366, 1365}, {32767, 32767, 3}, {0, 0, 0}, {-1, 4096, 1}, {-32768, 32767, 0}};
  // Too wide a lane, unsigned numerators past 2^32, signed ones past 2^31.
  const int32_t unfit[][3] = {{32768, 0, 0},      {32767, 32767, 4},  {40000, 40000, 40000},
                              {-32769, 0, 4096},  {-1, 32767, 2},     {-32768, -1, 32767}};
  for (const auto& w : fit) EXPECT_TRUE(QonEScanLaneWeightsFit(w)) << w[0] << "," << w[1] << "," << w[2];
  for (const auto& w : unfit) EXPECT_FALSE(QonEScanLaneWeightsFit(w)) << w[0] << "," << w[1] << "," << w[2];
}

// Whether two scans' zones and bins are equal (the first difference named).
::testing::AssertionResult SameZones(const QonEISScanAutoTmp& a, const QonEISScanAutoTmp& b) {
  for (size_t z = 0; z < 160 * 160; ++z) {
    for (int c = 0; c < 4; ++c)
      if (a.zones[z].sums[c] != b.zones[z].sums[c] || a.zones[z].squareSums[c] != b.zones[z].squareSums[c] ||
          a.zones[z].counts[c] != b.zones[z].counts[c])
        return ::testing::AssertionFailure() << "zone " << z << " channel " << c;
    QonZColorHistogramBin binsA[kQonEScanZoneBins], binsB[kQonEScanZoneBins];
    const bool hasA = a.ReadZoneBins(z, binsA), hasB = b.ReadZoneBins(z, binsB);
    if (hasA != hasB) return ::testing::AssertionFailure() << "zone " << z << " bins in one scan only";
    if (!hasA) continue;
    for (int32_t i = 0; i < kQonEScanZoneBins; ++i)
      if (binsA[i].count != binsB[i].count || binsA[i].sum[0] != binsB[i].sum[0] ||
          binsA[i].sum[1] != binsB[i].sum[1] || binsA[i].sum[2] != binsB[i].sum[2])
        return ::testing::AssertionFailure() << "zone " << z << " bin " << i;
  }
  return ::testing::AssertionSuccess();
}

// Whole scans with each form forced give the zones and bins of the portable form.
TEST(QonEScanLanes, ScansWithEachFormEqualThePortableScan) {
  struct Case {
    int32_t w, h;
    int32_t weights[3];
  };
  const Case cases[] = {{613, 37, {1365, 1366, 1365}}, {1, 3, {1365, 1366, 1365}}, {9, 7, {32767, 32767, 3}},
                        {1201, 9, {900, 2800, 396}}};
  auto scanWith = [](const Case& k, QonEScanLaneForm form, QonEScanLaneForm* chosen) {
    QonEISScanAuto::ForceLaneForm(form);
    QonZObjRef node(new QonEISScanAuto());
    auto* scan = static_cast<QonEISScanAuto*>(node.object);
    auto* src = new scantest::MemorySource(k.w, k.h, 48);
    for (int32_t y = 0; y < k.h; ++y) {
      const std::vector<uint8_t> line = RandomLine(k.w, 1000u + static_cast<uint32_t>(y));
      std::memcpy(src->At(0, y), line.data(), line.size());
    }
    for (int c = 0; c < 3; ++c) scan->lumWeights[c] = k.weights[c];
    scan->Connect(QonZObjRef(src));
    EXPECT_EQ(scan->Scan(nullptr, nullptr), 0);
    *chosen = scan->GetLaneForm();
    QonEISScanAuto::ForceLaneFormAuto();
    return node;
  };
  for (const Case& k : cases) {
    QonEScanLaneForm chosen;
    const QonZObjRef want = scanWith(k, QonEScanLaneForm::kScalar, &chosen);
    ASSERT_EQ(chosen, QonEScanLaneForm::kScalar);
    const QonEISScanAutoTmp* a = static_cast<QonEISScanAuto*>(want.object)->GetWork();
    for (const QonEScanLaneForm form : kLaneForms) {
      if (!QonEScanLaneFormRuns(form)) continue;
      SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h << " form " << static_cast<int>(form));
      const QonZObjRef got = scanWith(k, form, &chosen);
      ASSERT_EQ(chosen, form);
      const QonEISScanAutoTmp* b = static_cast<QonEISScanAuto*>(got.object)->GetWork();
      EXPECT_TRUE(SameZones(*a, *b));
    }
  }
  // Weights the lanes cannot take run in the portable form whatever is forced.
  const Case wide{50, 5, {32767, 32767, 32767}};
  QonEScanLaneForm chosen;
  scanWith(wide, QonEScanLaneForm::kSse2, &chosen);
  EXPECT_EQ(chosen, QonEScanLaneForm::kScalar);
}

}  // namespace
