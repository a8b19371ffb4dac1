// A 2000 x 2000 enhanced-metafile layer drawn in 256 x 256 tiles, against
// the same picture drawn whole in one pass (the goal: the tiles within 1.5
// times the whole).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "QonBasicLibs/QonY/text/QonYBSGDI.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "platform/PrivateWorkFolder.h"
#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"

namespace {

// Measures what drawing a metafile layer tile by tile costs beside drawing it in one call. Picture
// records a busy page into an enhanced metafile, Store hands it to a layer object and sets up the
// tile storage and a target image, and BM_GdiLayer2000 paints that object into the target either
// way. Both runs share the one Store, which is built before the timed loop starts.
constexpr int32_t kBlock = 65536;
constexpr int32_t kSize = 2000, kTile = 256;

// A busy page: a grid of boxes, lines across, curved filled figures.
plat::EnhMetafile* Picture() {
  std::unique_ptr<plat::DeviceContext> dc = plat::DeviceContext::CreateEnhMetafile();
  dc->SetROP2(plat::kR2Nop);
  // Under the no-operation mode these two pixels mark nothing, yet they put (0, 0) and (2000,
  // 2000) into the recording; the copy mode must be back before the visible drawing.
  dc->SetPixel(0, 0, 0);
  dc->SetPixel(kSize, kSize, 0);
  dc->SetROP2(plat::kR2CopyPen);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      dc->SelectPen(plat::SolidPen(plat::Rgb(x * 12, y * 12, 90), 1 + (x + y) % 3));
      dc->SelectBrush(plat::SolidBrush(plat::Rgb(250 - x * 10, 40 + y * 10, 128)));
      dc->Rectangle(x * 100 + 5, y * 100 + 5, x * 100 + 80, y * 100 + 70);
    }
  dc->SelectPen(plat::SolidPen(plat::Rgb(0, 0, 0), 2));
  for (int32_t i = 0; i < 100; ++i) {
    dc->MoveTo(0, i * 20);
    dc->LineTo(kSize - 1, kSize - 1 - i * 20);
  }
  dc->SelectBrush(plat::SolidBrush(plat::Rgb(20, 200, 220)));
  for (int32_t i = 0; i < 50; ++i) {
    const int32_t x = (i * 397) % 1800, y = (i * 613) % 1800;
    dc->BeginPath();
    dc->MoveTo(x, y + 100);
    // Two cubic curves of three points each go on from the current point (x, y + 100) and come
    // back to it.
    const plat::Point c[] = {{x + 30, y - 40}, {x + 170, y + 10}, {x + 200, y + 100},
                             {x + 150, y + 220}, {x + 40, y + 180}, {x, y + 100}};
    dc->PolyBezierTo(c, 6);
    dc->CloseFigure();
    dc->EndPath();
    dc->StrokeAndFillPath();
  }
  return dc->CloseEnhMetafile();
}

struct Store {
  std::string dir;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  std::unique_ptr<QonYBSGDI> object;
  QonZTccb* target = nullptr;
  Store() {
    dir = plat::PrivateWorkFolder() + "/gdi-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t bytes = int64_t{kSize} * kSize * 4 * 4;
    mgr.InitRealMemory(bytes, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, bytes);
    object.reset(new QonYBSGDI(sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr)));
    plat::EnhMetafile* mf = Picture();
    object->SetEnhMetafile(mf);
    plat::DeleteEnhMetaFile(mf);
    target = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  }
  ~Store() {
    // The layer object goes first, since its image comes from a section that mgr created; the
    // folder goes after Term, as the section was created in it. The error code keeps a failed
    // removal from throwing out of the destructor.
    object.reset();
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

// Argument 0: in tiles; 1: whole.
void BM_GdiLayer2000(benchmark::State& state) {
  Store& s = TheStore();
  const QonZScaleOffset q;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      benchmark::DoNotOptimize(s.object->PaintToTccb(s.target, QonZRect(0, 0, kSize, kSize), q));
      continue;
    }
    // Eight starts a side, 0 to 1792, make 64 calls; the last row and column stop at 2000 and are
    // 208 pixels deep instead of 256.
    for (int32_t y = 0; y < kSize; y += kTile)
      for (int32_t x = 0; x < kSize; x += kTile)
        benchmark::DoNotOptimize(s.object->PaintToTccb(
            s.target, QonZRect(x, y, std::min(kSize, x + kTile), std::min(kSize, y + kTile)), q));
  }
}
BENCHMARK(BM_GdiLayer2000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
