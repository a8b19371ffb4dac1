// The automatic thumbnail correction (FilterGammaContext::AutoCorrectTccb:
// a prescan, the auto-correction tables and the hue-selective curves, block
// by block in place) over 640 x 480 and 1600 x 1200 32-bit tiled images, and
// in the same run ImageMagick's brightness/saturation modulation
// (MagickCore ModulateImage, one thread) of the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"
#include "imaging/filters/bench/ChainBenchSupport.h"

namespace {

// A dim, bluish picture with texture: the prescan finds work to do.
const std::vector<uint8_t>& Picture(int32_t w, int32_t h) {
  // Each size is built once and kept. References stay valid as sizes are added, because a std::map
  // does not move its elements, and both benchmarks read the same pixels.
  static std::map<int64_t, std::vector<uint8_t>> pictures;
  auto& v = pictures[int64_t(w) << 32 | h];
  if (v.empty()) {
    v.resize(size_t(w) * h * 4);
    // Seeded from the width, so a size gets the same picture in every run of the program.
    std::mt19937 rng{uint32_t(w)};
    std::uniform_int_distribution<int32_t> noise(-12, 12);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = v.data() + (size_t(y) * w + x) * 4;
        // A diagonal ramp, multiplied before dividing to keep integer precision: at 640 x 480 it
        // runs from 40 at the top left to 40 + 119 + 59 = 218 at the bottom right.
        const int32_t base = 40 + 120 * x / w + 60 * y / h;
        p[0] = uint8_t(std::clamp(base + 30 + noise(rng), 0, 255));
        p[1] = uint8_t(std::clamp(base + noise(rng), 0, 255));
        // Red carries an extra sawtooth of 0 to 89 that repeats every 90 columns. The sum can pass
        // 255, hence the clamp before narrowing.
        p[2] = uint8_t(std::clamp(base - 10 + (x * 7 % 90) + noise(rng), 0, 255));
        p[3] = 255;
      }
  }
  return v;
}

void BM_AutoCorrectTccb_Prescan_CMY3_PGE7(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  chainbench::Store store(Picture(w, h).data(), w, h);
  if (!store.image) {
    state.SkipWithError("tile store not available");
    // SkipWithError only marks the run as failed, so the function must return by itself before the
    // null image is used.
    return;
  }
  FilterGammaContext& shared = GetFilterGammaContext();
  // A context of its own, built from the shared one's decode and encode tables.
  FilterGammaContext context(shared.decodeTable, shared.encodeTable);
  auto hue = std::make_unique<PGE7Param>();
  QonFPGE7().SetDefaultParam(hue.get());
  for (auto _ : state) {
    // Reset for every pass so that no tone values carry over. The image is not refilled, so later
    // passes correct already corrected pixels.
    CMY3Param tone{};
    QonFCMY3::ResetParam(&tone);
    const int16_t st = context.AutoCorrectTccb(store.image, &tone, 1, hue.get(), 1, nullptr, nullptr, nullptr, nullptr,
                                               0, nullptr, nullptr, nullptr);
    if (st != 0) state.SkipWithError("AutoCorrectTccb failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
// The Args pairs arrive as range(0) and range(1). CPU time is counted over the whole process,
// which includes worker threads, and rates use wall time.
BENCHMARK(BM_AutoCorrectTccb_Prescan_CMY3_PGE7)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

#ifdef QON_HAVE_MAGICKCORE
void BM_MagickModulate(benchmark::State& state) {
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = chainbench::MagickImageOf(Picture(w, h).data(), w, h, exception);
  if (!image) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    // Brightness 105 %, saturation 110 %, hue unchanged: in place.
    if (ModulateImage(image, "105,110,100") != MagickTrue) state.SkipWithError("ModulateImage failed");
    // Makes the compiler treat the pixel writes as observed, so they are not optimised away.
    benchmark::ClobberMemory();
  }
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_MagickModulate)
    ->Args({640, 480})
    ->Args({1600, 1200})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
#endif

}  // namespace
