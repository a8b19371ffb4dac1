// Decoding speed of 24-megapixel synthetic CRW (with low bits), NEF and DCR
// files by our decompressors and, in the same run, by LibRaw's unpack().
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
// Defined only where the header is found; without it the LibRaw cases at the end are left out and
// our own still build.
#define QON_HAVE_LIBRAW 1
#endif

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/decompress/QonZDecompressorCanon.h"
#include "codecs/raw/decompress/QonZDecompressorKodak.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"

namespace {

// Times three raw decoders on synthetic files and, where LibRaw is present, its unpack() on the
// same bytes. Each format keeps its source values in one function-local static and the file
// written from them in another, so both are made once, on first use, and shared by the two cases
// of that format. The bytes are asked for before the timing loop, so making them is not measured.
// Our cases decode into a single row buffer that each row overwrites.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Sensor-like values: a smooth gradient, a Bayer-like offset per position
// and noise of a few levels.
std::vector<uint16_t> SensorValues(int bits, uint32_t seed) {
  // The standard fixes the output of mt19937, and the noise is a plain remainder of it, so a seed
  // gives the same image on every run and platform.
  std::mt19937 rng(seed);
  std::vector<uint16_t> v(size_t(kWidth) * kHeight);
  int max = (1 << bits) - 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // At 12 bits (max 4095) the ramp peaks at 749 + 666 = 1415, below the modulus 2047, so base
      // runs from 511 to 1415 + 511 + 255 = 2181. At 10 bits the ramp wraps at 511 and base stays
      // within 127..700. With noise of -4..4 the clamp changes nothing at either depth.
      int base = (x / 8 + y / 6) % (max / 2) + max / 8 + ((x ^ y) & 1) * (max / 16);
      int noise = int(rng() % 9) - 4;
      v[size_t(y) * kWidth + size_t(x)] = uint16_t(std::clamp(base + noise, 0, max));
    }
  }
  return v;
}

const qon_rawtest::CrwFile& Crw() {
  static qon_rawtest::CrwFile f = [] {
    qon_rawtest::CrwFile c;
    c.width = kWidth;
    c.height = kHeight;
    c.tableSet = 1;
    c.lowBits = true;
    c.values = SensorValues(10, 1);
    std::mt19937 rng(2);
    // One entry of 0..3 for each 10-bit value: the low bits are held apart from the values.
    c.low.resize(c.values.size());
    for (uint8_t& l : c.low) l = uint8_t(rng() & 3);
    return c;
  }();
  return f;
}
const std::vector<uint8_t>& CrwBytes() {
  static std::vector<uint8_t> b = qon_rawtest::WriteCrw(Crw());
  return b;
}

qon_rawtest::NefFile& Nef() {
  static qon_rawtest::NefFile f = [] {
    qon_rawtest::NefFile n;
    n.width = kWidth;
    n.height = kHeight;
    n.values = SensorValues(12, 3);
    for (int k = 0; k < 4; ++k) n.seeds[k] = 2048;
    // One entry for each 12-bit value, rising from 0 to 12285 + 4094 = 16379 at i = 4095, which
    // fits 16 bits. With 4096 entries the decoder never has to clamp a valid sample to the curve's
    // end.
    for (int i = 0; i < 4096; ++i) n.curve.push_back(uint16_t(i * 3 + i * i / 4096));
    return n;
  }();
  return f;
}
const std::vector<uint8_t>& NefBytes() {
  static std::vector<uint8_t> b = qon_rawtest::WriteNef(Nef());
  return b;
}

qon_rawtest::DcrFile& Dcr() {
  static qon_rawtest::DcrFile f = [] {
    qon_rawtest::DcrFile d;
    d.width = kWidth;
    d.height = kHeight;
    d.values = SensorValues(12, 4);
    return d;
  }();
  return f;
}
const std::vector<uint8_t>& DcrBytes() {
  static std::vector<uint8_t> b = qon_rawtest::WriteDcr(Dcr());
  return b;
}

