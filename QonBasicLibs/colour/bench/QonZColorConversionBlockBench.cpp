// Throughput of the colour conversion block on a 24-megapixel 16-bit line set
// (6000 lines x 4000 pixels of four 16-bit values, input table, fixed-point
// input matrix and curve set 1 tables), reported in megapixels per second;
// and the cost of rebuilding the 65536-entry tables after a setter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"

namespace {
constexpr int32_t kWidth = 6000;
constexpr int32_t kLines = 4000;

void SetUp16(QonZColorConversionBlock& b) {
  const QonZVector2 base[3] = {{0, 0}, {0.3, 0.45}, {1, 1}};
  b.SetToneParams(0.45, 65535, 3, base, 100, 1, 1, 1);
  const QonZMatrix3 m(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, -0.1, -0.5, 1.6);
  b.SetInputMatrix(&m);
  QonZSplineCurveSet3 s;
  const QonZVector2 p[4] = {{0, 0}, {0.2, 0.3}, {0.7, 0.8}, {1, 1}};
  for (QonZSplineCurve& c : s.curves) c.SetPoints(p, 4, true);
  b.SetCurveSet1(&s);
}
}  // namespace

static void BM_ConvertPixels16_24MP(benchmark::State& state) {
  QonZColorConversionBlock b;
  SetUp16(b);
  std::vector<uint16_t> image(size_t(kWidth) * kLines * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint16_t((i * 2654435761u) >> 16);
  b.BuildTables();
  for (auto _ : state) {
    for (int32_t y = 0; y < kLines; ++y)
      b.ConvertPixels16(image.data() + size_t(y) * kWidth * 4, kWidth, 0, b.inputMatrixFlag, b.curveSet1Enabled);
    benchmark::DoNotOptimize(image.data());
  }
  const double pixels = double(kWidth) * kLines * double(state.iterations());
  state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertPixels16_24MP)->Unit(benchmark::kMillisecond);

static void BM_RebuildTablesAfterSetter16(benchmark::State& state) {
  QonZColorConversionBlock b;
  SetUp16(b);
  double g = 0.45;
  for (auto _ : state) {
    g = g == 0.45 ? 0.5 : 0.45;
    b.SetGamma(g);
    b.BuildTables();
    benchmark::DoNotOptimize(b.inputTable.GetData());
  }
}
BENCHMARK(BM_RebuildTablesAfterSetter16)->Unit(benchmark::kMillisecond);
