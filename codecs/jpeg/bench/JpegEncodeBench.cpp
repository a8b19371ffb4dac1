// Encoding speed: a 24-megapixel tiled image at quality 90, 4:2:0, with
// standard and with optimal Huffman tables, beside the independent library
// compressing the same pixels from memory to memory with the quantisation
// tables, sampling, table assignment and restart interval read from our
// stream. At quality 90 these are also the library's own tables, yet its
// stream is about a third longer than ours: it rounds each coefficient to
// the nearest step where our quantiser truncates towards zero, so it has
// more nonzero coefficients to code (and a closer picture). Beside the
// pairing with the same tables, ...EqualBytes scales the library's tables
// until its stream is about as long as ours, and ...LibraryQuality90 is the
// library at its own quality setting.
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

// What the library takes from our stream: the quantisation tables in
// natural order, each component's sampling factors and table, the restart
// interval; and a scale for the tables, in percent.
struct StreamSetting {
  bool valid = false;
  bool tablePresent[4] = {};
  unsigned table[4][64] = {};
  int components = 0;
  int h[4] = {}, v[4] = {}, tq[4] = {};
  unsigned restartInterval = 0;
  int scalePercent = 100;
};

constexpr int kZigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The markers up to the first scan; invalid when a segment overruns the
// stream, there is no baseline or extended frame, or a component's table is
// not defined before the scan.
StreamSetting ReadStreamSetting(const uint8_t* p, size_t n) {
  StreamSetting s;
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return s;
  size_t i = 2;
  bool frame = false;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return s;
    const uint8_t marker = p[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    const size_t len = size_t(p[i + 2]) << 8 | p[i + 3];
    if (len < 2 || i + 2 + len > n) return s;
    const uint8_t* seg = p + i + 4;
    const size_t segLen = len - 2;
    if (marker == 0xDA) break;
    if (marker == 0xDB) {
      size_t k = 0;
      while (k < segLen) {
        const int pq = seg[k] >> 4, t = seg[k] & 15;
        const size_t bytes = pq ? 128 : 64;
        if (pq > 1 || t > 3 || k + 1 + bytes > segLen) return s;
        for (int z = 0; z < 64; ++z)
          s.table[t][kZigzagToNatural[z]] = pq ? unsigned(seg[k + 1 + 2 * z]) << 8 | seg[k + 2 + 2 * z] : seg[k + 1 + z];
        s.tablePresent[t] = true;
        k += 1 + bytes;
      }
    } else if (marker == 0xC0 || marker == 0xC1) {
      if (segLen < 6) return s;
      s.components = seg[5];
      if (s.components < 1 || s.components > 4 || segLen < 6 + 3 * size_t(s.components)) return s;
      for (int c = 0; c < s.components; ++c) {
        s.h[c] = seg[7 + 3 * c] >> 4;
        s.v[c] = seg[7 + 3 * c] & 15;
        s.tq[c] = seg[8 + 3 * c];
        if (s.tq[c] > 3) return s;
      }
      frame = true;
    } else if (marker == 0xDD) {
      if (segLen < 2) return s;
      s.restartInterval = unsigned(seg[0]) << 8 | seg[1];
    }
    i += 2 + len;
  }
  for (int c = 0; c < s.components; ++c)
    if (!s.tablePresent[s.tq[c]]) return s;
  s.valid = frame;
  return s;
}

