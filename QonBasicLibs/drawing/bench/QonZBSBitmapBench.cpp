// Rendering a 6000 x 4000 surface at a quarter of its size: the first render
// (cache built) against one plain zoomed transfer of the same rectangle, and
// a second render over the filled cache.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr int32_t kBlock = 65536;
constexpr int32_t kWidth = 6000, kHeight = 4000;
// Comes to 1500 x 1000, the whole image at the quarter scale that both benchmarks pass.
const QonZRect kView(0, 0, kWidth / 4, kHeight / 4);

// Owns the scratch folder, the tile manager and the filled source image that both benchmarks
// share. The io object is declared before the manager, so it is destroyed after it.
struct Store {
  std::string dir;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* image = nullptr;

  Store() {
    dir = plat::PrivateWorkFolder() + "/bitmap-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    // 6000 x 4000 x 4 gives 96,000,000 bytes; the manager is given twice that.
    const int64_t bytes = int64_t{kWidth} * kHeight * 4;
    mgr.InitRealMemory(bytes * 2, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, bytes * 3);
    image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> band(size_t(kWidth) * 64);
    for (int32_t y = 0; y < kHeight; y += 64) {
      // The multiplier makes neighbouring pixels differ, y changes the values from band to band,
      // and the OR sets the alpha byte to 255.
      for (size_t i = 0; i < band.size(); ++i) band[i] = uint32_t(i * 2654435761u + uint32_t(y)) | 0xFF000000u;
      image->CopyBlocksFrom(QonZRect(0, y, kWidth, y + 64), QonZRect(0, 0, kWidth, 64), band.data(), kWidth, 64);
    }
  }
  ~Store() {
    // The manager is shut down before the folder its section was created in is removed. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call, which each benchmark makes ahead of its loop, so filling the image is
// not timed.
Store& TheStore() {
  static Store s;
  return s;
}

const QonZScaleOffset& Quarter() {
  static const QonZScaleOffset q(0.25, QonZPoint(0, 0));
  return q;
}

void BM_PlainZoomedTransfer(benchmark::State& state) {
  Store& st = TheStore();
  for (auto _ : state) {
    // A new destination for each pass, so creating and deleting it count in the measured time.
    QonZTccb* d = st.sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    benchmark::DoNotOptimize(TccbTransferRectZoomed(st.image, d, kView, &Quarter(), 0, false, nullptr));
    st.sec->DeleteTccb(d);
  }
}
BENCHMARK(BM_PlainZoomedTransfer)->Unit(benchmark::kMillisecond);

// Arg 0: first render (a new surface each time); 1: the second render.
void BM_SurfaceRender(benchmark::State& state) {
  Store& st = TheStore();
  QonZTccb* shared = st.sec->DuplicateTccb(st.image, -1, 0, nullptr);
  QonZBSBitmap warm(shared);
  warm.EnableCache();
  void* o = const_cast<QonZScaleOffset*>(&Quarter());
  {
    // Fills the cache of the warm surface before timing starts, so that argument 1 measures repeat
    // renders from its first pass.
    QonZList r;
    warm.BeginRender(0);
    warm.Render(&r, kView, o, 1);
    warm.EndRender();
  }
  for (auto _ : state) {
    QonZList r;
    if (state.range(0) == 0) {
      // A new surface has no cache from earlier passes; its duplication, construction and
      // destruction are timed along with the render.
      QonZBSBitmap b(st.sec->DuplicateTccb(st.image, -1, 0, nullptr));
      b.EnableCache();
      b.BeginRender(0);
      b.Render(&r, kView, o, 1);
      b.EndRender();
    } else {
      warm.BeginRender(0);
      warm.Render(&r, kView, o, 1);
      warm.EndRender();
    }
  }
}
BENCHMARK(BM_SurfaceRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
