// Reduced-size decoding of a 24-megapixel 4:2:2 file at one quarter and one
// eighth: ours through the line decoder, row by row into an image buffer,
// beside the independent library's scaled decode (scale_num / scale_denom)
// of the same file into a buffer. The ratio of the two times is the figure
// to watch.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"
#include "codecs/jpeg/bench/JpegBenchFiles.h"
#include "codecs/jpeg/bench/JpegBenchPairs.h"

namespace {

// The JPEG is built on the first call and kept for the whole process, so both decoders read the
// same bytes.
const std::vector<uint8_t>& File422() {
  static const std::vector<uint8_t> file = MakeBenchJpeg(2, 1, false);
  return file;
}

// Storage and decoder are made anew on each call, so a timing covers attaching, header reading and
// every row. The caller keeps image between calls, and a resize to the same size then allocates
// nothing.
bool OurReducedDecodeOnce(int32_t scale, std::vector<uint8_t>& image) {
  const std::vector<uint8_t>& file = File422();
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonBHJpegReadStorage decoder;
  QonBHJImageInfo info;
  // The scale is passed to Attach, before the header is read, because the output size taken from
  // info below depends on it.
  if (!decoder.Attach(&storage, scale) || !decoder.ReadHeader(&info, false)) return false;
  const size_t rowBytes = static_cast<size_t>(info.outputWidth) * 3;
  image.resize(rowBytes * info.outputHeight);
  // DecodeNext takes no row number, so rows must be pulled from the top down; y only places each
  // one in the tightly packed image.
  for (int32_t y = 0; y < info.outputHeight; ++y)
    if (!decoder.DecodeNext(image.data() + rowBytes * y)) return false;
  benchmark::DoNotOptimize(image.data());
  return true;
}

// The default error manager ends the process on a fatal error, so this returns only true; the bool
// matches the other decode for pairing.
bool LibraryScaledDecodeOnce(unsigned scale, std::vector<uint8_t>& image) {
  const std::vector<uint8_t>& file = File422();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The error manager has to be in place before jpeg_create_decompress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), file.size());
  jpeg_read_header(&cinfo, TRUE);
  // The scale belongs between these two calls: jpeg_read_header resets it to its default, and
  // jpeg_start_decompress fixes output_width and output_height from it.
  cinfo.scale_num = 1;
  cinfo.scale_denom = scale;
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
  image.resize(rowBytes * cinfo.output_height);
  // jpeg_read_scanlines may deliver fewer rows than asked for. It advances output_scanline by the
  // rows delivered, and the pointers are rebuilt from that, so no row is skipped.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[16];
    unsigned n = 0;
    for (; n < 16 && cinfo.output_scanline + n < cinfo.output_height; ++n) {
      rows[n] = image.data() + rowBytes * (cinfo.output_scanline + n);
    }
    jpeg_read_scanlines(&cinfo, rows, n);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(image.data());
  return true;
}

const char* ScaleLabel(int64_t scale) { return scale == 4 ? "4:2:2 at 1/4" : "4:2:2 at 1/8"; }

void BM_OurReducedDecode(benchmark::State& state) {
  const int32_t scale = static_cast<int32_t>(state.range(0));
  state.SetLabel(ScaleLabel(scale));
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (!OurReducedDecodeOnce(scale, image)) {
      state.SkipWithError("decode failed");
      return;
    }
  }
  // The count uses the benchmark's fixed dimensions, not the reduced output, so the rates at 1/4
  // and 1/8 can be compared directly.
  state.SetItemsProcessed(state.iterations() * kBenchWidth * kBenchHeight);
}
BENCHMARK(BM_OurReducedDecode)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_LibraryScaledDecode(benchmark::State& state) {
  const unsigned scale = static_cast<unsigned>(state.range(0));
  state.SetLabel(ScaleLabel(scale));
  std::vector<uint8_t> image;
  for (auto _ : state) LibraryScaledDecodeOnce(scale, image);
  state.SetItemsProcessed(state.iterations() * kBenchWidth * kBenchHeight);
}
BENCHMARK(BM_LibraryScaledDecode)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Both reduced decodes, paired.
void BM_PairedReducedDecode(benchmark::State& state) {
  const int32_t scale = static_cast<int32_t>(state.range(0));
  state.SetLabel(ScaleLabel(scale));
  // Each decoder keeps its own buffer, so neither one's resize disturbs the other.
  std::vector<uint8_t> ours, library;
  for (auto _ : state)
    ReportBenchPairs(state, RunBenchPairs([&] { return OurReducedDecodeOnce(scale, ours); },
                                          [&] { return LibraryScaledDecodeOnce(unsigned(scale), library); }));
}
// One fixed iteration means RunBenchPairs is called once per run, instead of as often as the
// framework's own calibration would choose.
BENCHMARK(BM_PairedReducedDecode)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
