// Decoding speed on 24-megapixel files (4:2:0, 4:4:4 and progressive 4:2:0):
// ours into a warm tiled image (its tiles already made by a first decode),
// beside the independent library decoding the same file into a full-image
// buffer. The ratio of the two times is the figure to watch.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "codecs/jpeg/bench/JpegBenchFiles.h"

namespace {

constexpr int kWidth = kBenchWidth;
constexpr int kHeight = kBenchHeight;

enum Kind { k420 = 0, k444 = 1, kProgressive420 = 2 };

const std::vector<uint8_t>& TestJpeg(int kind) {
  static std::map<int, std::vector<uint8_t>> files;
  auto found = files.find(kind);
  if (found != files.end()) return found->second;
  const int h = kind == k444 ? 1 : 2;
  return files[kind] = MakeBenchJpeg(h, h, kind == kProgressive420);
}

const char* KindName(int kind) {
  return kind == k420 ? "4:2:0" : kind == k444 ? "4:4:4" : "progressive 4:2:0";
}

void BM_OurDecodeToTiles(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = TestJpeg(kind);
  state.SetLabel(KindName(kind));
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
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  auto decode = [&] {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    return ReadJpegToTccb(&storage, t, false) == 0;
  };
  // The first decode makes the tiles; the timed ones write into them.
  if (!decode()) state.SkipWithError("decode failed");
  for (auto _ : state) {
    if (!decode()) state.SkipWithError("decode failed");
  }
  sec->DeleteTccb(t);
  mgr.Term();
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OurDecodeToTiles)->Arg(k420)->Arg(k444)->Arg(kProgressive420)->Unit(benchmark::kMillisecond);

void BM_LibraryDecodeToBuffer(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = TestJpeg(kind);
  state.SetLabel(KindName(kind));
  std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[16];
      int n = 0;
      for (; n < 16 && cinfo.output_scanline + n < cinfo.output_height; ++n) {
        rows[n] = image.data() + static_cast<size_t>(cinfo.output_scanline + n) * kWidth * 3;
      }
      jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibraryDecodeToBuffer)->Arg(k420)->Arg(k444)->Arg(kProgressive420)->Unit(benchmark::kMillisecond);

}  // namespace
