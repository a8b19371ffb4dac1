// Encoding speed: a 24-megapixel tiled image at quality 90, 4:2:0, with
// standard and with optimal Huffman tables, beside the independent library
// compressing the same pixels from memory to memory.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>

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
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJPEGEncoder.h"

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

void OurEncode(benchmark::State& state, bool standardTables) {
  Tiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no tiled image");
    return;
  }
  size_t bytes = 0;
  auto encode = [&] {
    QonBHJTccbReader reader(tiles.image);
    BufferEncoder enc(&reader, OutputBuffer().data());
    JpegEncodeParams p;
    p.quality = kQuality;
    if (!enc.Prepare(&p, 1, true, 0, 0, nullptr, nullptr, true, standardTables)) state.SkipWithError("encode failed");
    reader.ReleaseBlock();
    bytes = enc.size;
  };
  // One untimed encode first (on both sides): the first large allocations
  // of a process cost more than later ones, which would otherwise fall on
  // whichever benchmark runs first.
  encode();
  for (auto _ : state) encode();
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OurEncodeStandardTables(benchmark::State& state) { OurEncode(state, true); }
void BM_OurEncodeOptimalTables(benchmark::State& state) { OurEncode(state, false); }
BENCHMARK(BM_OurEncodeStandardTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurEncodeOptimalTables)->Unit(benchmark::kMillisecond);

void LibraryEncode(benchmark::State& state, bool optimize) {
  std::vector<uint8_t> rgb(size_t(kWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = Pixel(x, y);
      uint8_t* q = &rgb[(size_t(y) * kWidth + x) * 3];
      q[0] = uint8_t(p >> 16);
      q[1] = uint8_t(p >> 8);
      q[2] = uint8_t(p);
    }
  unsigned long bytes = 0;
  auto encode = [&] {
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
    cinfo.optimize_coding = optimize ? TRUE : FALSE;  // 4:2:0 is the default sampling
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = &rgb[size_t(cinfo.next_scanline) * kWidth * 3];
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    bytes = size;
    if (out != OutputBuffer().data()) free(out);
  };
  encode();
  for (auto _ : state) encode();
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LibraryWriteScanlines(benchmark::State& state) { LibraryEncode(state, false); }
void BM_LibraryWriteScanlinesOptimize(benchmark::State& state) { LibraryEncode(state, true); }
BENCHMARK(BM_LibraryWriteScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWriteScanlinesOptimize)->Unit(benchmark::kMillisecond);

}  // namespace
