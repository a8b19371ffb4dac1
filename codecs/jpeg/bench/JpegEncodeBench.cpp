// Encoding speed: a 24-megapixel tiled image at quality 90, 4:2:0, with
// standard and with optimal Huffman tables, beside the independent library
// compressing the same pixels from memory to memory.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJHuffmanEncoder.h"
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"
#include "codecs/jpeg/bench/JpegBenchPairs.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;

uint32_t Pixel(int x, int y) {
  const uint32_t r = uint32_t(x * 255 / kWidth), g = uint32_t(y * 255 / kHeight),
                 b = uint32_t((x * 7 + y * 13) % 251);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Both encoders write into one output buffer made before the timing.
constexpr size_t kOutputCapacity = size_t(32) << 20;

class BufferEncoder : public QonBHJPEGEncoder {
public:
  BufferEncoder(QonBHJImageReader* source, uint8_t* buffer) : QonBHJPEGEncoder(source), out(buffer) {}
  void PutBytes(const uint8_t* data, int32_t count) override {
    if (size + size_t(count) > kOutputCapacity) ThrowJpegProblem(QON_JPEG_PROBLEM_WRITE);
    std::memcpy(out + size, data, size_t(count));
    size += size_t(count);
  }
  uint8_t* out;
  size_t size = 0;
};

std::vector<uint8_t>& OutputBuffer() {
  static std::vector<uint8_t> b(kOutputCapacity, 1);
  return b;
}

struct Tiles {
  std::string dir;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* image = nullptr;
  Tiles() {
    dir = (std::filesystem::temp_directory_path() / "qonjpegencXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    constexpr int32_t kBlock = 65536;
    mgr.InitRealMemory(int64_t{kBlock} * 4096, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 2048, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
    if (!sec) return;
    image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    std::vector<uint32_t> band(size_t(kWidth) * 128);
    for (int y0 = 0; y0 < kHeight; y0 += 128) {
      const int rows = std::min(128, kHeight - y0);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kWidth; ++x) band[size_t(y) * kWidth + x] = Pixel(x, y0 + y);
      image->CopyBlocksFrom(QonZRect(0, y0, kWidth, y0 + rows), QonZRect(0, 0, kWidth, rows), band.data(), kWidth,
                            rows);
    }
  }
  ~Tiles() {
    mgr.Term();
    std::filesystem::remove_all(dir);
  }
};

// Thread CPU time and wall time in seconds.
struct Clock {
  double wall = 0, cpu = 0;
  static Clock Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    Clock c;
    c.cpu = double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return c;
  }
};

// The same pixels as the tiled image, in rows of red, green, blue bytes.
const std::vector<uint8_t>& RgbRows() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> v(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = Pixel(x, y);
        uint8_t* q = &v[(size_t(y) * kWidth + x) * 3];
        q[0] = uint8_t(p >> 16);
        q[1] = uint8_t(p >> 8);
        q[2] = uint8_t(p);
      }
    return v;
  }();
  return rgb;
}

// The independent library: 4:2:0 (its default sampling for three
// components), the same quality, standard tables or optimize_coding; the
// byte count of the result.
size_t LibraryEncodeOnce(bool optimize) {
  const std::vector<uint8_t>& rgb = RgbRows();
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = OutputBuffer().data();
  unsigned long size = kOutputCapacity;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  cinfo.optimize_coding = optimize ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(cinfo.next_scanline) * kWidth * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  if (out != OutputBuffer().data()) free(out);
  return size;
}

// Our encoder over the tiled image; the byte count of the result.
size_t OurEncodeOnce(Tiles& tiles, bool standardTables, benchmark::State& state) {
  QonBHJTccbReader reader(tiles.image);
  BufferEncoder enc(&reader, OutputBuffer().data());
  JpegEncodeParams p;
  p.quality = kQuality;
  if (!enc.Prepare(&p, 1, true, 0, 0, nullptr, nullptr, true, standardTables)) state.SkipWithError("encode failed");
  reader.ReleaseBlock();
  return enc.size;
}

