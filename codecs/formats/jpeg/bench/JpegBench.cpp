// Reading and writing a 24-megapixel JPEG through the JPEG reader and the
// codec-layer encoder, beside libjpeg-turbo called directly in the same run;
// and the one-eighth read beside libjpeg-turbo's DCT scaling by 1/8.
#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/formats/jpeg/QonBGEjpgv6.h"
#include "codecs/formats/jpeg/QonBGIOR_JPG3NoDLL.h"
#include "platform/tests/TempFolder.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
// A row takes 18000 bytes, a multiple of four, so these rows carry no padding and are the same
// with or without four-byte alignment.
constexpr int32_t kStride = kWidth * 3;

// A textured picture as blue-green-red rows.
const std::vector<uint8_t>& Picture() {
  // Built on the first call and kept: 72,000,000 bytes. Benchmarks that must not time this work
  // call Picture() or TheFile() before their loop.
  static const std::vector<uint8_t> rows = [] {
    std::vector<uint8_t> p(static_cast<size_t>(kStride) * kHeight);
    uint32_t seed = 1;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kStride; ++x) {
        // The unsigned product wraps modulo 2^32, which the generator relies on. The fixed seed
        // gives the same noise, and so the same picture, in each run.
        seed = seed * 1103515245u + 12345u;
        // A coarse pattern from pixel column and row, 0, 40 or 80 added by channel, and noise of 0
        // to 7; the cast keeps the low eight bits of the sum. At x = 0, y = 0 the seed is
        // 1103527590, the noise is 6 and the byte is 6.
        p[static_cast<size_t>(y) * kStride + x] = static_cast<uint8_t>(((x / 3) ^ y) / 8 + (x % 3) * 40 + ((seed >> 16) & 7));
      }
    return p;
  }();
  return rows;
}

// Compresses the picture with libjpeg-turbo into memory.
std::vector<uint8_t> DirectEncode(int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, so the calls below have no status
  // checks.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // With a null buffer and size 0 the library allocates the output itself and enlarges it as
  // needed; the caller has to release it with free().
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  // Has to follow jpeg_set_defaults, which would otherwise put its own quality tables back.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::vector<uint8_t>& p = Picture();
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(p.data()) + static_cast<size_t>(cinfo.next_scanline) * kStride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The pointer and size are final only once jpeg_finish_compress has flushed the output.
  std::vector<uint8_t> bytes(out, out + outSize);
  free(out);
  return bytes;
}

// The picture as a JPEG file, written once.
struct JpegFile {
  JpegFile() {
    bytes = DirectEncode(90);
    path = folder.File("big.jpg");
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  qon_test::TempFolder folder;
  std::string path;
  std::vector<uint8_t> bytes;
};

const JpegFile& TheFile() {
  static const JpegFile file;
  return file;
}

// Decodes the file as a program calling libjpeg-turbo does: the library's
// stdio source, blue-green-red output, one scanline a call.
void DirectDecode(const std::string& path, int denominator, std::vector<uint8_t>* row) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  // Output settings come after jpeg_read_header, which fills in defaults, and before
  // jpeg_start_decompress, which fixes the output size from them.
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(denominator);
  jpeg_start_decompress(&cinfo);
  // The scaled width is known only now: 750 pixels, or 2250 bytes, at 1/8. The caller's vector is
  // reused, so later iterations of equal size allocate nothing.
  row->resize(static_cast<size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row->data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  fclose(f);
}

void ReaderDecode(const std::string& path, bool eighth, benchmark::State& state) {
  QonBGIOR_JPG3NoDLL reader;
  QonBSplitPath p(path.c_str());
  if (reader.Open(&p, nullptr, 0) != 0 || reader.LoadImage(0) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  // 6000 x 4000 divides by eight exactly, giving 750 x 500, so rounding cannot make this request
  // miss the offered size.
  if (eighth && reader.SetOutputSize(kWidth / 8, kHeight / 8) != 0) {
    state.SkipWithError("no reduced size");
    return;
  }
  if (reader.BeginRead() != 0) {
    state.SkipWithError("begin failed");
    return;
  }
  // Sized after the output size is chosen, because the bytes per line depend on it. At one eighth
  // the 500 rows take 31 full calls and one of 4 rows.
  std::vector<uint8_t> rows(static_cast<size_t>(reader.GetBytesPerLine()) * 16);
  while (reader.GetCurrentLine() < reader.GetHeight()) {
    int32_t got = 0;
    if (reader.ReadLines(16, &got, rows.data()) == nullptr) {
      state.SkipWithError("read failed");
      // Leaves the loop instead of returning, so the read is still ended and the image unloaded.
      break;
    }
  }
  reader.EndRead();
  reader.UnloadImage();
  reader.Close();
}

void BM_ReadLibjpegDirect(benchmark::State& state) {
  const JpegFile& f = TheFile();
  std::vector<uint8_t> row;
  for (auto _ : state) DirectDecode(f.path, 1, &row);
  // The 64-bit iteration count comes first, so the whole product is 64-bit; 24,000,000 pixels a
  // turn would pass the 32-bit signed range at 90 iterations.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ReadLibjpegDirect)->Unit(benchmark::kMillisecond);

void BM_ReadJPG3NoDLL(benchmark::State& state) {
  const JpegFile& f = TheFile();
  for (auto _ : state) ReaderDecode(f.path, false, state);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ReadJPG3NoDLL)->Unit(benchmark::kMillisecond);

void BM_ReadOneEighthLibjpegScale8(benchmark::State& state) {
  const JpegFile& f = TheFile();
  std::vector<uint8_t> row;
  for (auto _ : state) DirectDecode(f.path, 8, &row);
}
BENCHMARK(BM_ReadOneEighthLibjpegScale8)->Unit(benchmark::kMillisecond);

void BM_ReadOneEighthJPG3NoDLL(benchmark::State& state) {
  const JpegFile& f = TheFile();
  for (auto _ : state) ReaderDecode(f.path, true, state);
}
BENCHMARK(BM_ReadOneEighthJPG3NoDLL)->Unit(benchmark::kMillisecond);

void BM_WriteLibjpegDirect(benchmark::State& state) {
  // Builds the picture ahead of the loop so that its generation is not timed.
  Picture();
  for (auto _ : state) benchmark::DoNotOptimize(DirectEncode(80).size());
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_WriteLibjpegDirect)->Unit(benchmark::kMillisecond);

void BM_WriteEjpgv6(benchmark::State& state) {
  const std::vector<uint8_t>& p = Picture();
  std::vector<uint8_t> out(64u << 20);
  for (auto _ : state) {
    // A fresh memory file and encoder each turn start over at the beginning of the one shared
    // buffer. The file is declared first, so it outlives the encoder that points to it.
    QonBGFioMem memory(out.data(), static_cast<int32_t>(out.size()));
    QonBGEjpgv6 encoder(&memory);
    bool ok = encoder.Open(1) == 0 && encoder.SetImageInfo(kWidth, kHeight, 24, 0) == 0 && encoder.BeginEncode(0) == 0;
    for (int32_t y = 0; ok && y < kHeight; ++y) ok = encoder.WriteLine(p.data() + static_cast<size_t>(y) * kStride) == 0;
    ok = ok && encoder.EndEncode() == 0 && encoder.Close() == 0;
    if (!ok) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(memory.Tell());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_WriteEjpgv6)->Unit(benchmark::kMillisecond);

}  // namespace
