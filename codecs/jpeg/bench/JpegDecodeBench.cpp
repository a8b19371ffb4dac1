// Decoding speed: a 24-megapixel 4:2:0 JPEG into a tiled image, beside the
// independent library decoding the same file row by row.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A picture with smooth areas and texture, encoded at quality 90, 4:2:0.
const std::vector<uint8_t>& TestJpeg() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * 3);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &rgb[static_cast<size_t>(x) * 3];
        p[0] = static_cast<uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<uint8_t>(y * 255 / kHeight);
        p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 251);
      }
      JSAMPROW row = rgb.data();
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    free(out);
    return bytes;
  }();
  return file;
}

void BM_OurDecodeToTiles(benchmark::State& state) {
  const std::vector<uint8_t>& file = TestJpeg();
  std::string dir = (std::filesystem::temp_directory_path() / "qonjpegbenchXXXXXX").string();
  if (!mkdtemp(dir.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  constexpr int32_t kBlock = 65536;
  QonZTccbManager mgr;
  mgr.InitRealMemory(int64_t{kBlock} * 4096, nullptr, 0, kBlock);
  QonZTccbSection* sec = mgr.CreateSection(int64_t{kBlock} * 2048, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
  if (!sec) {
    state.SkipWithError("no section");
    return;
  }
  for (auto _ : state) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    if (ReadJpegToTccb(&storage, t, false) != 0) state.SkipWithError("decode failed");
    sec->DeleteTccb(t);
  }
  mgr.Term();
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OurDecodeToTiles)->Unit(benchmark::kMillisecond);

void BM_LibraryReadScanlines(benchmark::State& state) {
  const std::vector<uint8_t>& file = TestJpeg();
  std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibraryReadScanlines)->Unit(benchmark::kMillisecond);

}  // namespace