// The independent library: standard tables or optimize_coding; with a
// setting, our stream's quantisation tables (scaled), sampling and restart
// interval, else its own quality 90 tables and default 4:2:0. The byte count of the
// result, 0 when the setting does not fit its colour components.
size_t LibraryEncodeOnce(bool optimize, const StreamSetting* setting) {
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
  if (setting) {
    if (!setting->valid || setting->components != cinfo.num_components) {
      jpeg_destroy_compress(&cinfo);
      return 0;
    }
    for (int t = 0; t < 4; ++t)
      if (setting->tablePresent[t])
        jpeg_add_quant_table(&cinfo, t, setting->table[t], setting->scalePercent, TRUE);
    for (int c = 0; c < setting->components; ++c) {
      cinfo.comp_info[c].h_samp_factor = setting->h[c];
      cinfo.comp_info[c].v_samp_factor = setting->v[c];
      cinfo.comp_info[c].quant_tbl_no = setting->tq[c];
    }
    cinfo.restart_interval = setting->restartInterval;
  } else {
    jpeg_set_quality(&cinfo, kQuality, TRUE);
  }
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

// One encode of ours, untimed, and what the library needs of its stream.
StreamSetting OurStreamSetting(Tiles& tiles, bool standardTables, benchmark::State& state) {
  const size_t bytes = OurEncodeOnce(tiles, standardTables, state);
  StreamSetting s = ReadStreamSetting(OutputBuffer().data(), bytes);
  if (!s.valid) state.SkipWithError("our stream's tables not readable");
  return s;
}

// The setting with the scale of its tables at which the library's stream
// comes nearest ourBytes in length (longer streams at smaller scales).
StreamSetting ScaledToBytes(StreamSetting s, size_t ourBytes, bool optimize) {
  int lo = 100, hi = 400;
  size_t loBytes = 0, hiBytes = 0;
  s.scalePercent = lo;
  loBytes = LibraryEncodeOnce(optimize, &s);
  s.scalePercent = hi;
  hiBytes = LibraryEncodeOnce(optimize, &s);
  while (hi - lo > 1) {
    s.scalePercent = (lo + hi) / 2;
    const size_t b = LibraryEncodeOnce(optimize, &s);
    (b > ourBytes ? lo : hi) = s.scalePercent;
    (b > ourBytes ? loBytes : hiBytes) = b;
  }
  const auto gap = [&](size_t b) { return b > ourBytes ? b - ourBytes : ourBytes - b; };
  s.scalePercent = gap(loBytes) <= gap(hiBytes) ? lo : hi;
  return s;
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
  const StreamSetting setting = OurStreamSetting(tiles, standardTables, state);
  if (!setting.valid) return;
  if (!LibraryEncodeOnce(!standardTables, &setting)) {
    state.SkipWithError("the library cannot take our stream's setting");
    return;
  }
  Clock ours, peer;
  for (auto _ : state) {
    const Clock a = Clock::Now();
    bytes = OurEncodeOnce(tiles, standardTables, state);
    const Clock b = Clock::Now();
    state.PauseTiming();
    peerBytes = LibraryEncodeOnce(!standardTables, &setting);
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

// Ours against the library with our quantisation tables and standard
// Huffman tables, and against its optimize_coding.
void BM_OurEncodeStandardTables(benchmark::State& state) { OurEncode(state, true); }
void BM_OurEncodeOptimalTables(benchmark::State& state) { OurEncode(state, false); }
BENCHMARK(BM_OurEncodeStandardTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OurEncodeOptimalTables)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone, with its own quality 90 tables.
void LibraryEncode(benchmark::State& state, bool optimize) {
  size_t bytes = LibraryEncodeOnce(optimize, nullptr);
  for (auto _ : state) bytes = LibraryEncodeOnce(optimize, nullptr);
  state.counters["bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_LibraryWriteScanlines(benchmark::State& state) { LibraryEncode(state, false); }
void BM_LibraryWriteScanlinesOptimize(benchmark::State& state) { LibraryEncode(state, true); }
BENCHMARK(BM_LibraryWriteScanlines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryWriteScanlinesOptimize)->Unit(benchmark::kMillisecond);

// The library's quantisation tables in a pairing.
enum class LibraryTables { kOurs, kScaledToOurBytes, kOwnQuality90 };

// Ours against the library with the matching Huffman tables, paired: the
// median ratio (xLib) is the figure to watch; bytes and libBytes are the
// sizes of the two streams, libScale the library's table scale in percent.
void PairedEncode(benchmark::State& state, bool standardTables, LibraryTables libraryTables = LibraryTables::kOurs) {
  Tiles tiles;
  if (!tiles.image) {
    state.SkipWithError("no tiled image");
    return;
  }
  RgbRows();
  StreamSetting setting = OurStreamSetting(tiles, standardTables, state);
  if (!setting.valid) return;
  if (libraryTables == LibraryTables::kScaledToOurBytes)
    setting = ScaledToBytes(setting, OurEncodeOnce(tiles, standardTables, state), !standardTables);
  const StreamSetting* librarySetting = libraryTables == LibraryTables::kOwnQuality90 ? nullptr : &setting;
  bool ok = true;
  size_t bytes = 0, libBytes = 0;
  for (auto _ : state) {
    ReportBenchPairs(state, RunBenchPairs(
                                [&] {
                                  bytes = OurEncodeOnce(tiles, standardTables, state);
                                  ok = bytes > 0 && ok;
                                  return ok;
                                },
                                [&] {
                                  libBytes = LibraryEncodeOnce(!standardTables, librarySetting);
                                  return libBytes > 0;
                                }));
  }
  state.counters["bytes"] = double(bytes);
  state.counters["libBytes"] = double(libBytes);
  if (librarySetting) state.counters["libScale"] = librarySetting->scalePercent;
}
void BM_PairedEncodeStandardTables(benchmark::State& state) { PairedEncode(state, true); }
void BM_PairedEncodeOptimalTables(benchmark::State& state) { PairedEncode(state, false); }
BENCHMARK(BM_PairedEncodeStandardTables)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PairedEncodeOptimalTables)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The standard tables without the encoder's AVX-512 forms, as processors
// without AVX-512 run them.
void PairedEncodeNoAvx512(benchmark::State& state, LibraryTables libraryTables) {
  const bool was = GetJpegEncodeAvx512();
  SetJpegEncodeAvx512(false);
  PairedEncode(state, true, libraryTables);
  SetJpegEncodeAvx512(was);
}
void BM_PairedEncodeStandardTablesNoAvx512(benchmark::State& state) {
  PairedEncodeNoAvx512(state, LibraryTables::kOurs);
}
BENCHMARK(BM_PairedEncodeStandardTablesNoAvx512)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library with its tables scaled until its stream is about as long as
// ours, and the earlier pairing with the library at its own quality 90.
void BM_PairedEncodeStandardTablesEqualBytes(benchmark::State& state) {
  PairedEncode(state, true, LibraryTables::kScaledToOurBytes);
}
void BM_PairedEncodeStandardTablesLibraryQuality90(benchmark::State& state) {
  PairedEncode(state, true, LibraryTables::kOwnQuality90);
}
BENCHMARK(BM_PairedEncodeStandardTablesEqualBytes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PairedEncodeStandardTablesEqualBytesNoAvx512(benchmark::State& state) {
  PairedEncodeNoAvx512(state, LibraryTables::kScaledToOurBytes);
}
BENCHMARK(BM_PairedEncodeStandardTablesEqualBytesNoAvx512)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PairedEncodeStandardTablesLibraryQuality90)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