void BM_CrwOurs(benchmark::State& state) {
  const std::vector<uint8_t>& file = CrwBytes();
  std::vector<uint16_t> row(kWidth);
  for (auto _ : state) {
    // Storage and decoder are made anew for each pass, because decoding moves the storage's
    // position and rows only run forward. Their set-up and End count in the measured time.
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    storage.Seek(int32_t(qon_rawtest::kCrwHeapStart), QON_SEEK_BEGIN);
    QonZDecompressorCanon dec;
    CrwDecodeParam param{1, 0, qon_rawtest::kCrwDataOffset};
    dec.Begin(&storage, &param, sizeof param);
    dec.cameraModelId = 0x1140000;  // a model with low bits
    for (int y = 0; y < kHeight; ++y) dec.ReadLine(row.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(row.data());
    dec.End();
  }
}
BENCHMARK(BM_CrwOurs)->Unit(benchmark::kMillisecond);

void BM_NefOurs(benchmark::State& state) {
  const std::vector<uint8_t>& file = NefBytes();
  qon_rawtest::NefFile& f = Nef();
  NefDecodeParam param;
  // The decoder adds the first differences to these: seeds[0] is the base of the even columns in
  // all even rows, seeds[1] of the odd columns there, and seeds[2] and seeds[3] serve the odd
  // rows. A seed unlike the file's would shift all the samples that run on from it.
  for (int k = 0; k < 4; ++k) param.seeds[k] = f.seeds[k];
  param.curve = f.curve.data();
  param.curveLength = int32_t(f.curve.size());
  std::vector<uint16_t> row(kWidth);
  for (auto _ : state) {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    storage.Seek(int32_t(f.dataOffset), QON_SEEK_BEGIN);
    QonZDecompressorNikon dec;
    dec.Begin(&storage, &param);
    for (int y = 0; y < kHeight; ++y) dec.ReadLine(row.data(), kWidth);
    benchmark::DoNotOptimize(row.data());
    dec.End();
  }
}
BENCHMARK(BM_NefOurs)->Unit(benchmark::kMillisecond);

void BM_DcrOurs(benchmark::State& state) {
  const std::vector<uint8_t>& file = DcrBytes();
  std::vector<uint16_t> row(kWidth);
  for (auto _ : state) {
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    storage.Seek(int32_t(Dcr().dataOffset), QON_SEEK_BEGIN);
    QonZDecompressorKodak dec;
    // kCfa yields one value per pixel, so a row of kWidth values is enough; the other two kinds
    // write three per pixel and would overrun it.
    dec.Begin(&storage, 65000, QonZDecompressorKodak::kCfa, kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y) dec.ReadLine(row.data());
    benchmark::DoNotOptimize(row.data());
    dec.End();
  }
}
BENCHMARK(BM_DcrOurs)->Unit(benchmark::kMillisecond);

#ifdef QON_HAVE_LIBRAW
// LibRaw's unpack() of the same bytes; opening (identification) is not timed.
void LibRawUnpack(benchmark::State& state, const std::vector<uint8_t>& file) {
  LibRaw proc;
  for (auto _ : state) {
    state.PauseTiming();
    int st = proc.open_buffer(const_cast<uint8_t*>(file.data()), file.size());
    state.ResumeTiming();
    // A failed open leaves unpack() uncalled. SkipWithError only marks the run as failed, so the
    // break is needed to leave the loop.
    if (st != LIBRAW_SUCCESS || proc.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not unpack the file");
      break;
    }
    benchmark::DoNotOptimize(proc.imgdata.rawdata.raw_alloc);
    state.PauseTiming();
    // Releases the unpacked image so that the same object can open the file again in the next
    // pass; done with the clock stopped, like the opening.
    proc.recycle();
    state.ResumeTiming();
  }
}
void BM_CrwLibRaw(benchmark::State& state) { LibRawUnpack(state, CrwBytes()); }
void BM_NefLibRaw(benchmark::State& state) { LibRawUnpack(state, NefBytes()); }
void BM_DcrLibRaw(benchmark::State& state) { LibRawUnpack(state, DcrBytes()); }
BENCHMARK(BM_CrwLibRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NefLibRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DcrLibRaw)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
