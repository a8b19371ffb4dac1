// One frame of a 1920 x 1080 window painted from a 24-megapixel tiled image
// (6000 x 4000, 128 x 128 blocks, all in memory) on the headless 32-bit
// screen at scales 1 and 0.25, through the process's band of 192 x 192,
// against memcpy of the window's bytes in the same run. Milliseconds per
// frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/DeviceContext.h"

namespace {

constexpr int32_t kImageW = 6000, kImageH = 4000;
constexpr int32_t kWindowW = 1920, kWindowH = 1080;
// One block is 128 x 128 pixels of 4 bytes, 65536 bytes, and the memory and section sizes below
// are multiples of it.
constexpr int32_t kBlockBytes = 65536;

struct Scene {
  std::string folder;
  QonZTccbManager manager;
  QonZTccbSection* section = nullptr;
  QonZTccb* image = nullptr;
  std::unique_ptr<plat::DeviceContext> screen;
  QonXTccbDisp painter;
  // Set by the constructor's last step, so an early return leaves it false and Paint skips with an
  // error.
  bool ready = false;

  Scene() {
    // mkdtemp overwrites the six X characters in place. The folder name is stored after it
    // succeeds, so the destructor removes nothing otherwise.
    std::string templ = (std::filesystem::temp_directory_path() / "qonbenchXXXXXX").string();
    if (!mkdtemp(templ.data())) return;
    folder = templ;
    // Partial blocks count as whole ones: 47 across times 32 down is 1504, and 64 spare make 1568.
    const int64_t blocks = int64_t{kImageW / 128 + 1} * (kImageH / 128 + 1) + 64;
    if (manager.InitRealMemory(blocks * kBlockBytes, nullptr, 0, kBlockBytes) != 0) return;
    section = manager.CreateSection(blocks * kBlockBytes, "bench", folder.c_str(), nullptr, blocks * 2 * kBlockBytes);
    if (!section) return;
    image = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    if (!image) return;
    std::vector<uint32_t> row(size_t(kImageW) * 128);
    uint32_t v = 12345;
    for (int32_t y0 = 0; y0 < kImageH; y0 += 128) {
      // The last strip is short: 4000 - 3968 leaves 32 rows, so both rectangles use h while the
      // buffer stays 128 rows long.
      const int32_t h = std::min(128, kImageH - y0);
      for (auto& p : row) p = (v = v * 1664525u + 1013904223u) | 0xFF000000u;
      if (image->CopyBlocksFrom(QonZRect(0, y0, kImageW, y0 + h), QonZRect(0, 0, kImageW, h), row.data(), kImageW,
                                h) != 0)
        return;
    }
    if (!plat::DeviceContext::SetScreenSize(kWindowW, kWindowH, 32)) return;
    screen = plat::DeviceContext::CreateScreen();
    ready = painter.SetupTarget(screen.get(), image, 32, 192, 192, false) == 0;
  }
  // The painter lets go of its target while the screen member still exists, and the folder goes
  // after the manager has ended.
  ~Scene() {
    painter.ReleaseTarget();
    manager.Term();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

// Built on first use, before Paint enters its timed loop, and shared by both scales.
Scene& TheScene() {
  static Scene s;
  return s;
}

void Paint(benchmark::State& state, double scale) {
  Scene& s = TheScene();
  if (!s.ready) {
    state.SkipWithError("no scene");
    return;
  }
  QonZScaleOffset t;
  // Image point (500, 400) lands on the window's corner at either scale. At 0.25 the image ends at
  // (6000 - 500) * 0.25 = 1375 across and 900 down, so the rest of the window lies beyond it.
  t.SetXY(scale, -500 * scale, -400 * scale);
  const QonZRect window(0, 0, kWindowW, kWindowH);
  for (auto _ : state) benchmark::DoNotOptimize(s.painter.PaintImage(s.screen.get(), window, s.image, &t));
}

void BM_PaintScale1(benchmark::State& state) { Paint(state, 1.0); }
void BM_PaintScaleQuarter(benchmark::State& state) { Paint(state, 0.25); }

void BM_MemcpyWindow(benchmark::State& state) {
  // Both buffers are written here, before timing starts, so the loop does not pay for first
  // touching their memory.
  std::vector<uint8_t> from(size_t(kWindowW) * kWindowH * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}

}  // namespace

BENCHMARK(BM_MemcpyWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScaleQuarter)->Unit(benchmark::kMillisecond);
