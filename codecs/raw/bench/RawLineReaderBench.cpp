// Reading a 24-megapixel packed NEF line by line through the NEF reader
// and, in the same run, LibRaw's unpack() of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
#define QON_HAVE_LIBRAW 1
#endif

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

namespace {

constexpr int kWidth = 6048;
constexpr int kHeight = 4032;

// The static is filled by the first call and then kept, so both benchmarks read the same bytes.
// Each calls this ahead of its timing loop, which keeps the making of the file off the clock.
const std::vector<uint8_t>& PackedNef() {
  static std::vector<uint8_t> b = [] {
    qon_readertest::NefLayout f;
    f.width = kWidth;
    f.height = kHeight;
    f.compression = 1;
    f.rowsPerStrip = 64;
    f.values = qon_readertest::Ramp(kWidth, kHeight, 11);
    return qon_readertest::WriteNefLayout(f);
  }();
  return b;
}

void BM_NefReaderLines(benchmark::State& state) {
  const std::vector<uint8_t>& file = PackedNef();
  for (auto _ : state) {
    // A new storage and reader in each iteration start again at the first line; Open is therefore
    // part of the time measured here.
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonBRawReadNikonNEF reader;
    int32_t w = 0, h = 0;
    if (reader.Open(&storage, &w, &h, nullptr, nullptr, nullptr) != 0) {
      state.SkipWithError("the reader could not open the file");
      break;
    }
    uint64_t sum = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t* l = reader.ReadNextLine();
      if (!l) {
        state.SkipWithError("a line failed");
        break;
      }
      // One value per line enters the sum, at a column that moves with the row; the modulo keeps
      // the index inside the line when h exceeds w.
      sum += l[y % w];
    }
    benchmark::DoNotOptimize(sum);
  }
  // Items are pixels, 6048 x 4032 = 24,385,536 per iteration; the iteration count is widened first
  // so that the product is made in 64 bits.
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_NefReaderLines)->Unit(benchmark::kMillisecond);

#ifdef QON_HAVE_LIBRAW
// Opening (identification) is not timed.
void BM_NefLibRawUnpack(benchmark::State& state) {
  const std::vector<uint8_t>& file = PackedNef();
  LibRaw proc;
  for (auto _ : state) {
    state.PauseTiming();
    int st = proc.open_buffer(const_cast<uint8_t*>(file.data()), file.size());
    state.ResumeTiming();
    if (st != LIBRAW_SUCCESS || proc.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not unpack the file");
      break;
    }
    benchmark::DoNotOptimize(proc.imgdata.rawdata.raw_alloc);
    state.PauseTiming();
    // Releases the unpacked image, untimed, so that the same object can open the buffer again.
    proc.recycle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_NefLibRawUnpack)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
