// Three channel plots of 256 smoothed bins into a 1024 x 256 rectangle, as
// the histogram window rebuilds them; the figure is plots per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "QonBasicLibs/drawing/ui/QonDrawHistogram.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// Times the plotting of three channels. The data is taken once, outside the timed loop, so
// smoothing is not measured. The drawer and its data live in an inner block and are gone before
// the tile store is shut down and its folder removed.
void BM_HistogramThreeChannelPlots(benchmark::State& state) {
  const std::string dir = plat::PrivateWorkFolder() + "/histplot-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const int64_t kMB = 1 << 20;
  if (QonXTccbHost::Init(64 * kMB, 256 * kMB, dir.c_str(), true, true, 64 * kMB, 65536) != 0) {
    state.SkipWithError("no tile store");
    return;
  }
  {
    auto* d = new QonDrawHistogramData;
    d->pixelCount = 6000 * 4000;
    // A fixed seed gives the same bins on every run.
    std::mt19937 rng(5);
    for (auto& b : d->bins) {
      b.Alloc(256, true);
      for (int32_t i = 0; i < 256; ++i) *b.At(i) = rng() % 400000;
    }
    QonDrawHistogram drawer;
    drawer.SetHistogramData(QonZObjRef(d));
    const QonZRect rect(0, 0, 1024, 256);
    const double scale = drawer.GetDefaultScale();
    for (auto _ : state) {
      for (int32_t mode = 0; mode < 3; ++mode) {
        QonZTccb* t = drawer.MakeUpHistogramOnTccb(mode, rect, scale);
        benchmark::DoNotOptimize(t);
        // Deleted within the loop, so images do not pile up in the store; the deletion is part of
        // the measured time.
        if (t) t->GetSection()->DeleteTccb(t);
      }
    }
    // Counts plots, three per iteration.
    state.SetItemsProcessed(state.iterations() * 3);
  }
  QonXTccbHost::Term();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HistogramThreeChannelPlots)->Unit(benchmark::kMillisecond);

}  // namespace
