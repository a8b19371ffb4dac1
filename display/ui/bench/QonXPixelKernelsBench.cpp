// CopyBlock and ScaleBlock at scale 0.5 of the default processor class,
// 24 megapixels of 128 x 128 blocks into a 32-bit band of 512 x 512, against
// memcpy of the same block rows into the same band rows in the same run.
// Reported as source megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/QonXPixelKernels.h"
#include "display/ui/QonXTccbDisp.h"
#include "platform/CpuFeatures.h"

namespace {

constexpr int32_t kBlock = 128;
constexpr int32_t kBand = 512;
constexpr int32_t kBlocks = 24000000 / (kBlock * kBlock) + 1;  // 1465 blocks, 24 MP
constexpr int32_t kBandRow = kBand * 4;

struct Data {
  std::vector<uint32_t> blocks;
  std::vector<uint8_t> band;
  QonXKernelTable table;
  Data() : blocks(size_t(kBlocks) * kBlock * kBlock), band(size_t(kBand) * kBandRow) {
    uint32_t v = 12345;
    for (auto& p : blocks) p = (v = v * 1664525u + 1013904223u);
    QonXTccbDisp::BuildDisplayPalette(1.8, 1.8, 1.8);
    QonXTccbDisp::InitDitherTables();
    table = QonXKernelsFor(QonXKernelClassOf(plat::GetCpuFeatures()), 32, false);
  }
  const uint32_t* Block(int32_t i) const { return blocks.data() + size_t(i) * kBlock * kBlock; }
  // Blocks go to the band's 4 x 4 places (2 x 2 at scale 0.5: 8 x 8 places).
  uint8_t* Place(int32_t i, int32_t size) {
    const int32_t per = kBand / size;
    const int32_t x = (i % per) * size, y = ((i / per) % per) * size;
    return band.data() + size_t(y) * kBandRow + size_t(x) * 4;
  }
};

Data& TheData() {
  static Data d;
  return d;
}

void Report(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(kBlocks) * kBlock * kBlock / 1e6 * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_CopyBlock(benchmark::State& state) {
  Data& d = TheData();
  for (auto _ : state) {
    for (int32_t i = 0; i < kBlocks; ++i) d.table.copyBlock(kBlock, kBlock, d.Block(i), d.Place(i, kBlock), kBandRow);
    benchmark::DoNotOptimize(d.band.data());
  }
  Report(state);
}

void BM_MemcpyRows(benchmark::State& state) {
  Data& d = TheData();
  for (auto _ : state) {
    for (int32_t i = 0; i < kBlocks; ++i) {
      const uint32_t* s = d.Block(i);
      uint8_t* p = d.Place(i, kBlock);
      for (int32_t y = 0; y < kBlock; ++y) std::memcpy(p + size_t(y) * kBandRow, s + size_t(y) * kBlock, kBlock * 4);
    }
    benchmark::DoNotOptimize(d.band.data());
  }
  Report(state);
}

void BM_ScaleBlockHalf(benchmark::State& state) {
  Data& d = TheData();
  for (auto _ : state) {
    for (int32_t i = 0; i < kBlocks; ++i)
      d.table.scaleBlock(kBlock, kBlock, d.Block(i), kBlock / 2, kBlock / 2, d.Place(i, kBlock / 2), kBandRow);
    benchmark::DoNotOptimize(d.band.data());
  }
  Report(state);
}

}  // namespace

BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaleBlockHalf)->Unit(benchmark::kMillisecond);
