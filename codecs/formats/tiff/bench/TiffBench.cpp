// TIFF through the codec layer against libtiff's own scanline calls, on a
// 24-megapixel 8-bit RGB uncompressed image, in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/tiff/QonBGDtiffv34.h"
#include "codecs/formats/tiff/QonBGEtiffv34.h"
#include "platform/tests/TempFolder.h"

namespace {

// Times decoding and encoding of the same image twice over, once through the codec classes and
// once through plain libtiff calls. The fixture writes the source file once, and the benchmarks
// share it together with its row buffer. Opening and closing fall inside the timed loop, so the
// figures cover whole files rather than rows alone.
constexpr uint32_t kWidth = 6000, kHeight = 4000;

// Members are initialised in declaration order: source needs dir, and the constructor body needs
// both source and row.
struct Fixture {
  qon_test::TempFolder dir;
  std::string source = dir.File("source.tif");
  // After construction this still holds the last scanline, and the encode benchmarks write that
  // one row 4000 times.
  std::vector<uint8_t> row = std::vector<uint8_t>(kWidth * 3);
  Fixture() {
    TIFF* t = TIFFOpen(source.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, static_cast<uint32_t>(-1)));
    for (uint32_t y = 0; y < kHeight; ++y) {
      // The cast keeps the low byte: x = 40 and y = 3 give 283, stored as 27.
      for (uint32_t x = 0; x < kWidth * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y);
      TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
  }
};

Fixture& TheFixture() {
  // Built on the first call, which each benchmark makes before its loop, so creating the source
  // file is not timed.
  static Fixture f;
  return f;
}

void BM_DecodeCodecLayer(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<uint8_t> out(kWidth * 3);
  for (auto _ : state) {
    QonBGDtiffv34 d(f.source.c_str());
    if (d.Open() != 0 || d.BeginDecode(0, -1) != 0) state.SkipWithError("open");
    for (uint32_t y = 0; y < kHeight; ++y) d.ReadLine(out.data());
    d.EndDecode();
    d.Close();
    // Keeps the compiler from treating the decoded row as unused.
    benchmark::DoNotOptimize(out.data());
  }
  // One iteration counts as 6000 * 4000 * 3 = 72,000,000 bytes. The product is taken in 64 bits,
  // since 60 iterations already pass the 32-bit range.
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_DecodeLibtiff(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<uint8_t> out(kWidth * 3);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(f.source.c_str(), "r");
    if (t == nullptr) state.SkipWithError("open");
    for (uint32_t y = 0; y < kHeight; ++y) TIFFReadScanline(t, out.data(), y, 0);
    TIFFClose(t);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

void BM_EncodeCodecLayer(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string path = f.dir.File("ours.tif");
  for (auto _ : state) {
    // Declared before the encoder, so it is destroyed after it; the encoder's destructor may still
    // use the stream.
    QonBGFio file;
    file.Create(path.c_str());
    QonBGEtiffv34 e(&file);
    e.Open(1);
    // Has to follow Open, which clears the dimensions.
    e.SetImageInfo(kWidth, kHeight, 24, 0);
    if (e.BeginEncode(0) != 0) state.SkipWithError("begin");
    // With no format code set, each row goes through the blue-red swap, work that the libtiff
    // counterpart does not do. A row is 18000 bytes, a multiple of four, so the buffer needs no
    // padding.
    for (uint32_t y = 0; y < kHeight; ++y) e.WriteLine(f.row.data());
    e.EndEncode();
    // Closing the encoder writes the last data through the stream, so it comes before file.Close.
    e.Close();
    file.Close();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

// The codec layer saves durably (a synced temporary file renamed over the
// target); the second form of the peer syncs its file too.
void BM_EncodeLibtiff(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::string path = f.dir.File("peer.tif");
  bool sync = state.range(0) != 0;
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, static_cast<uint32_t>(-1)));
    for (uint32_t y = 0; y < kHeight; ++y) TIFFWriteScanline(t, f.row.data(), y, 0);
    TIFFClose(t);
    if (sync) {
      // TIFFClose has already closed libtiff's descriptor, so the file is reopened just to sync
      // it.
      int fd = open(path.c_str(), O_RDONLY);
      fsync(fd);
      close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * kHeight * 3);
}

}  // namespace

BENCHMARK(BM_DecodeCodecLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibtiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeCodecLayer)->Unit(benchmark::kMillisecond);
// Arg(0) runs without the sync and Arg(1) with it.
BENCHMARK(BM_EncodeLibtiff)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
