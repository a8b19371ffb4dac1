// Mapping speed of the distortion converter: output pixels of a 6000 x 4000
// frame to source positions, in doubles and in the integer form, with the
// radial model, rotation and perspective in force.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "codecs/raw/geometry/QonZDistortionCnv.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kRows = 100;  // rows spread over the frame height per iteration

struct Converter {
  Converter() {
    const QonZVector2 q1[4] = {{-3000, -2000}, {3000, -2000}, {3000, 2000}, {-3000, 2000}};
    const QonZVector2 q2[4] = {{-2950, -1980}, {2960, -2010}, {3030, 2020}, {-2990, 1990}};
    keystone.SetFromQuads(q1, q2);
    BuildDistortionProfile(&profile, 0.3, 0.5, 0.02);
    cnv.Setup(6000.0 * 6000 + 4000.0 * 4000, {3000, 2000}, &profile, 1.0, 1.02, 0.05, &keystone);
  }
  QonZPerspectiveTransform keystone;
  QonZSplineCurve profile;
  QonZDistortionCnv cnv;
};

void BM_MapToSourceDouble(benchmark::State& state) {
  Converter c;
  double sum = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r) {
      const double y = r * 40;
      for (int x = 0; x < kWidth; ++x) sum += c.cnv.MapToSource({double(x), y}).x;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kWidth);
}
BENCHMARK(BM_MapToSourceDouble)->Unit(benchmark::kMillisecond);

void BM_MapToSourceFixed(benchmark::State& state) {
  Converter c;
  int64_t sum = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r) {
      int32_t hint = -1;
      for (int x = 0; x < kWidth; ++x) {
        int32_t sx, sy;
        c.cnv.MapToSourceFixed(x, r * 40, &sx, &sy, &hint);
        sum += sx;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(kRows) * kWidth);
}
BENCHMARK(BM_MapToSourceFixed)->Unit(benchmark::kMillisecond);

}  // namespace
