// Pulling a 24-megapixel (6000 x 4000) uncompressed 8-bit RGB TIFF row by
// row through the TIFF input, beside reading it with libtiff's
// TIFFReadScanline in the same run; both from the same file, in rows per
// second. The file is written once by libtiff (16 rows a strip) into a
// folder of its own that is removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

// Compares two readers of one TIFF on disk. The first benchmark to call File() creates the
// picture, and both then use the same path; an empty path makes them skip. Each pass opens the
// file, reads 4000 rows in order and closes it, so both figures include opening and closing as
// well as row reading.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Owns the temporary folder. An empty path means there is no usable file, and an empty dir means
// there is nothing to remove; a failed write clears only path, so the folder is still deleted.
struct BenchFile {
  BenchFile() {
    dir = (std::filesystem::temp_directory_path() / "qontiffbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) {
      dir.clear();
      return;
    }
    path = dir + "/src.tif";
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (t == nullptr) {
      path.clear();
      return;
    }
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // 4000 rows make 250 strips of 16 * 18000 = 288000 bytes each.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(kWidth * 3);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Integer division keeps the gradient just below full scale: x = 3000 gives 127 and the
        // last column, 5999, gives 254.
        row[3 * x] = static_cast<uint8_t>(x * 255 / kWidth);
        row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
        row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 13);
      }
      // libtiff returns 1 for a written row; any other result ends the outer loop through ok, and
      // the handle is still closed below.
      ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    TIFFClose(t);
    if (!ok) path.clear();
  }
  ~BenchFile() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  std::string dir, path;
};

const std::string& File() {
  // Built on the first call and destroyed at normal program exit, which removes the folder. A
  // failed build is not retried.
  static BenchFile file;
  return file.path;
}

void BM_TiffInputRows(benchmark::State& state) {
  const std::string& path = File();
  if (path.empty()) {
    state.SkipWithError("no file");
    return;
  }
  SetImageInfoPrototype(new QonEImageInfo());
  SetTiffExifPrototype(new QonZTiffExif());
  // Four bytes a pixel here, 24000 a row, against the three that libtiff's own scanline needs
  // below.
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 4);
  int64_t rows = 0;
  for (auto _ : state) {
    QonEImageServerInputTiff in;
    if (in.Open(path.c_str(), -2, 1) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    in.BeginRect(nullptr, nullptr);
    for (int y = 0; y < kHeight; ++y) {
      if (in.ReadLine(line.data()) != 0) {
        state.SkipWithError("row failed");
        break;
      }
    }
    in.EndRect();
    in.Close();
    benchmark::DoNotOptimize(line.data());
    rows += kHeight;
  }
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
  state.SetItemsProcessed(rows);
}
// Rates are based on wall-clock time, so time spent waiting for the file counts too.
BENCHMARK(BM_TiffInputRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibtiffReadScanline(benchmark::State& state) {
  const std::string& path = File();
  if (path.empty()) {
    state.SkipWithError("no file");
    return;
  }
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3);
  int64_t rows = 0;
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (t == nullptr) {
      state.SkipWithError("open failed");
      break;
    }
    for (int y = 0; y < kHeight; ++y) {
      // Rows are requested in ascending order, so libtiff can move through the strips without
      // going back.
      if (TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) != 1) {
        state.SkipWithError("row failed");
        break;
      }
    }
    TIFFClose(t);
    benchmark::DoNotOptimize(line.data());
    rows += kHeight;
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_LibtiffReadScanline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
