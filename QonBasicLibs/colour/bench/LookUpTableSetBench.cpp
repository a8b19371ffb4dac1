// Line compositing through a multiply table set (mode 0x1000) and the
// colour-dependent HSV curves over 6000-pixel lines, in megapixels a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/HsvAdjustTable.h"
#include "QonBasicLibs/colour/QonZLookUpTable.h"

namespace {
// Each benchmark prepares its tables and pseudo-random lines before the timed loop, so table
// building stays out of the measured rate. Fixed seeds give every run the same pixels. The rate is
// set after the loop, when the iteration count is complete.
constexpr int32_t kPixels = 6000;

std::vector<uint32_t> Line(uint32_t seed) {
  std::vector<uint32_t> v(kPixels);
  uint32_t x = seed;
  for (auto& p : v) {
    // Unsigned arithmetic wraps modulo 2^32; seed 1 gives 1015568748 as the first pixel.
    x = x * 1664525u + 1013904223u;
    p = x;
  }
  return v;
}

void Rate(benchmark::State& state) {
  // 1000 iterations make 6 megapixels, which kIsRate divides by the elapsed seconds.
  state.counters["Mpx/s"] = benchmark::Counter(double(kPixels) * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}
}  // namespace

static void BM_BlendLineMultiply(benchmark::State& state) {
  LookUpTableSet set;
  set.BuildTables(0x1003);
  set.BuildScaleTable(0, 0, 200);
  const std::vector<uint32_t> source = Line(1);
  std::vector<uint32_t> destination = Line(2);
  for (auto _ : state) {
    // The destination is not reset, so each round starts from the previous round's result.
    set.BlendLine(source.data(), destination.data(), kPixels, 0, 0);
    benchmark::DoNotOptimize(destination.data());
  }
  Rate(state);
}
BENCHMARK(BM_BlendLineMultiply);

static void BM_HsvAdjustApply(benchmark::State& state) {
  HsvAdjustTable table;
  table.SetHueEntries(0, 15, 1.2, 0.8, 1.1, 0.9, 127, 100, 255);
  table.SetSaturationEntries(0, 31, 0.9, 1.1, 1.0, 1.3, 127, 160, 255);
  table.SetValueEntries(0, 31, 0.8, 1.2, 1.2, 1.0, 90, 127, 255);
  const std::vector<uint32_t> source = Line(3);
  std::vector<uint32_t> row(kPixels);
  for (auto _ : state) {
    // Apply works in place, so each round needs fresh input; this copy is part of the measured
    // time.
    row = source;
    table.Apply(row.data(), kPixels, nullptr);
    benchmark::DoNotOptimize(row.data());
  }
  Rate(state);
}
BENCHMARK(BM_HsvAdjustApply);
