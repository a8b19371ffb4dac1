// The tile stream's block codec on a 24-megapixel BGRA picture (6000 x 4000:
// smooth colour drifts with noise of sigma 3, opaque alpha) in blocks of
// 16384 pixels, beside zlib's deflate level 1 and inflate on the same blocks
// in the same run; megabytes of pixels per second and the coded sizes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "QonBasicLibs/tiles/TccbBlockCodec.h"

namespace {
// Measures the block codec, zlib and a plain memory copy over one shared synthetic picture, so
// that their rates and sizes can be set side by side. The picture is made once, on the first
// request, and each case asks for it before its timed loop. Encoders sum the coded sizes while
// timed; decoders prepare their coded blocks beforehand and time only the decoding. All of them
// end in one report of speed and ratio.
constexpr int32_t kWidth = 6000, kHeight = 4000, kUnits = 16384;
// The division drops the partial block: 24,000,000 / 16384 gives 1464 blocks, or 23,986,176
// pixels.
constexpr int32_t kBlocks = kWidth * kHeight / kUnits;

const std::vector<uint32_t>& Picture() {
  static const std::vector<uint32_t> p = [] {
    std::vector<uint32_t> v(size_t(kBlocks) * kUnits);
    // The fixed seed gives the same noise in each run, which keeps the coded sizes comparable.
    std::mt19937 rng(4);
    std::normal_distribution<double> noise(0.0, 3.0);
    // Blocks hold 128 x 128 pixels of the picture.
    for (int32_t b = 0; b < kBlocks; ++b)
      for (int32_t i = 0; i < kUnits; ++i) {
        // Blocks are laid out 46 to a row, 5888 pixels wide. Block 47 starts at (128, 128), and
        // its unit 130 is the pixel (130, 129).
        const int32_t x = (b % 46) * 128 + i % 128, y = (b / 46) * 128 + i / 128;
        uint32_t px = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          const double s = 128 + 90 * std::sin(x / (300.0 + 50 * c)) * std::cos(y / (230.0 + 40 * c)) + noise(rng);
          // The clamp comes before the cast because converting a negative double to an unsigned
          // integer is undefined.
          px |= uint32_t(std::clamp(s, 0.0, 255.0)) << (8 * c);
        }
        v[size_t(b) * kUnits + i] = px;
      }
    return v;
  }();
  return p;
}

// codedBytes is the size of one pass over the picture, not of the whole run; a ratio below 1 means
// the data shrank.
void Report(benchmark::State& state, int64_t codedBytes) {
  const double bytes = double(kBlocks) * kUnits * 4;
  state.counters["MB/s"] = benchmark::Counter(bytes * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  state.counters["ratio"] = double(codedBytes) / bytes;
}
}  // namespace

static void BM_TccbBlockEncode(benchmark::State& state) {
  const auto& p = Picture();
  std::vector<uint8_t> out(size_t(kUnits) * 4 + 1);
  int64_t total = 0;
  for (auto _ : state) {
    // Starting again from zero leaves the total of a single pass for the ratio.
    total = 0;
    for (int32_t b = 0; b < kBlocks; ++b) total += TccbBlockEncode(p.data() + size_t(b) * kUnits, out.data(), kUnits);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, total);
}
BENCHMARK(BM_TccbBlockEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_TccbBlockDecode(benchmark::State& state) {
  const auto& p = Picture();
  std::vector<std::vector<uint8_t>> coded(kBlocks);
  int64_t total = 0;
  for (int32_t b = 0; b < kBlocks; ++b) {
    coded[b].resize(size_t(kUnits) * 4 + 1);
    // The encoder runs while the vector still has its full size; only then does the resize cut it
    // to the returned length, keeping the coded bytes.
    coded[b].resize(size_t(TccbBlockEncode(p.data() + size_t(b) * kUnits, coded[b].data(), kUnits)));
    total += int64_t(coded[b].size());
  }
  std::vector<uint32_t> units(kUnits);
  for (auto _ : state) {
    for (int32_t b = 0; b < kBlocks; ++b)
      TccbBlockDecode(units.data(), coded[b].data(), int64_t(coded[b].size()), kUnits);
    benchmark::DoNotOptimize(units.data());
  }
  Report(state, total);
}
BENCHMARK(BM_TccbBlockDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_DeflateLevel1(benchmark::State& state) {
  const auto& p = Picture();
  std::vector<uint8_t> out(compressBound(kUnits * 4));
  int64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
      // compress2 reads len as the room available and overwrites it with the coded size, so it
      // must be set again for each block.
      uLongf len = uLongf(out.size());
      compress2(out.data(), &len, reinterpret_cast<const Bytef*>(p.data() + size_t(b) * kUnits), kUnits * 4, 1);
      total += int64_t(len);
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, total);
}
BENCHMARK(BM_DeflateLevel1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Inflate(benchmark::State& state) {
  const auto& p = Picture();
  std::vector<std::vector<uint8_t>> coded(kBlocks);
  int64_t total = 0;
  for (int32_t b = 0; b < kBlocks; ++b) {
    uLongf len = compressBound(kUnits * 4);
    coded[b].resize(len);
    compress2(coded[b].data(), &len, reinterpret_cast<const Bytef*>(p.data() + size_t(b) * kUnits), kUnits * 4, 1);
    coded[b].resize(len);
    total += int64_t(len);
  }
  std::vector<uint8_t> out(size_t(kUnits) * 4);
  for (auto _ : state) {
    for (int32_t b = 0; b < kBlocks; ++b) {
      uLongf len = uLongf(out.size());
      uncompress(out.data(), &len, coded[b].data(), uLong(coded[b].size()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, total);
}
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Memcpy(benchmark::State& state) {
  const auto& p = Picture();
  std::vector<uint32_t> out(p.size());
  for (auto _ : state) {
    std::memcpy(out.data(), p.data(), p.size() * 4);
    benchmark::DoNotOptimize(out.data());
  }
  // Passing the raw size makes the ratio 1.
  Report(state, int64_t(p.size()) * 4);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
