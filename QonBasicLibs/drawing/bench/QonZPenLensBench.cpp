// Redrawing a 2000 x 600 text picture with the eraser pen set up as the
// metallic text rendering sets it (shading mode 2, lens material, depth 1.0),
// beside the plain metal pen on the same heights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "QonBasicLibs/drawing/QonZPenLens.h"

namespace {

constexpr int32_t kW = 2000, kH = 600;

// Rounded strokes like glyphs: heights mapped into 4096 .. 65535.
void FillHeights(uint16_t* h) {
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const double v = 0.5 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.04);
      h[int64_t{y} * kW + x] = uint16_t(4096 + 61440 * std::pow(v, 1.5) * 0.999);
    }
}

template <class Pen>
void Prepare(Pen& pen, std::vector<uint32_t>& target, std::vector<uint32_t>& source) {
  pen.Reset();
  pen.SetDrawTarget(target.data(), kW, kH);
  pen.SetupHeightBuffer(0, nullptr);
  FillHeights(pen.GetHeightBuffer());
  pen.SetPenSize(8);
  pen.shadingMode = 2;
  (void)source;
}

void BM_EraserRedraw(benchmark::State& state) {
  std::vector<uint32_t> target(size_t(kW) * kH, 0xFF808080), source(size_t(kW) * kH, 0xFF406080);
  QonZPenMetaEraser pen;
  Prepare(pen, target, source);
  pen.SetSourceImage(source.data(), kW, kH, 0, 0, 0, 0);
  QonZPenLensMaterial m;
  pen.SetLensMaterial(&m);
  pen.depth = 1.0;
  pen.depthFactor = 4096;
  for (auto _ : state) {
    pen.Redraw(nullptr, nullptr);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_EraserRedraw)->Unit(benchmark::kMillisecond);

void BM_MetalRedraw(benchmark::State& state) {
  std::vector<uint32_t> target(size_t(kW) * kH, 0xFF808080), source;
  QonZPenMetal pen;
  Prepare(pen, target, source);
  for (auto _ : state) {
    pen.Redraw(nullptr, nullptr);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_MetalRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
