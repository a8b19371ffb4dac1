// A 1920 x 1080 update of the preview drawing object with the fake pattern
// source: from a cold cache (every cell drawn by RenderSource) and from a
// warm one (every cell valid; RenderSource is not called). The counter
// RenderSource gives the calls per update.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/drawing/tests/PreviewTestSupport.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr int32_t kBlock = 65536;
const QonZRect kUpdate(0, 0, 1920, 1080);

struct Store {
  std::string dir;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;

  Store() {
    dir = plat::PrivateWorkFolder() + "/preview-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t bytes = int64_t{1920} * 1152 * 4;
    mgr.InitRealMemory(bytes * 8, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, bytes * 16);
  }
  ~Store() {
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

void Update(FakePreview* p, const QonZScaleOffset& outer) {
  QonZList results;
  p->BeginRender(0);
  benchmark::DoNotOptimize(p->Render(&results, kUpdate, const_cast<QonZScaleOffset*>(&outer), 1));
  p->EndRender();
  ClearResults(&results);
}

// Arg 0: cold (the caches are given up before each update); 1: warm.
void BM_PreviewUpdate1920x1080(benchmark::State& state) {
  Store& st = TheStore();
  const bool warm = state.range(0) == 1;
  const QonZScaleOffset outer;
  FakePreview p(st.sec, QonZRect(0, 0, 1920, 1080));
  p.spoilMargins = false;
  Update(&p, outer);
  const int32_t before = p.renders;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      p.DisposeCache();
      state.ResumeTiming();
    }
    Update(&p, outer);
  }
  state.counters["RenderSource"] =
      benchmark::Counter(double(p.renders - before), benchmark::Counter::kAvgIterations);
  state.SetLabel(warm ? "warm" : "cold");
}
BENCHMARK(BM_PreviewUpdate1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
