// The colour-line stages, each over a 3000 x 2000 frame of 64-bit lines
// (80-bit for the colour shift), and a plain 7 x 7 weighted sum over the
// same frame: the least the noise reduction's 49 weights can cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/QonFDevelopCC.h"
#include "imaging/QonFDevelopDGC.h"
#include "imaging/QonFDevelopOLNoiseCut.h"
#include "imaging/QonFNoiseCut.h"
#include "imaging/QonFSmartSharp.h"

namespace {

// Pixels builds and caches the input, Feed hands it out row by row, and RunStage drives any stage
// through the same calls: Init, Execute, one ProcessNextLine per row, EndRun, ResetRun. Stage,
// description and Feed are made anew in each iteration, so their set-up is inside the measured
// time. The plain 7 x 7 sum reads the cached four-sample frame directly, without Feed or a stage.
constexpr int32_t kW = 3000, kH = 2000;

// Builds the frame for one sample count on first use, inside the first timing function that asks
// but before its loop. The array's six slots allow spp up to 5. The fixed seed repeats the same
// noise in every process, and samples run from 1000 to 3062 (1000 + 1999 + 63).
const std::vector<uint16_t>& Pixels(int32_t spp) {
  static std::vector<uint16_t> frames[6];
  std::vector<uint16_t>& f = frames[spp];
  if (f.empty()) {
    f.resize(size_t(kW) * kH * spp);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        for (int32_t c = 0; c < spp; ++c)
          f[(size_t(y) * kW + x) * spp + c] = uint16_t(1000 + (x + 2 * y) % 2000 + int32_t(rng() % 64));
  }
  return f;
}

// The row position lives here, so one Feed must serve all lines of a pass, and a new pass needs a
// new one.
struct Feed {
  const uint16_t* px;
  int32_t spp, next = 0;
  static int16_t Read(void* ctx, void* line) {
    auto* f = static_cast<Feed*>(ctx);
    std::memcpy(line, f->px + size_t(f->next) * kW * f->spp, size_t(kW) * f->spp * 2);
    ++f->next;
    return 0;
  }
};

template <class Stage>
void RunStage(benchmark::State& state, int32_t inSpp, int32_t outSpp, uint8_t mode = 0) {
  const std::vector<uint16_t>& px = Pixels(inSpp);
  std::vector<uint16_t> line(size_t(kW) * outSpp);
  for (auto _ : state) {
    Stage stage;
    FilterRunDescription d;
    d.Init();
    d.width = d.imageWidth = kW;
    d.height = d.imageHeight = kH;
    // Four samples give 64 bits, five give 80; this must agree with the bytes Feed::Read copies
    // per pixel.
    d.bitsPerPixel = 16 * inSpp;
    d.channelMode = mode;
    Feed feed{px.data(), inSpp};
    stage.Init(nullptr);
    // Execute receives only the reader function. Its context, the feed, arrives with each
    // ProcessNextLine call.
    if (stage.Execute(&d, nullptr, Feed::Read, nullptr)) state.SkipWithError("Execute failed");
    for (int32_t y = 0; y < kH; ++y) stage.ProcessNextLine(&feed, line.data());
    benchmark::DoNotOptimize(line.data());
    stage.EndRun();
    stage.ResetRun();
  }
}

void BM_ColourOLNoiseCut(benchmark::State& s) { RunStage<QonFDevelopOLNoiseCut>(s, 4, 4); }
void BM_ColourNoiseCut(benchmark::State& s) { RunStage<QonFNoiseCut>(s, 4, 4); }
void BM_ColourCC(benchmark::State& s) { RunStage<QonFDevelopCC>(s, 4, 4); }
void BM_ColourSmartSharp(benchmark::State& s) { RunStage<QonFSmartSharp>(s, 4, 4); }
void BM_ColourSmartSharpLuma(benchmark::State& s) { RunStage<QonFSmartSharp>(s, 4, 4, 5); }
// These two stages change the pixel size, so the output line is sized by outSpp, not by the
// input's count.
void BM_ColourDGC(benchmark::State& s) { RunStage<QonFDevelopDGC>(s, 4, 5); }
void BM_ColourAVGC(benchmark::State& s) { RunStage<QonFDevelopAVGC>(s, 5, 4); }

// The lower bound: per pixel 49 fixed weights times three channels, summed
// and divided, over the same 64-bit frame (columns clamped, rows clamped).
void BM_ColourPlain7x7(benchmark::State& state) {
  const std::vector<uint16_t>& px = Pixels(4);
  int32_t weights[49];
  // Weights run from 1 to 13, so the divisor ws cannot be zero.
  for (int32_t i = 0; i < 49; ++i) weights[i] = 1 + (i * 7) % 13;
  std::vector<uint16_t> out(size_t(kW) * 4);
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      const uint16_t* rows[7];
      // Row 0 reads rows 0, 0, 0, 0, 1, 2, 3: the edge row stands in for those above it.
      for (int32_t k = 0; k < 7; ++k) rows[k] = px.data() + size_t(std::clamp(y - 3 + k, 0, kH - 1)) * kW * 4;
      for (int32_t x = 0; x < kW; ++x) {
        int64_t s0 = 0, s1 = 0, s2 = 0, ws = 0;
        for (int32_t r = 0; r < 7; ++r)
          for (int32_t i = 0; i < 7; ++i) {
            const uint16_t* n = rows[r] + size_t(std::clamp(x - 3 + i, 0, kW - 1)) * 4;
            const int32_t w = weights[7 * r + i];
            s0 += int64_t(n[0]) * w, s1 += int64_t(n[1]) * w, s2 += int64_t(n[2]) * w, ws += w;
          }
        out[4 * size_t(x)] = uint16_t(s0 / ws), out[4 * size_t(x) + 1] = uint16_t(s1 / ws);
        out[4 * size_t(x) + 2] = uint16_t(s2 / ws);
      }
      // Makes the finished row count as used, so the compiler cannot drop the sums.
      benchmark::DoNotOptimize(out.data());
    }
  }
}

}  // namespace

BENCHMARK(BM_ColourOLNoiseCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourNoiseCut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourPlain7x7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourCC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourSmartSharp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourSmartSharpLuma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourDGC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourAVGC)->Unit(benchmark::kMillisecond);
