// Page-in and page-out throughput of the virtual memory through a small pool:
// every lock of a page that is not resident reads it from the swap file and
// gives up the least recently used page, writing it first when modified.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZMemVirtualManager.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr int32_t kBlock = 256 * 1024;

struct Setup {
  QonZMemVirtualManager mgr;
  QonZMemVirtual* sec = nullptr;
  std::vector<int32_t> pages;

  Setup(int64_t poolBytes, int64_t pageBytes, const char* tag) {
    mgr.Init(kBlock, static_cast<int32_t>(poolBytes / kBlock), nullptr);
    const int32_t n = static_cast<int32_t>(pageBytes / kBlock);
    std::string base = plat::PrivateWorkFolder() + "/bench-" + tag + "-" + std::to_string(getpid());
    sec = mgr.CreateSection(n, base.c_str(), nullptr, 0, n);
    if (!sec) return;
    for (int32_t i = 0; i < n; ++i) {
      int32_t h = sec->AllocHandle();
      void* p = sec->LockWrite(h, true);
      std::memset(p, i & 0xFF, kBlock);
      sec->UnlockWrite(&h, p, true);
      pages.push_back(h);
    }
  }
};

// Sweeps over all pages with read locks: each lock pages one page in and
// one clean page out (no write).
void BM_PageIn(benchmark::State& state) {
  Setup s(state.range(0) << 20, state.range(1) << 20, "in");
  if (!s.sec) {
    state.SkipWithError("no swap section");
    return;
  }
  s.sec->WriteBackModified(-1);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t h : s.pages) {
      const void* p = s.sec->LockRead(h);
      benchmark::DoNotOptimize(p);
      s.sec->UnlockRead(h);
      bytes += kBlock;
    }
  }
  state.SetBytesProcessed(bytes);
}

// Sweeps with write locks that modify every page: each lock pages one page
// in and writes a modified page out.
void BM_PageInOut(benchmark::State& state) {
  Setup s(state.range(0) << 20, state.range(1) << 20, "inout");
  if (!s.sec) {
    state.SkipWithError("no swap section");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t h : s.pages) {
      int32_t idx = h;
      auto* p = static_cast<uint8_t*>(s.sec->LockWrite(idx, false));
      p[0] ^= 1;
      s.sec->UnlockWrite(&idx, p, true);
      bytes += 2 * int64_t{kBlock};  // one page read, one written
    }
  }
  state.SetBytesProcessed(bytes);
}

}  // namespace

// 64 MiB pool, 512 MiB of pages.
BENCHMARK(BM_PageIn)->Args({64, 512})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageInOut)->Args({64, 512})->Unit(benchmark::kMillisecond);
