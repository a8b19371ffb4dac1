// Decoding speed on 24-megapixel files (4:2:0, 4:4:4 and progressive 4:2:0):
// ours into a warm tiled image (its tiles already made by a first decode),
// beside the independent library decoding the same file into a full-image
// buffer. The ratio of the two times is the figure to watch: the paired
// cases (BM_PairedDecode) print it, from runs that alternate.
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
#include "codecs/jpeg/bench/JpegBenchPairs.h"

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

// A tiled image of its own tile store, decoded into again and again: the
// first decode makes the tiles, the later ones write into them.
struct WarmTiles {
  std::string dir;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
  QonZTccb* image = nullptr;
  WarmTiles() {
    dir = (std::filesystem::temp_directory_path() / "qonjpegbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) {
      dir.clear();
      return;
    }
    constexpr int32_t kBlock = 65536;
    mgr.InitRealMemory(int64_t{kBlock} * 4096, nullptr, 0, kBlock);
    sec = mgr.CreateSection(int64_t{kBlock} * 2048, "bench", dir.c_str(), nullptr, int64_t{kBlock} * 8192);
    if (sec) image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  }
  ~WarmTiles() {
    if (image) sec->DeleteTccb(image);
    mgr.Term();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  bool Decode(const std::vector<uint8_t>& file) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    return image && ReadJpegToTccb(&storage, image, false) == 0;
  }
};

// The library into RGB rows of a full-image buffer, sixteen rows a call.
bool LibraryDecodeOnce(const std::vector<uint8_t>& file, std::vector<uint8_t>& image) {
  image.resize(static_cast<size_t>(kWidth) * kHeight * 3);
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
  return true;
}

void BM_OurDecodeToTiles(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = TestJpeg(kind);
  state.SetLabel(KindName(kind));
  WarmTiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no section");
    return;
  }
  if (!tiles.Decode(file)) state.SkipWithError("decode failed");
  for (auto _ : state) {
    if (!tiles.Decode(file)) state.SkipWithError("decode failed");
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_OurDecodeToTiles)->Arg(k420)->Arg(k444)->Arg(kProgressive420)->Unit(benchmark::kMillisecond);

void BM_LibraryDecodeToBuffer(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = TestJpeg(kind);
  state.SetLabel(KindName(kind));
  std::vector<uint8_t> image;
  for (auto _ : state) LibraryDecodeOnce(file, image);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LibraryDecodeToBuffer)->Arg(k420)->Arg(k444)->Arg(kProgressive420)->Unit(benchmark::kMillisecond);

// Ours into warm tiles against the library into a buffer, paired.
void BM_PairedDecode(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& file = TestJpeg(kind);
  state.SetLabel(KindName(kind));
  WarmTiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no section");
    return;
  }
  std::vector<uint8_t> image;
  for (auto _ : state)
    ReportBenchPairs(state, RunBenchPairs([&] { return tiles.Decode(file); },
                                          [&] { return LibraryDecodeOnce(file, image); }));
}
BENCHMARK(BM_PairedDecode)
    ->Arg(k420)
    ->Arg(k444)
    ->Arg(kProgressive420)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
