// What the first write of an image's blocks costs: a 6000 x 4000 image of
// 4-byte pixels written line by line into a tiled image whose pool memory
// was never touched (fresh) and into a section whose pool holds the freed
// blocks of an earlier image (warm), through the line accessor (every block
// starts as a copy of the default block; orientation 1 and the rotating 6)
// and through the band accessor (whole blocks, no copy), beside the same
// lines written into a freshly allocated buffer of the whole image. The
// pool sits on the tile store's allocator. Each case reports the minor page
// faults per image (getrusage).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr int32_t kBlock = 65536;
constexpr int32_t kWidth = 6000, kHeight = 4000, kBpp = 4;
constexpr int64_t kImageBytes = int64_t{kWidth} * kHeight * kBpp;
constexpr uint32_t kFill = 0xFF102030u;

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

struct Store {
  std::string dir;
  QonYMemAlloc alloc;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;

  Store() {
    static int serial = 0;
    dir = plat::PrivateWorkFolder() + "/tccb-first-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    std::filesystem::create_directories(dir);
    if (mgr.InitRealMemory(kImageBytes * 2, &alloc, 0, kBlock) != 0) return;
    sec = mgr.CreateSection(kImageBytes * 2, "bench", dir.c_str(), nullptr, kImageBytes * 4);
  }
  ~Store() {
    mgr.Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::vector<uint32_t>& Line() {
  static const std::vector<uint32_t> line = [] {
    std::vector<uint32_t> v(kWidth > kHeight ? kWidth : kHeight);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint32_t>(i * 2654435761u);
    return v;
  }();
  return line;
}

// kind 1 / 6: the line accessor in that orientation; 0: the band accessor.
bool WriteImage(QonZTccbSection* sec, int kind) {
  QonZTccb* t = sec->CreateTccb(kBpp, &kFill, 4, -1, 0, nullptr);
  if (!t) return false;
  const QonZRect rect(0, 0, kWidth, kHeight);
  const uint32_t* line = Line().data();
  bool ok = true;
  if (kind == 0) {
    QonZTccbSequential* s = t->OpenSequential(rect, true, 0, 0, 17, nullptr, nullptr);
    ok = s != nullptr;
    for (int32_t y = 0; y < kHeight && ok; ++y) ok = s->WriteLine(line) == 0;
    QonZTccb::CloseSequential(s);
  } else {
    QonZTccbLineAccess access;
    ok = access.Open(t, kind, true, &rect) == 0;
    const int32_t lines = kind <= 4 ? kHeight : kWidth;
    for (int32_t i = 0; i < lines && ok; ++i) ok = access.WriteLine(line) == 0;
    access.Close();
  }
  sec->DeleteTccb(t);
  return ok;
}

void Report(benchmark::State& state, long faults) {
  state.SetBytesProcessed(state.iterations() * kImageBytes);
  state.counters["minflt_per_image"] =
      static_cast<double>(faults) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}

void BM_FirstWriteFresh(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Line();
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<Store>();
    if (!store->sec) {
      state.SkipWithError("no section");
      break;
    }
    const long before = MinorFaults();
    state.ResumeTiming();
    if (!WriteImage(store->sec, kind)) state.SkipWithError("write failed");
    state.PauseTiming();
    faults += MinorFaults() - before;
    store.reset();
    state.ResumeTiming();
  }
  Report(state, faults);
}

void BM_FirstWriteWarm(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Store store;
  if (!store.sec || !WriteImage(store.sec, kind)) {
    state.SkipWithError("no section");
    return;
  }
  const long before = MinorFaults();
  for (auto _ : state)
    if (!WriteImage(store.sec, kind)) state.SkipWithError("write failed");
  Report(state, MinorFaults() - before);
}

// The peer: the same lines into a buffer of the whole image, allocated for
// each image.
void BM_FirstWriteFreshBuffer(benchmark::State& state) {
  const uint32_t* line = Line().data();
  const size_t stride = size_t{kWidth} * kBpp;
  const long before = MinorFaults();
  for (auto _ : state) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(stride * kHeight));
    if (!buffer) {
      state.SkipWithError("no memory");
      break;
    }
    for (int32_t y = 0; y < kHeight; ++y) std::memcpy(buffer + y * stride, line, stride);
    benchmark::DoNotOptimize(buffer);
    state.PauseTiming();
    std::free(buffer);
    state.ResumeTiming();
  }
  Report(state, MinorFaults() - before);
}

BENCHMARK(BM_FirstWriteFresh)->ArgName("access")->Arg(1)->Arg(6)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstWriteWarm)->ArgName("access")->Arg(1)->Arg(6)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstWriteFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
