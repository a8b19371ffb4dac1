// A 1920 x 1080 32-bit BitBlt against memcpy of the same rows (the peer),
// and a same-size 24 -> 32 StretchDIBits. Figures in bytes per second of
// destination pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ui/DeviceContext.h"

namespace {

// Three timings over one 1920 x 1080 frame: a row-by-row memcpy, a BitBlt between two memory
// contexts, and a 24-bit StretchDIBits into a compatible bitmap. Buffers and bitmaps are set up
// before the timed loop, so that cost stays out of the figures, and each run credits 1920 * 1080 *
// 4 = 8,294,400 bytes per iteration, which makes the rates directly comparable.
constexpr int32_t kW = 1920, kH = 1080;

void BM_MemcpyRows32(benchmark::State& state) {
  std::vector<uint8_t> a(size_t(kW) * kH * 4, 1), b(a.size());
  const size_t row = size_t(kW) * 4;
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) std::memcpy(b.data() + y * row, a.data() + y * row, row);
    // With the clobber after it, this forces the compiler to really store the copied rows.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_MemcpyRows32);

void BM_BitBlt32(benchmark::State& state) {
  auto src = plat::DeviceContext::CreateMemory();
  auto dst = plat::DeviceContext::CreateMemory();
  src->SelectBitmap(plat::Bitmap::CreateCompatible(kW, kH));
  dst->SelectBitmap(plat::Bitmap::CreateCompatible(kW, kH));
  src->FillRect({0, 0, kW, kH}, plat::SolidBrush(0x336699));
  for (auto _ : state) {
    dst->BitBlt(0, 0, kW, kH, src.get(), 0, 0, plat::kSrcCopy);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_BitBlt32);

void BM_StretchDIBits24To32(benchmark::State& state) {
  // The negative height asks for top-down rows; 1920 * 3 = 5760 bytes is already a multiple of
  // four, so rows need no padding.
  auto section = plat::Bitmap::CreateSection(kW, -kH, 24);
  auto dst = plat::DeviceContext::CreateMemory();
  dst->SelectBitmap(plat::Bitmap::CreateCompatible(kW, kH));
  std::memset(section->Bits(), 0x5A, size_t(section->ImageBytes()));
  const plat::BitmapInfoHeader& h = section->Header();
  for (auto _ : state) {
    // 24-bit pixels have no colour table, so the header alone can stand for the BitmapInfo.
    dst->StretchDIBits(0, 0, kW, kH, 0, 0, kW, kH, section->Bits(), size_t(section->ImageBytes()),
                       reinterpret_cast<const plat::BitmapInfo*>(&h), sizeof h, 0, plat::kSrcCopy);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_StretchDIBits24To32);

}  // namespace