// Each timed encode of ours is followed, untimed, by one of the library with
// the matching tables, so both see the same load; the counters xP (wall
// time) and xPcpu (thread CPU time) are our time over the library's.
void OurEncode(benchmark::State& state, bool standardTables) {
  Tiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no tiled image");
    return;
  }
  size_t bytes = 0, peerBytes = 0;
  // One untimed encode first on both sides: the first large allocations of
  // a process cost more than later ones.
  OurEncodeOnce(tiles, standardTables, state);
  LibraryEncodeOnce(!standardTables);
  Clock ours, peer;
  for (auto _ : state) {
    const Clock a = Clock::Now();
    bytes = OurEncodeOnce(tiles, standardTables, state);
    const Clock b = Clock::Now();
    state.PauseTiming();
    peerBytes = LibraryEncodeOnce(!standardTables);
    const Clock c = Clock::Now();
    state.ResumeTiming();
    ours.wall += b.wall - a.wall;
    ours.cpu += b.cpu - a.cpu;
    peer.wall += c.wall - b.wall;
    peer.cpu += c.cpu - b.cpu;
  }
  const double n = double(state.iterations());
  state.counters["bytes"] = double(bytes);
  state.counters["peerBytes"] = double(peerBytes);
  state.counters["peerMs"] = 1e3 * peer.wall / n;
  state.counters["xP"] = ours.wall / peer.wall;
  state.counters["xPcpu"] = ours.cpu / peer.cpu;
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The figures: BM_OurEncodeStandardTables (goal xP <= 1.5) and
// BM_OurEncodeOptimalTables (against optimize_coding).
void BM_OurEncodeStandardTables(benchmark::State& state) { OurEncode(state, true); }
void BM_OurEncodeOptimalTables(benchmark::State& state) { OurEncode(state, false); }
BENCHMARK(BM_OurEncodeStandardTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurEncodeOptimalTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone.
void LibraryEncode(benchmark::State& state, bool optimize) {
  size_t bytes = LibraryEncodeOnce(optimize);
  for (auto _ : state) bytes = LibraryEncodeOnce(optimize);
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LibraryWriteScanlines(benchmark::State& state) { LibraryEncode(state, false); }
void BM_LibraryWriteScanlinesOptimize(benchmark::State& state) { LibraryEncode(state, true); }
BENCHMARK(BM_LibraryWriteScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWriteScanlinesOptimize)->Unit(benchmark::kMillisecond);

// Ours against the library with the matching tables, paired: the median
// ratio (xLib) is the figure to watch.
void PairedEncode(benchmark::State& state, bool standardTables) {
  Tiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no tiled image");
    return;
  }
  RgbRows();
  bool ok = true;
  for (auto _ : state)
    ReportBenchPairs(state, RunBenchPairs(
                                [&] {
                                  ok = OurEncodeOnce(tiles, standardTables, state) > 0 && ok;
                                  return ok;
                                },
                                [&] { return LibraryEncodeOnce(!standardTables) > 0; }));
}
void BM_PairedEncodeStandardTables(benchmark::State& state) { PairedEncode(state, true); }
void BM_PairedEncodeOptimalTables(benchmark::State& state) { PairedEncode(state, false); }
BENCHMARK(BM_PairedEncodeStandardTables)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PairedEncodeOptimalTables)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The standard tables without the encoder's AVX-512 forms, as processors
// without AVX-512 run them.
void BM_PairedEncodeStandardTablesNoAvx512(benchmark::State& state) {
  const bool was = GetJpegEncodeAvx512();
  SetJpegEncodeAvx512(false);
  PairedEncode(state, true);
  SetJpegEncodeAvx512(was);
}
BENCHMARK(BM_PairedEncodeStandardTablesNoAvx512)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
