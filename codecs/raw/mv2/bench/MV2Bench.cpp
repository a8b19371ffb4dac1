// MV2 demosaic core over a 6000 x 4000 Bayer mosaic: judge masks, pattern
// lookup and develop per line, as the demosaic stage joins them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/mv2/QonZMV2.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kStride = kWidth + 6;

// Pattern tables made by the shipped table's rule would need the file;
// any valid table costs the same, so the benchmark uses kernel pairs that
// vary with the mask.
std::vector<uint8_t> TableBytes() {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(256);
  for (uint32_t m = 0; m < 256; ++m) put((m % 15) | ((m / 15) % 15) << 16);
  put(1024);
  for (uint32_t m = 0; m < 1024; ++m) put((m % 3) | ((m / 3) % 3) << 16);
  return b;
}

void BM_JudgeAndDevelop24MP(benchmark::State& state) {
  std::vector<uint16_t> mosaic(size_t(kStride) * (kHeight + 4));
  std::mt19937 rng(3);
  for (size_t i = 0; i < mosaic.size(); ++i) mosaic[i] = uint16_t(1000 + (i % 7) * 40 + rng() % 120);
  const std::vector<uint8_t> table = TableBytes();
  QonZMV2 mv2;
  QonZStorageMemBrowse s(table.data(), int32_t(table.size()));
  if (mv2.LoadTables(&s) != 0) {
    state.SkipWithError("tables");
    return;
  }
  const uint32_t* tables[2] = {mv2.GetTable(0), mv2.GetTable(1)};
  std::vector<uint32_t> masks(kWidth), entries(kWidth);
  std::vector<uint16_t> out(4 * kWidth);
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y) {
      QonZMV2Rows rows;
      for (int k = 0; k < 5; ++k) rows.row[k] = &mosaic[size_t(y + k) * kStride];
      const int32_t phase = (y & 1) ? 2 : 0;
      mv2.GetJudge().JudgeLine(masks.data(), rows, phase, kWidth, 1);
      for (int x = 0; x < kWidth; x += 2) {
        // Phase 0 rows: non-green, green; phase 2 rows: green, non-green.
        entries[x] = tables[phase == 2][masks[x]];
        entries[x + 1] = tables[phase == 0][masks[x + 1]];
      }
      mv2.GetDevelop().DevelopLine(out.data(), rows, phase, entries.data(), kWidth, 1);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_JudgeAndDevelop24MP)->Unit(benchmark::kMillisecond);

}  // namespace
