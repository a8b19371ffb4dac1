// Sharpening with the default record through the filter chain
// (ApplyFilterParamClass) over a 6000 x 4000 32-bit tiled image, and in the
// same run ImageMagick's unsharp mask (MagickCore, one thread) of the same
// pixels at a like radius: the default record builds a 19 x 19 disc there
// (radius 9) whose strength is about amount / (256 - amount) = 0.5. Skin
// smoothing and painting with their defaults on a 1500 x 1000 image beside
// them, for their cost per megapixel (items are pixels).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/bench/ChainBenchSupport.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int32_t kSmallWidth = 1500, kSmallHeight = 1000;

void BM_ApplyFilterParamClass_Sharp_6000x4000_32(benchmark::State& state) {
  chainbench::RunParamClass(state, kFilterIdSharp, 4, kWidth, kHeight);
}
BENCHMARK(BM_ApplyFilterParamClass_Sharp_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ApplyFilterParamClass_Skin_1500x1000_32(benchmark::State& state) {
  chainbench::RunParamClass(state, kFilterIdSkin, 4, kSmallWidth, kSmallHeight);
}
BENCHMARK(BM_ApplyFilterParamClass_Skin_1500x1000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ApplyFilterParamClass_Kaiga_1500x1000_32(benchmark::State& state) {
  chainbench::RunParamClass(state, kFilterIdKaiga, 1, kSmallWidth, kSmallHeight);  // 48-bit lines: colour only
}
BENCHMARK(BM_ApplyFilterParamClass_Kaiga_1500x1000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

#ifdef QON_HAVE_MAGICKCORE
void BM_MagickUnsharpMask_6000x4000_32(benchmark::State& state) {
  chainbench::RunMagick(state, kWidth, kHeight,
                        [](Image* source, ExceptionInfo* e) { return UnsharpMaskImage(source, 9.0, 4.5, 0.5, 0.0, e); });
}
BENCHMARK(BM_MagickUnsharpMask_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif

}  // namespace
