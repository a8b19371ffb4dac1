// What the chain benchmarks share: a picture of random opaque 32-bit pixels
// of the given size, and a tile store over a temporary folder holding it.
#pragma once

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

namespace chainbench {

// Random colours, alpha 255; made once per size.
inline const std::vector<uint8_t>& Picture(int32_t width, int32_t height) {
  static std::map<std::pair<int32_t, int32_t>, std::vector<uint8_t>> pictures;
  auto& v = pictures[{width, height}];
  if (v.empty()) {
    v.resize(size_t(width) * height * 4);
    std::mt19937 rng(3);
    for (size_t i = 0; i < v.size(); i += 4) {
      const uint32_t x = rng();
      v[i] = uint8_t(x), v[i + 1] = uint8_t(x >> 8), v[i + 2] = uint8_t(x >> 16), v[i + 3] = 255;
    }
  }
  return v;
}

// A tile store over a temporary folder holding the picture.
struct Store {
  std::string dir;
  QonZTccbManager manager;
  QonZTccbSection* section = nullptr;
  QonZTccb* image = nullptr;
  Store(int32_t width, int32_t height) : Store(Picture(width, height).data(), width, height) {}
  // pixels: width x height x 4 bytes (blue, green, red, alpha).
  Store(const uint8_t* pixels, int32_t width, int32_t height) {
    std::string templ = (std::filesystem::temp_directory_path() / "qon-chainbench-XXXXXX").string();
    if (!mkdtemp(templ.data())) return;
    dir = templ;
    constexpr int32_t kBlock = 65536;
    if (manager.InitRealMemory(int64_t{kBlock} * 2048, nullptr, 0, kBlock) != 0) return;
    section = manager.CreateSection(int64_t{kBlock} * 16, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
    if (!section) return;
    image = section->CreateTccb(4, nullptr, 0, -1, 0, "picture");
    if (!image) return;
    QonZTccbSequential* s = image->OpenSequential(QonZRect(0, 0, width, height), true, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < height && s; ++y) s->WriteLine(pixels + size_t(y) * size_t(width) * 4);
    QonZTccb::CloseSequential(s);
  }
  ~Store() {
    manager.Term();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

// The default class of a filter id through ApplyFilterParamClass over the
// picture of the given size in a tile store; items are pixels.
inline void RunParamClass(benchmark::State& state, int32_t id, int32_t channelMode, int32_t width, int32_t height) {
  Store store(width, height);
  if (!store.image) {
    state.SkipWithError("tile store not available");
    return;
  }
  std::unique_ptr<QonFBaseParamClass> c(CreateFilterParamClass(id, nullptr));
  for (auto _ : state) {
    const int16_t st = ApplyFilterParamClass(store.image, c.get(), nullptr, nullptr, nullptr, channelMode, nullptr, 0);
    if (st != 0) state.SkipWithError("ApplyFilterParamClass failed");
  }
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

#ifdef QON_HAVE_MAGICKCORE
// Pixels (blue, green, red, alpha; 8-bit) as a MagickCore image, MagickCore
// started once with one thread; null on failure.
inline Image* MagickImageOf(const uint8_t* bgra, int32_t width, int32_t height, ExceptionInfo* exception) {
  static const bool ready = [] {
    MagickCoreGenesis(nullptr, MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  (void)ready;
  return ConstituteImage(size_t(width), size_t(height), "BGRA", CharPixel, bgra, exception);
}

// The random picture of the given size as a MagickCore image.
inline Image* MagickPicture(int32_t width, int32_t height, ExceptionInfo* exception) {
  return MagickImageOf(Picture(width, height).data(), width, height, exception);
}

// A MagickCore operation (source, exception) -> new image over the picture;
// items are pixels.
template <class Operation>
void RunMagick(benchmark::State& state, int32_t width, int32_t height, Operation operation) {
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* source = MagickPicture(width, height, exception);
  if (!source) {
    state.SkipWithError("ConstituteImage failed");
    DestroyExceptionInfo(exception);
    return;
  }
  for (auto _ : state) {
    Image* result = operation(source, exception);
    if (!result) state.SkipWithError("the MagickCore operation failed");
    benchmark::DoNotOptimize(result);
    if (result) DestroyImage(result);
  }
  DestroyImage(source);
  DestroyExceptionInfo(exception);
  state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}
#endif

}  // namespace chainbench
