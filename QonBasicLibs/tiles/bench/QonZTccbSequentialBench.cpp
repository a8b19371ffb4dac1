// Line-by-line write and read of a 6000 x 4000 image of 3 x 16-bit pixels
// through the band accessor, with a pool that holds the whole image (in
// memory) and with one of 16 MiB (through the swap file), on the tile
// store's pool allocator. Reported as bytes per second of pixel data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "platform/PrivateWorkFolder.h"

namespace {

// Measures how fast whole images pass through the line accessor. Each benchmark builds a Store,
// which sets up the pool, the swap folder and a section, and then writes or reads the image line
// by line from top to bottom. The pool size decides whether the blocks can stay in memory or have
// to go through the swap file.
constexpr int32_t kBlock = 65536;
constexpr int32_t kWidth = 6000, kHeight = 4000, kBpp = 6;
constexpr int64_t kImageBytes = int64_t{kWidth} * kHeight * kBpp;

struct Store {
  std::string dir;
  QonYMemAlloc alloc;
  QonYTccbFileIO io;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;

  // The small pool is 16,777,216 bytes against an image of 144,000,000; the large one is twice the
  // image. The process id in the folder name keeps parallel runs apart.
  explicit Store(bool swap) {
    dir = plat::PrivateWorkFolder() + "/tccb-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const int64_t pool = swap ? int64_t{16} << 20 : kImageBytes * 2;
    mgr.InitRealMemory(pool, &alloc, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 64, "bench", dir.c_str(), &io, kImageBytes * 2);
  }
  ~Store() {
    // The manager is shut down before its folder is removed. It is also declared after alloc and
    // io, so it is destroyed before them.
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

bool WriteImage(QonZTccb* t, std::vector<uint16_t>& line) {
  QonZTccbSequential* s = t->OpenSequential({0, 0, kWidth, kHeight}, true, 0, 0, 17, nullptr, nullptr);
  if (!s) return false;
  bool ok = true;
  for (int32_t y = 0; y < kHeight && ok; ++y) {
    // Puts the line number in the first sample, so successive lines differ. The buffer must hold
    // kWidth * 3 samples, which is one line of 36,000 bytes.
    line[0] = static_cast<uint16_t>(y);
    ok = s->WriteLine(line.data()) == 0;
  }
  QonZTccb::CloseSequential(s);
  return ok;
}

void BM_WriteLines(benchmark::State& state) {
  Store st(state.range(0) != 0);
  if (!st.sec) {
    state.SkipWithError("no section");
    return;
  }
  std::vector<uint16_t> line(kWidth * 3);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint16_t>(i * 2654435761u);
  for (auto _ : state) {
    QonZTccb* t = st.sec->CreateTccb(kBpp, nullptr, 0, -1, 0, nullptr);
    if (!t || !WriteImage(t, line)) {
      state.SkipWithError("write failed");
      break;
    }
    // Deleting the image is kept out of the measured time.
    state.PauseTiming();
    t->DeleteSelf();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kImageBytes);
  state.counters["resident_blocks"] = st.mgr.GetPool().GetResidentCount();
}

void BM_ReadLines(benchmark::State& state) {
  Store st(state.range(0) != 0);
  std::vector<uint16_t> line(kWidth * 3, 0x1234);
  QonZTccb* t = st.sec ? st.sec->CreateTccb(kBpp, nullptr, 0, -1, 0, nullptr) : nullptr;
  if (!t || !WriteImage(t, line)) {
    state.SkipWithError("setup failed");
    return;
  }
  // Flushes what the setup left dirty before the timed loop starts, so those writes aren't charged
  // to the reads.
  st.sec->FlushDirty(-1);
  uint64_t sum = 0;
  for (auto _ : state) {
    QonZTccbSequential* s = t->OpenSequential({0, 0, kWidth, kHeight}, false, 0, 0, 17, nullptr, nullptr);
    for (int32_t y = 0; y < kHeight; ++y) {
      const uint8_t* p = s ? s->ReadLine() : nullptr;
      if (!p) {
        state.SkipWithError("read failed");
        break;
      }
      // Takes one byte from each line; together with DoNotOptimize below, this keeps the compiler
      // from dropping the work.
      sum += p[y % (kWidth * kBpp)];
    }
    QonZTccb::CloseSequential(s);
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * kImageBytes);
  state.counters["resident_blocks"] = st.mgr.GetPool().GetResidentCount();
}

// Argument 0: the pool holds the whole image; 1: a 16 MiB pool, so blocks go
// through the swap file.
BENCHMARK(BM_WriteLines)->ArgName("swap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is used, so waiting for the swap file counts as well as processor time.
BENCHMARK(BM_ReadLines)->ArgName("swap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
