// What tile memory costs a decode: the 24-megapixel 4:2:0 JPEG decoded into
// a tiled image whose pool memory was never touched (fresh) and into a
// section whose pool already holds the freed blocks of an earlier image
// (warm), beside the independent library decoding into a freshly allocated
// full-image buffer (the peer of the fresh case) and into one row buffer.
// Both tile cases use the tile store's own pool allocator. Every case
// reports the minor page faults per decode (getrusage). The paired case
// prints the ratio of ours into a fresh store to the library into a fresh
// buffer, and the minor faults of five decodes into one fresh store.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonYMemAlloc.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/bench/JpegBenchFiles.h"
#include "codecs/jpeg/bench/JpegBenchPairs.h"

namespace {

constexpr int kWidth = kBenchWidth;
constexpr int kHeight = kBenchHeight;
constexpr int32_t kBlock = 65536;

// The picture of the decode benchmark (4:2:0).
const std::vector<uint8_t>& TestJpeg() {
  static const std::vector<uint8_t> file = MakeBenchJpeg(2, 2, false);
  return file;
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// A tile store on the pool allocator, with room for two images.
struct TileStore {
  std::string dir;
  QonYMemAlloc alloc;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;

  TileStore() {
    dir = (std::filesystem::temp_directory_path() / "qonjpegfreshXXXXXX").string();
    if (!mkdtemp(dir.data())) {
      dir.clear();
      return;
    }
    if (mgr.InitRealMemory(int64_t{kBlock} * 4096, &alloc, 0, kBlock) != 0) return;
    sec = mgr.CreateSection(int64_t{kBlock} * 4096, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
  }
  ~TileStore() {
    mgr.Term();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  bool Decode() {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    if (!t) return false;
    const std::vector<uint8_t>& file = TestJpeg();
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    const bool ok = ReadJpegToTccb(&storage, t, false) == 0;
    sec->DeleteTccb(t);
    return ok;
  }
};

void Report(benchmark::State& state, long faults) {
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  state.counters["minflt_per_decode"] =
      benchmark::Counter(static_cast<double>(faults) / static_cast<double>(state.iterations() ? state.iterations() : 1));
}

void BM_DecodeToTilesFresh(benchmark::State& state) {
  TestJpeg();
  long faults = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<TileStore>();
    if (!store->sec) {
      state.SkipWithError("no section");
      break;
    }
    const long before = MinorFaults();
    state.ResumeTiming();
    if (!store->Decode()) state.SkipWithError("decode failed");
    state.PauseTiming();
    faults += MinorFaults() - before;
    store.reset();
    state.ResumeTiming();
  }
  Report(state, faults);
}
BENCHMARK(BM_DecodeToTilesFresh)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeToTilesWarm(benchmark::State& state) {
  TileStore store;
  if (!store.sec || !store.Decode()) {  // leaves the freed blocks of one image
    state.SkipWithError("no section");
    return;
  }
  const long before = MinorFaults();
  for (auto _ : state)
    if (!store.Decode()) state.SkipWithError("decode failed");
  Report(state, MinorFaults() - before);
}
BENCHMARK(BM_DecodeToTilesWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library into RGBX rows of a buffer of the whole image (four bytes a
// pixel, as the tiled image holds them), allocated for each decode; or
// into one row buffer.
void LibraryDecode(uint8_t* out, size_t rowStride, bool oneRow) {
  const std::vector<uint8_t>& file = TestJpeg();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBX;
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = out + (oneRow ? 0 : static_cast<size_t>(cinfo.output_scanline) * rowStride);
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

void BM_LibraryDecodeFreshBuffer(benchmark::State& state) {
  TestJpeg();
  const size_t stride = static_cast<size_t>(kWidth) * 4;
  const long before = MinorFaults();
  for (auto _ : state) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(stride * kHeight));
    if (!buffer) {
      state.SkipWithError("no memory");
      break;
    }
    LibraryDecode(buffer, stride, false);
    benchmark::DoNotOptimize(buffer);
    state.PauseTiming();
    std::free(buffer);
    state.ResumeTiming();
  }
  Report(state, MinorFaults() - before);
}
BENCHMARK(BM_LibraryDecodeFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryDecodeRowBuffer(benchmark::State& state) {
  TestJpeg();
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 4);
  const long before = MinorFaults();
  for (auto _ : state) {
    LibraryDecode(row.data(), 0, true);
    benchmark::DoNotOptimize(row.data());
  }
  Report(state, MinorFaults() - before);
}
BENCHMARK(BM_LibraryDecodeRowBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours into a store made for the decode and ended after it, against the
// library into a buffer allocated for the decode and freed after it; then
// five decodes into one fresh store, counted in minor faults.
void BM_PairedFreshTiles(benchmark::State& state) {
  TestJpeg();
  const size_t stride = static_cast<size_t>(kWidth) * 4;
  for (auto _ : state) {
    ReportBenchPairs(state, RunBenchPairs(
                                [] {
                                  TileStore store;
                                  return store.sec && store.Decode();
                                },
                                [stride] {
                                  auto* buffer = static_cast<uint8_t*>(std::malloc(stride * kHeight));
                                  if (!buffer) return false;
                                  LibraryDecode(buffer, stride, false);
                                  benchmark::DoNotOptimize(buffer);
                                  std::free(buffer);
                                  return true;
                                }));
    state.PauseTiming();
    {
      TileStore store;
      const long before = MinorFaults();
      for (int i = 0; i < 5; ++i)
        if (!store.sec || !store.Decode()) state.SkipWithError("decode failed");
      state.counters["minflt5"] = static_cast<double>(MinorFaults() - before);
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PairedFreshTiles)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
