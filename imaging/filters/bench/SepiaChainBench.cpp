// Sepia through the filter chain (ApplyFilterParamClass, block path in
// place) over a 6000 x 4000 32-bit tiled image, and in the same run
// ImageMagick's sepia tone (MagickCore, one thread) of the same pixels.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFParamClasses.h"

#ifdef QON_HAVE_MAGICKCORE
#include <magick/MagickCore.h>
#endif

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> v(size_t(kWidth) * kHeight * 4);
    std::mt19937 rng(3);
    for (size_t i = 0; i < v.size(); i += 4) {
      const uint32_t x = rng();
      v[i] = uint8_t(x), v[i + 1] = uint8_t(x >> 8), v[i + 2] = uint8_t(x >> 16), v[i + 3] = 255;
    }
    return v;
  }();
  return pixels;
}

// A tile store over a temporary folder holding the picture.
struct Store {
  std::string dir;
  QonZTccbManager manager;
  QonZTccbSection* section = nullptr;
  QonZTccb* image = nullptr;
  Store() {
    std::string templ = (std::filesystem::temp_directory_path() / "qon-sepia-XXXXXX").string();
    if (!mkdtemp(templ.data())) return;
    dir = templ;
    constexpr int32_t kBlock = 65536;
    if (manager.InitRealMemory(int64_t{kBlock} * 2048, nullptr, 0, kBlock) != 0) return;
    section = manager.CreateSection(int64_t{kBlock} * 16, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
    if (!section) return;
    image = section->CreateTccb(4, nullptr, 0, -1, 0, "picture");
    if (!image) return;
    QonZTccbSequential* s = image->OpenSequential(QonZRect(0, 0, kWidth, kHeight), true, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < kHeight && s; ++y) s->WriteLine(Picture().data() + size_t(y) * kWidth * 4);
    QonZTccb::CloseSequential(s);
  }
  ~Store() {
    manager.Term();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

void BM_ApplyFilterParamClass_Sepia_6000x4000_32(benchmark::State& state) {
  Store store;
  if (!store.image) {
    state.SkipWithError("tile store not available");
    return;
  }
  std::unique_ptr<QonFBaseParamClass> sepia(CreateFilterParamClass(kFilterIdSepia2, nullptr));
  for (auto _ : state) {
    const int16_t st = ApplyFilterParamClass(store.image, sepia.get(), nullptr, nullptr, nullptr, 4, nullptr, 0);
    if (st != 0) state.SkipWithError("ApplyFilterParamClass failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_ApplyFilterParamClass_Sepia_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

#ifdef QON_HAVE_MAGICKCORE
void BM_MagickSepiaTone_6000x4000_32(benchmark::State& state) {
  static const bool ready = [] {
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  (void)ready;
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* source = ConstituteImage(kWidth, kHeight, "BGRA", CharPixel, Picture().data(), exception);
  if (!source) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    Image* result = SepiaToneImage(source, 0.8 * QuantumRange, exception);
    if (!result) state.SkipWithError("SepiaToneImage failed");
    benchmark::DoNotOptimize(result);
    if (result) DestroyImage(result);
  }
  DestroyImage(source);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_MagickSepiaTone_6000x4000_32)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif

}  // namespace
