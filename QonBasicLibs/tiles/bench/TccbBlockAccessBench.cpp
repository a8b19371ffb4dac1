// What one thread pays for block access: single pixels read and written, a
// block locked for reading and let go, and a whole image copied out by
// rectangles and by the line reader, over a 1024 x 1024 image of 4-byte
// pixels in 128 x 128 blocks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// Times the tile store from a single thread, with each benchmark building its own store and image
// before the timed loop starts. The random pixel cases and the block lock count items, while the
// two whole-image reads count bytes, 4 MiB an iteration, so those two rates compare directly. A
// block of 65536 bytes holds 16384 pixels, so the image is a grid of 8 x 8 blocks.
constexpr int32_t kBlock = 65536, kSide = 1024;

struct Image {
  std::string dir;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* t = nullptr;

  Image() {
    dir = plat::PrivateWorkFolder() + "/tccb-access-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t bytes = int64_t{kSide} * kSide * 4 * 2;
    if (mgr.InitRealMemory(bytes, nullptr, 0, kBlock) != 0) return;
    sec = mgr.CreateSection(bytes, "bench", dir.c_str(), nullptr, bytes * 2);
    if (!sec) return;
    t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> px(size_t(kSide) * kSide);
    // The odd multiplier maps the indices to different low 24 bits, so no two pixels are equal
    // even after the alpha byte is forced to 255.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    t->CopyBlocksFrom(QonZRect(0, 0, kSide, kSide), QonZRect(0, 0, kSide, kSide), px.data(), kSide, kSide);
  }
  ~Image() {
    // The store has to end before its folder is deleted from under it.
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_GetPixel(benchmark::State& state) {
  Image im;
  uint32_t x = 1, sum = 0;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    uint32_t v;
    // Coordinates come from bits 8 to 17 and 20 to 29, because the lowest bits of such a generator
    // repeat after very few steps.
    im.t->GetPixel(int32_t(x >> 8) & (kSide - 1), int32_t(x >> 20) & (kSide - 1), &v);
    sum += v;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetPixel);

void BM_SetPixel(benchmark::State& state) {
  Image im;
  uint32_t x = 1;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    const uint32_t v = x | 0xFF000000u;
    im.t->SetPixel(int32_t(x >> 8) & (kSide - 1), int32_t(x >> 20) & (kSide - 1), &v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetPixel);

void BM_LockBlockRead(benchmark::State& state) {
  Image im;
  int32_t i = 0;
  for (auto _ : state) {
    QonZTccbBlockRef ref;
    // The low three bits of i pick the column and the next three the row: i = 10 locks block (2,
    // 1), and after 64 turns the walk starts again.
    im.t->LockBlockRead(&ref, i & 7, (i >> 3) & 7);
    benchmark::DoNotOptimize(ref.data);
    im.t->UnlockBlock(&ref, false);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockBlockRead);

void BM_CopyRectPixels(benchmark::State& state) {
  Image im;
  std::vector<uint32_t> out(size_t(kSide) * kSide);
  for (auto _ : state) {
    im.t->CopyRectPixels(QonZRect(0, 0, kSide, kSide), QonZRect(0, 0, kSide, kSide), out.data(), kSide, kSide);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_CopyRectPixels);

void BM_SequentialRead(benchmark::State& state) {
  Image im;
  for (auto _ : state) {
    // Opening and closing the reader is part of the measured time.
    QonZTccbSequential* s = im.t->OpenSequential(QonZRect(0, 0, kSide, kSide), false, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < kSide; ++y) benchmark::DoNotOptimize(s->ReadLine());
    QonZTccb::CloseSequential(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_SequentialRead);

}  // namespace
