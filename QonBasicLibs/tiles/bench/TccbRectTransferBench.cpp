// Rectangle transfers between two 24-megapixel BGRA tiled images (6000 x
// 4000, 64 KB blocks, real memory large enough that nothing is swapped):
// the block copy to an unaligned point, the colour blend by a half alpha,
// and nearest-neighbour resampling to half size. BM_Memcpy of the block-codec
// benchmark in the same program copies the same 96 MB in the same run.
// Rates in megabytes of destination pixels a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

namespace {
constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr int64_t kBytes = int64_t{kWidth} * kHeight * 4;

struct Store {
  QonZTccbManager manager;
  QonZTccbSection* section = nullptr;
  QonZTccb* source = nullptr;
  QonZTccb* destination = nullptr;
  Store() {
    const std::string folder = (std::filesystem::temp_directory_path() / ("qon-bench-transfer-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    manager.InitRealMemory(int64_t{1} << 30, nullptr, 0, 65536);
    section = manager.CreateSection(int64_t{64} << 20, "bench", folder.c_str(), nullptr, int64_t{4} << 30);
    if (!section) return;
    source = section->CreateTccb(4, nullptr, 0, -1, 1, "source");
    destination = section->CreateTccb(4, nullptr, 0, -1, 2, "destination");
    if (!source || !destination) return;
    const QonZRect r(0, 0, kWidth, kHeight);
    QonZTccbSequential* w = source->OpenSequential(r, true, 0, 0, 17, nullptr, nullptr);
    std::vector<uint32_t> line(kWidth);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) line[x] = 0x80000000u | uint32_t(x * 7 + y * 3) * 0x010101u;
      w->WriteLine(line.data());
    }
    QonZTccb::CloseSequential(w);
    ready = true;
  }
  bool ready = false;
};

// The store, or null (and the benchmark skipped) when it cannot be made.
Store* TheStore(benchmark::State& state) {
  static Store s;
  if (!s.ready) state.SkipWithError("no tile store");
  return s.ready ? &s : nullptr;
}

void Rate(benchmark::State& state, int64_t bytes) {
  state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}
}  // namespace

static void BM_TccbCopyRect(benchmark::State& state) {
  Store* store = TheStore(state);
  if (!store) return;
  Store& s = *store;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        TccbCopyRect(s.source, QonZRect(0, 0, kWidth, kHeight), s.destination, QonZPoint(37, 11)));
  Rate(state, kBytes);
}
BENCHMARK(BM_TccbCopyRect)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TccbBlendRect(benchmark::State& state) {
  Store* store = TheStore(state);
  if (!store) return;
  Store& s = *store;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        TccbTransferAtPoint(s.source, QonZRect(0, 0, kWidth, kHeight), s.destination, QonZPoint(37, 11), 1, false));
  Rate(state, kBytes);
}
BENCHMARK(BM_TccbBlendRect)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TccbResampleHalf(benchmark::State& state) {
  Store* store = TheStore(state);
  if (!store) return;
  Store& s = *store;
  QonZScaleOffset half;
  half.SetXY(0.5, 0, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        TccbTransferRect(s.source, s.destination, QonZRect(0, 0, kWidth / 2, kHeight / 2), &half, 0, false));
  Rate(state, kBytes / 4);
}
BENCHMARK(BM_TccbResampleHalf)->Unit(benchmark::kMillisecond)->UseRealTime();
