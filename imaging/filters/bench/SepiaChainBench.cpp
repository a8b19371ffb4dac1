// Sepia through the filter chain (ApplyFilterParamClass, block path in
// place) over a 6000 x 4000 32-bit tiled image, and in the same run
// ImageMagick's sepia tone (MagickCore, one thread) of the same pixels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "imaging/filters/bench/ChainBenchSupport.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

void BM_ApplyFilterParamClass_Sepia_6000x4000_32(benchmark::State& state) {
  chainbench::RunParamClass(state, kFilterIdSepia2, 4, kWidth, kHeight);
}
BENCHMARK(BM_ApplyFilterParamClass_Sepia_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

#ifdef QON_HAVE_MAGICKCORE
void BM_MagickSepiaTone_6000x4000_32(benchmark::State& state) {
  chainbench::RunMagick(state, kWidth, kHeight,
                        [](Image* source, ExceptionInfo* e) { return SepiaToneImage(source, 0.8 * QuantumRange, e); });
}
BENCHMARK(BM_MagickSepiaTone_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif

}  // namespace
