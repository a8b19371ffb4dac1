// The eight loops of the back-end colour kernel (matrix or not, table scale
// 1 or 16, highlight step or not) over one 6000-pixel 48-bit line, beside
// the front end's input conversion (the block's ConvertPixels16 on the same
// line) in the same run; megapixels per second each. Every iteration first
// restores the line from a prepared copy (the same 36 KB copy in every
// benchmark), so the in-place kernels see the same samples each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonE/server/QonEBackEndConversion.h"

namespace {
constexpr int32_t kWidth = 6000;

void SetUp(QonZColorConversionBlock& b, int32_t factor, bool highlight) {
  const QonZVector2 base[3] = {{0, 0}, {0.3, 0.45}, {1, 1}};
  b.SetToneParams(0.45, 65535, 3, base, 100, 1, 1, 1);
  const QonZMatrix3 m(1.6, -0.4, -0.2, -0.3, 1.5, -0.2, -0.1, -0.5, 1.6);
  b.SetInputMatrix(&m);
  const double red = 1.8, blue = 1.3;
  b.SetMatrixAndGains(&m, &red, &blue, nullptr);
  QonZSplineCurveSet3 s;
  const QonZVector2 p[4] = {{0, 0}, {0.2, 0.3}, {0.7, 0.8}, {1, 1}};
  for (QonZSplineCurve& c : s.curves) c.SetPoints(p, 4, true);
  b.SetCurveSet1(&s);
  b.fineTableFactor = factor;
  b.outputMaximum = factor == 16 ? 255 : -1;
  b.stageValues[0] = highlight ? 0 : -1;
  b.stageValues[1] = 128;
  b.stageValues[2] = 60000;
  b.InvalidateTables();
  b.BuildTables();
}

std::vector<uint16_t> Line() {
  std::vector<uint16_t> line(size_t(kWidth) * 3);
  for (size_t i = 0; i < line.size(); ++i) line[i] = uint16_t((i * 2654435761u) >> 16);
  return line;
}

void Report(benchmark::State& state) {
  state.counters["MPix/s"] =
      benchmark::Counter(double(kWidth) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
}  // namespace

// Arguments: matrix, table scale, highlight step.
static void BM_BackEndLine48(benchmark::State& state) {
  const bool matrix = state.range(0) != 0, highlight = state.range(2) != 0;
  QonZColorConversionBlock b;
  SetUp(b, int32_t(state.range(1)), highlight);
  const std::vector<uint16_t> source = Line();
  std::vector<uint16_t> line = source;
  int32_t row = 0;
  for (auto _ : state) {
    std::memcpy(line.data(), source.data(), source.size() * 2);
    ApplyBackEndConversionLine48(&b, line.data(), kWidth, 0, matrix, row++);
    benchmark::DoNotOptimize(line.data());
  }
  Report(state);
}
BENCHMARK(BM_BackEndLine48)
    ->ArgNames({"matrix", "scale", "highlight"})
    ->ArgsProduct({{0, 1}, {1, 16}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Arguments: matrix flag and table flag of the input conversion.
static void BM_ConvertPixels16Line48(benchmark::State& state) {
  QonZColorConversionBlock b;
  SetUp(b, 1, false);
  const std::vector<uint16_t> source = Line();
  std::vector<uint16_t> line = source;
  for (auto _ : state) {
    std::memcpy(line.data(), source.data(), source.size() * 2);
    b.ConvertPixels16(line.data(), kWidth, 0, state.range(0) != 0, state.range(1) != 0, 3);
    benchmark::DoNotOptimize(line.data());
  }
  Report(state);
}
BENCHMARK(BM_ConvertPixels16Line48)
    ->ArgNames({"matrix", "tables"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
