// A 6000 x 4000 16-bit RGBA node written as a 48-bit TIFF by the TIFF output
// (open, write, close: the file goes through its temporary file, is synced
// and renamed), beside libtiff writing the same pixels from memory with
// TIFFWriteScanline, then syncing the file as well, in the same run. Both
// write into the same folder; megapixels per second each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/outputs/QonEImageOutputTiff.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

uint16_t Sample(int32_t x, int32_t y, int32_t c) { return uint16_t(x * 11 + y * 7 + c * 20011 + ((x ^ y) & 1023)); }

// The tile store, the source node and the same pixels as R, G, B rows.
struct Fixture {
  Fixture() {
    const char* root = std::getenv("TMPDIR");
    folder = std::string(root && *root ? root : "/tmp") + "/qonTiffBenchXXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return;
    if (QonXTccbHost::Init(1024 * QonXTccbHost::kMB, 64 * QonXTccbHost::kMB, folder.c_str(), false, true,
                           2048 * QonXTccbHost::kMB, 65536) != 0)
      return;
    QonZTccb* image = CreateEngineTccb(8);
    if (image == nullptr) return;
    QonZRect r(0, 0, kWidth, kHeight);
    std::vector<uint16_t> line(size_t(kWidth) * 4);
    rgb.resize(size_t(kWidth) * kHeight * 3);
    {
      QonZTccbLineAccess access;
      if (access.Open(image, 1, true, &r) != 0) return;
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          for (int32_t c = 0; c < 3; ++c) {
            line[size_t(x) * 4 + c] = Sample(x, y, c);  // B, G, R
            rgb[(size_t(y) * kWidth + x) * 3 + (2 - c)] = Sample(x, y, c);
          }
          line[size_t(x) * 4 + 3] = 65535;
        }
        access.WriteLine(line.data());
      }
    }
    const int32_t format = 64;
    QonEImageInfo info;
    node.SetImageInfo(&info);
    node.SetTccb(image, nullptr, nullptr, nullptr, &format, nullptr);
    image->DeleteSelf();
    ready = true;
  }
  ~Fixture() {
    node.SetTccb(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    QonXTccbHost::Term();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  QonEImageServerTccb node;
  std::vector<uint16_t> rgb;
  bool ready = false;
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void Report(benchmark::State& state) {
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_OutputTiff48(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("no tile store");
    return;
  }
  const std::string path = f.folder + "/ours.tif";
  for (auto _ : state) {
    QonEImageOutputTiff output;
    output.SetSource(&f.node);
    output.SetOutputFormat(kOutputFormatTiffRgb16);
    output.SetExifKind(0);
    output.SetThumbnail(0, 0, 0);
    int16_t st = output.OpenPath(path.c_str());
    if (st == 0) st = output.Write(nullptr, nullptr);
    if (st == 0) st = output.Close();
    if (st != 0) {
      state.SkipWithError("write failed");
      return;
    }
  }
  Report(state);
}
BENCHMARK(BM_OutputTiff48)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibtiffWriteScanline48(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("no tile store");
    return;
  }
  const std::string path = f.folder + "/libtiff.tif";
  for (auto _ : state) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) {
      state.SkipWithError("TIFFOpen failed");
      return;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    bool ok = true;
    for (int32_t y = 0; y < kHeight && ok; ++y)
      ok = TIFFWriteScanline(tif, &f.rgb[size_t(y) * kWidth * 3], uint32_t(y), 0) == 1;
    TIFFClose(tif);
    // Synced like the output's file, so that both count the same disk work.
    const int fd = open(path.c_str(), O_RDWR);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
    if (!ok) {
      state.SkipWithError("TIFFWriteScanline failed");
      return;
    }
  }
  Report(state);
}
BENCHMARK(BM_LibtiffWriteScanline48)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
