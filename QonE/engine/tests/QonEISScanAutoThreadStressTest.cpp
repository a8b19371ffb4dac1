// The analysis scan's grid rows on worker threads: many scans of many
// shapes give what one thread gives, and a source failing part-way or a
// scan given up part-way ends the workers cleanly (run under TSan).
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <random>

#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/engine/tests/ScanTestSource.h"

namespace {

using scantest::MemorySource;

// A source whose lines fail from failAt on.
class FailingSource : public MemorySource {
public:
  using MemorySource::MemorySource;
  int16_t ReadLine(void* line) override {
    if (row_ >= failAt) return kFail;
    return MemorySource::ReadLine(line);
  }
  int32_t failAt = 1 << 30;
};

struct Scan {
  QonZObjRef ref{new QonEISScanAuto()};
  QonEISScanAuto* operator->() const { return static_cast<QonEISScanAuto*>(ref.object); }
};

// Runs f with the calling thread bound to one processor (the scan then
// stays on it).
template <typename F>
void OnOneProcessor(F f) {
  cpu_set_t before, one;
  CPU_ZERO(&before);
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &before)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  f();
  ::sched_setaffinity(0, sizeof before, &before);
}

void ExpectSameWork(const QonEISScanAutoTmp& a, const QonEISScanAutoTmp& b) {
  for (size_t z = 0; z < size_t{kQonEScanZones} * kQonEScanZones; ++z) {
    for (int c = 0; c < 4; ++c) {
      ASSERT_EQ(a.zones[z].sums[c], b.zones[z].sums[c]) << "zone " << z;
      ASSERT_EQ(a.zones[z].squareSums[c], b.zones[z].squareSums[c]) << "zone " << z;
      ASSERT_EQ(a.zones[z].counts[c], b.zones[z].counts[c]) << "zone " << z;
    }
    QonZColorHistogramBin x[kQonEScanZoneBins], y[kQonEScanZoneBins];
    const bool hx = a.ReadZoneBins(z, x), hy = b.ReadZoneBins(z, y);
    ASSERT_EQ(hx, hy) << "zone " << z;
    if (!hx) continue;
    for (int32_t k = 0; k < kQonEScanZoneBins; ++k) {
      ASSERT_EQ(x[k].count, y[k].count) << "zone " << z << " bin " << k;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(x[k].sum[c], y[k].sum[c]) << "zone " << z << " bin " << k;
    }
  }
}

// Every scan of the suite on worker threads, however small.
class QonEISScanAutoThreadStress : public ::testing::Test {
protected:
  void SetUp() override { QonEISScanAuto::SetThreadedPixels(0); }
  void TearDown() override { QonEISScanAuto::SetThreadedPixels(QonEISScanAuto::kThreadedPixels); }
};

}  // namespace

TEST_F(QonEISScanAutoThreadStress, ManyShapesGiveWhatOneThreadGives) {
  std::mt19937 rng(2027);
  for (int32_t round = 0; round < 24; ++round) {
    const int32_t w = 20 + int32_t(rng() % 900), h = 2 + int32_t(rng() % 700);
    // Every other scan with a negative weight: the 64-bit row bins.
    const bool wide = (round & 1) != 0;
    SCOPED_TRACE(::testing::Message() << w << " x " << h << (wide ? " 64-bit bins" : " row bins"));
    auto* src = new MemorySource(w, h, 48);
    QonZObjRef keep(src);
    uint32_t seed = uint32_t(rng());
    src->Fill48([&](int32_t x, int32_t y, int32_t c) {
      seed = seed * 1103515245u + 12345u;
      return uint16_t((round % 3 == 0) ? seed >> 16 : (x * 37 + y * 11 + c * 5000) & 0xFFFF);
    });
    const int32_t weights[3] = {wide ? -200 : 1365, wide ? 4000 : 1366, wide ? 296 : 1365};
    Scan many, one;
    for (int c = 0; c < 3; ++c) many->lumWeights[c] = one->lumWeights[c] = weights[c];
    ASSERT_EQ(many->Connect(keep), 0);
    ASSERT_EQ(one->Connect(keep), 0);
    ASSERT_EQ(many->Scan(nullptr, nullptr), 0);
    OnOneProcessor([&] { ASSERT_EQ(one->Scan(nullptr, nullptr), 0); });
    ASSERT_NE(many->GetWork(), nullptr);
    ASSERT_NE(one->GetWork(), nullptr);
    ExpectSameWork(*many->GetWork(), *one->GetWork());
  }
}

TEST_F(QonEISScanAutoThreadStress, AFailingSourceOrAScanGivenUpEndsTheWorkers) {
  std::mt19937 rng(7);
  for (int32_t round = 0; round < 40; ++round) {
    const int32_t w = 50 + int32_t(rng() % 400), h = 200 + int32_t(rng() % 400);
    auto* src = new FailingSource(w, h, 48);
    QonZObjRef keep(src);
    src->Fill48([](int32_t x, int32_t y, int32_t c) { return uint16_t(x * 91 + y * 13 + c); });
    src->failAt = int32_t(rng() % uint32_t(h));
    Scan scan;
    if (round & 1) scan->lumWeights[0] = -100;
    ASSERT_EQ(scan->Connect(keep), 0);
    if (round % 4 < 2) {
      EXPECT_NE(scan->Scan(nullptr, nullptr), 0) << "fails at line " << src->failAt;
      continue;
    }
    // Given up part-way: the object goes with its grid rows in flight.
    src->failAt = 1 << 30;
    const QonZRect rect(0, 0, w, h);
    ASSERT_EQ(scan->BeginRect(&rect, nullptr), 0);
    std::vector<uint8_t> line(size_t(w) * 6);
    const int32_t lines = int32_t(rng() % uint32_t(h));
    for (int32_t y = 0; y < lines; ++y) ASSERT_EQ(scan->ReadLine(line.data()), 0);
  }
}
