// The zoom filter on 8-bit four-channel pictures, and in the same run
// ImageMagick's resize (MagickCore, one thread) of the same pixels with its
// peer filter: the 4000 x 3000 to 1000 x 750 reduction (mode 0, exact
// coverage) against the box filter, and the 2000 x 1500 to 4000 x 3000
// enlargement, linear (mode 8) against the triangle filter and with the
// spline (mode 0) against Catmull-Rom.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/filters/QonFZoom.h"

#if defined(QON_HAVE_MAGICKCORE)
#include <magick/MagickCore.h>
#endif

namespace {

// A photograph-like picture: smooth shading, a few hard edges, light noise.
std::vector<uint8_t> MakePicture(int32_t w, int32_t h) {
  std::vector<uint8_t> v(size_t(w) * h * 4);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> noise(-3, 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &v[(size_t(y) * w + x) * 4];
      // Cells of 97 x 61 pixels; those whose column and row numbers add up to a multiple of 5 are
      // flat, which gives diagonal steps of hard-edged blocks. Pixel (388, 61) is in cell (4, 1),
      // sum 5, so it is flat.
      const bool edge = ((x / 97) + (y / 61)) % 5 == 0;
      for (int32_t c = 0; c < 3; ++c) {
        // Flat cells hold 230, 190 and 150 in channels 0 to 2; elsewhere a ramp runs from 20 to
        // 219 and jumps back where it wraps at 200. With noise of 3 either way the values stay
        // within 17 to 233.
        const int32_t base = edge ? 230 - 40 * c : (x * (c + 1) / 16 + y / 12) % 200 + 20;
        p[c] = uint8_t(std::clamp(base + noise(rng), 0, 255));
      }
      p[3] = 255;
    }
  return v;
}

// Built on the first call and kept until the process ends, 48,000,000 bytes. The call is an
// argument of RunZoom or RunMagick, so the building falls outside the timing loop.
const std::vector<uint8_t>& Large() {
  static const std::vector<uint8_t> v = MakePicture(4000, 3000);
  return v;
}
const std::vector<uint8_t>& Medium() {
  static const std::vector<uint8_t> v = MakePicture(2000, 1500);
  return v;
}

struct Lines {
  const uint8_t* data;
  int32_t lineBytes;
  int32_t next;
  static int16_t Read(void* context, void* buffer) {
    auto* l = static_cast<Lines*>(context);
    // A null buffer moves past a row without copying it. The row number is not compared with a
    // height, so the reader relies on being asked for no more rows than the picture has.
    if (buffer) std::memcpy(buffer, l->data + size_t(l->next) * l->lineBytes, size_t(l->lineBytes));
    ++l->next;
    return 0;
  }
};

// Runs one zoom per iteration by asking for dh output lines; the filter fetches its source rows
// itself through Lines::Read. The parameter block is filled once, and only its reader context
// changes between iterations.
void RunZoom(benchmark::State& state, const std::vector<uint8_t>& image, int32_t sw, int32_t sh, int32_t dw,
             int32_t dh, int32_t mode) {
  FilterRunDescription run;
  run.Init();
  run.width = run.imageWidth = sw;
  run.height = run.imageHeight = sh;
  run.bitsPerPixel = 32;
  AreaParam param;
  QonFZoom().SetDefaultParam(&param);
  param.destWidth = dw;
  param.destHeight = dh;
  param.mode = mode;
  std::vector<uint8_t> out(size_t(dw) * 4);
  uint64_t check = 0;
  for (auto _ : state) {
    QonFZoom zoom;
    Lines lines{image.data(), sw * 4, 0};
    // The reader's context travels in the parameter block here, which is why ProcessNextLine gets
    // null below. It must be set again before each Execute, because lines is a new object in each
    // iteration, and lines has to live until EndRun.
    param.callbackContext = &lines;
    if (zoom.Execute(&run, nullptr, Lines::Read, &param) != 0) state.SkipWithError("Execute failed");
    for (int32_t y = 0; y < dh; ++y) {
      zoom.ProcessNextLine(nullptr, out.data());
      // Reads one byte of each output line, moving along by one per line, so that the results are
      // used.
      check += out[size_t(y) % out.size()];
    }
    zoom.EndRun();
    benchmark::DoNotOptimize(check);
  }
  // Items are destination pixels: the reduction counts 750,000 per iteration although its source
  // has 12,000,000.
  state.SetItemsProcessed(state.iterations() * int64_t(dw) * dh);
}

void BM_QonFZoom_Reduce4000x3000To1000x750(benchmark::State& state) {
  RunZoom(state, Large(), 4000, 3000, 1000, 750, 0);
}
void BM_QonFZoom_EnlargeLinear2000x1500To4000x3000(benchmark::State& state) {
  RunZoom(state, Medium(), 2000, 1500, 4000, 3000, 8);
}
void BM_QonFZoom_EnlargeSpline2000x1500To4000x3000(benchmark::State& state) {
  RunZoom(state, Medium(), 2000, 1500, 4000, 3000, 0);
}
BENCHMARK(BM_QonFZoom_Reduce4000x3000To1000x750)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_QonFZoom_EnlargeLinear2000x1500To4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_QonFZoom_EnlargeSpline2000x1500To4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

#if defined(QON_HAVE_MAGICKCORE)
void RunMagick(benchmark::State& state, const std::vector<uint8_t>& image, int32_t sw, int32_t sh, int32_t dw,
               int32_t dh, FilterTypes filter) {
  static const bool ready = [] {
    setenv("MAGICK_THREAD_LIMIT", "1", 1);
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  (void)ready;
  ExceptionInfo* exception = AcquireExceptionInfo();
  // The source is built once, outside the loop, so only the resize and the release of its result
  // are timed.
  Image* source = ConstituteImage(size_t(sw), size_t(sh), "BGRA", CharPixel, image.data(), exception);
  if (!source) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    // A blur factor of 1.0 leaves the filter at its normal width.
    Image* result = ResizeImage(source, size_t(dw), size_t(dh), filter, 1.0, exception);
    if (!result) state.SkipWithError("ResizeImage failed");
    benchmark::DoNotOptimize(result);
    // Each result belongs to the caller; releasing it here keeps memory from growing with the
    // iteration count.
    if (result) DestroyImage(result);
  }
  DestroyImage(source);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * int64_t(dw) * dh);
}

void BM_MagickResize_Box4000x3000To1000x750(benchmark::State& state) {
  RunMagick(state, Large(), 4000, 3000, 1000, 750, BoxFilter);
}
void BM_MagickResize_Triangle2000x1500To4000x3000(benchmark::State& state) {
  RunMagick(state, Medium(), 2000, 1500, 4000, 3000, TriangleFilter);
}
void BM_MagickResize_Catrom2000x1500To4000x3000(benchmark::State& state) {
  RunMagick(state, Medium(), 2000, 1500, 4000, 3000, CatromFilter);
}
BENCHMARK(BM_MagickResize_Box4000x3000To1000x750)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_MagickResize_Triangle2000x1500To4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MagickResize_Catrom2000x1500To4000x3000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
#endif

}  // namespace
