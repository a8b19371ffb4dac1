// The N x N convolution with the sharpening filter's 9 x 9 kernel (taps -1
// around a centre of 240, divisor 160: its shape for a 3000-pixel image) over
// a 3000 x 2000 48-bit image, and in the same run ImageMagick's convolution
// (MagickCore, one thread) of the same kernel over the same pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imaging/filters/QonFNxN.h"

#if defined(QON_HAVE_MAGICKCORE)
#include <magick/MagickCore.h>
#endif

namespace {

// Times one convolution in two ways over the same synthetic picture. Picture() builds the pixels
// on first use, before either timing loop, and both benchmarks share them read-only. The filter
// pulls rows through Lines::Read and hands back one output line per ProcessNextLine, while
// ImageMagick gets the whole picture at once and returns a new image. Both count pixels as items,
// so the two rates compare directly.
constexpr int32_t kWidth = 3000;
constexpr int32_t kHeight = 2000;
constexpr int32_t kSide = 9;
constexpr int32_t kCentre = 240;
// Equals the sum of the taps, 240 - 80 x 1 = 160, so a flat area keeps its level.
constexpr int32_t kDivisor = 160;

// A smooth picture with noise, 12-bit samples.
const std::vector<uint16_t>& Picture() {
  static const std::vector<uint16_t> image = [] {
    std::vector<uint16_t> v(size_t(kWidth) * kHeight * 3);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> noise(-40, 40);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t base = (x * (c + 1) + y * 2) % 4000;
          // The noise can take base down to -40, which would wrap to a value near 65535 in a
          // uint16_t without the clamp. The upper bound is not reached: 3999 + 40 = 4039.
          v[(size_t(y) * kWidth + x) * 3 + c] = uint16_t(std::clamp(base + noise(rng), 0, 4087));
        }
    return v;
  }();
  return image;
}

struct Lines {
  const uint16_t* data;
  int32_t next;
  static int16_t Read(void* context, void* buffer) {
    auto* l = static_cast<Lines*>(context);
    // A null buffer skips the row: nothing is copied, yet next still advances. A row is 3 samples
    // of 2 bytes per pixel, hence the 6.
    if (buffer) std::memcpy(buffer, l->data + size_t(l->next) * kWidth * 3, size_t(kWidth) * 6);
    ++l->next;
    return 0;
  }
};

void BM_QonFNxN_Sharpen9x9_3000x2000_48(benchmark::State& state) {
  const std::vector<uint16_t>& image = Picture();
  auto param = std::make_unique<NxNParam>();
  QonFNxN().SetDefaultParam(param.get());
  param->kernelSize = kSide;
  for (int32_t r = 0; r < kSide; ++r)
    for (int32_t c = 0; c < kSide; ++c) param->kernel[63 * r + c] = -1;
  // Kernel rows lie 63 entries apart whatever the kernel size, so the centre of the 9 x 9 is entry
  // 63 x 4 + 4 = 256.
  param->kernel[63 * (kSide / 2) + kSide / 2] = kCentre;
  param->divisor = kDivisor;
  FilterRunDescription run;
  run.Init();
  run.width = run.imageWidth = kWidth;
  run.height = run.imageHeight = kHeight;
  run.bitsPerPixel = 48;
  run.channelMode = 4;
  std::vector<uint16_t> out(size_t(kWidth) * 3);
  uint64_t check = 0;
  for (auto _ : state) {
    // A fresh filter and a reader back at row 0 for each iteration, so set-up and tear-down are
    // timed with the lines.
    QonFNxN f;
    f.Init(nullptr);
    Lines lines{image.data(), 0};
    if (f.Execute(&run, nullptr, Lines::Read, param.get()) != 0) state.SkipWithError("Execute failed");
    for (int32_t y = 0; y < kHeight; ++y) {
      f.ProcessNextLine(&lines, out.data());
      check += out[size_t(y) % out.size()];
    }
    f.EndRun();
    f.ResetRun();
    benchmark::DoNotOptimize(check);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_QonFNxN_Sharpen9x9_3000x2000_48)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

#if defined(QON_HAVE_MAGICKCORE)
void BM_MagickConvolve_Sharpen9x9_3000x2000_48(benchmark::State& state) {
  static const bool ready = [] {
    // Set before MagickCoreGenesis so that the limit is in the environment when the library
    // starts.
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  (void)ready;
  const std::vector<uint16_t>& image = Picture();
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* source = ConstituteImage(kWidth, kHeight, "BGR", ShortPixel, image.data(), exception);
  if (!source) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  double kernel[kSide * kSide];
  for (double& k : kernel) k = -1.0 / kDivisor;
  // 240 / 160 = 1.5 against 80 taps of -0.00625, together 1: the same gain as the integer kernel
  // with its divisor.
  kernel[(kSide / 2) * kSide + kSide / 2] = double(kCentre) / kDivisor;
  for (auto _ : state) {
    Image* result = ConvolveImage(source, kSide, kernel, exception);
    if (!result) state.SkipWithError("ConvolveImage failed");
    benchmark::DoNotOptimize(result);
    if (result) DestroyImage(result);
  }
  DestroyImage(source);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_MagickConvolve_Sharpen9x9_3000x2000_48)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif

}  // namespace
