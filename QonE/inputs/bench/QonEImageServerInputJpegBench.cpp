// Pulling a 24-megapixel (6000 x 4000) 4:2:0 JPEG row by row through the
// JPEG input, beside decoding it with the decoder's DecodeNext alone in the
// same run; both in rows per second from the same bytes in memory. The file
// is made once by cjpeg from a generated picture; without cjpeg the
// benchmarks report an error and skip.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// Times two ways of turning the same in-memory JPEG into rows. File() builds the bytes once and
// both benchmarks share them, so neither times the encoder or the disk. The input benchmark
// attaches once before its timed loop and then pulls all rows in each pass, while the decoder
// benchmark sets up storage, decoder and header again in each pass, so its figure includes that
// work. Both count 4000 rows a pass.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The JPEG bytes, made on first use (empty when cjpeg is missing).
const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> bytes = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "qonjpegbenchXXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so dir must be a writable string;
    // afterwards it holds the real folder name.
    if (!mkdtemp(dir.data())) return std::vector<uint8_t>();
    const std::string ppm = dir + "/src.ppm", jpg = dir + "/src.jpg";
    {
      // The inner scope closes and flushes the picture before the child process opens it.
      std::ofstream f(ppm, std::ios::binary);
      f << "P6\n" << kWidth << " " << kHeight << "\n255\n";
      std::vector<uint8_t> row(kWidth * 3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          row[3 * x] = static_cast<uint8_t>(x * 255 / kWidth);
          row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kHeight);
          // The cast keeps the low eight bits, giving texture that is harder to compress than the
          // gradients: x = 100, y = 50 gives 86 * 13 + 39 = 1157, stored as 133.
          row[3 * x + 2] = static_cast<uint8_t>((x ^ y) * 13 + (x * y >> 7));
        }
        f.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
      }
    }
    std::vector<uint8_t> out;
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("cjpeg", "cjpeg", "-sample", "2x2", "-quality", "90", "-outfile", jpg.c_str(), ppm.c_str(), nullptr);
      // Reached only if cjpeg could not be started; _exit ends the child without running the
      // parent's exit handlers, and the non-zero code leaves the result empty.
      _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::ifstream f(jpg, std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(f), {});
    }
    // The bytes are already in memory, so the folder can go; the error code keeps a failed removal
    // from throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
  }();
  return bytes;
}

void BM_JpegInputRows(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  if (file.empty()) {
    state.SkipWithError("cjpeg missing");
    return;
  }
  SetImageInfoPrototype(new QonEImageInfo());
  SetTiffExifPrototype(new QonZTiffExif());
  // Declared before the input, so it is destroyed after it.
  QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
  QonEImageServerInputJpeg in;
  if (in.Attach(&storage, -2) != 0) {
    state.SkipWithError("attach failed");
    return;
  }
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 4);
  int64_t rows = 0;
  for (auto _ : state) {
    in.BeginRect(nullptr, nullptr);
    for (int y = 0; y < kHeight; ++y) {
      if (in.ReadLine(line.data()) != 0) {
        state.SkipWithError("row failed");
        break;
      }
    }
    in.EndRect();
    benchmark::DoNotOptimize(line.data());
    rows += kHeight;
  }
  in.Detach();
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_JpegInputRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecoderDecodeNext(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  if (file.empty()) {
    state.SkipWithError("cjpeg missing");
    return;
  }
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3 + 64);
  int64_t rows = 0;
  for (auto _ : state) {
    QonZStorageMemBrowse storage(file.data(), static_cast<int32_t>(file.size()));
    QonBHJpegReadStorage decoder;
    QonBHJImageInfo info;
    if (!decoder.Attach(&storage, 1) || !decoder.ReadHeader(&info, true)) {
      state.SkipWithError("header failed");
      break;
    }
    // Reading the header has moved the storage position, so it is reset before decoding.
    decoder.RewindStorage();
    QonBHJDIBWriter sink(&info);
    decoder.sink = &sink;
    // Progress comes from the decoder's running count, not from the number of calls; a false
    // return leaves the last count, and anything but 4000 is reported as a failure.
    int32_t delivered = 0;
    while (delivered < kHeight && decoder.DecodeNext(line.data())) delivered = decoder.linesDelivered;
    if (delivered != kHeight) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(line.data());
    rows += kHeight;
  }
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_DecoderDecodeNext)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
