// The disc filter's difference-list evaluation at side 63 over a 1600 x 1600
// channel, against the plain 63 x 63 weighted sum of every pixel over the
// same edge-padded lines and the same kernel in the same run. The plain sum
// runs over a band of 400 of the 1600 lines (every line costs the same) and
// reports frame_ms for the whole channel, so that the quick run of every
// benchmark stays short.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "QonBasicLibs/QonY/text/QonFLogoSharp.h"

namespace {

constexpr int32_t kSide = 1600;

const std::vector<uint16_t>& Channel() {
  static const std::vector<uint16_t> c = [] {
    std::vector<uint16_t> v(size_t(kSide) * kSide);
    std::mt19937 rng(63);
    for (auto& s : v) s = uint16_t((rng() & 1) ? 65535 : 0);
    return v;
  }();
  return c;
}

struct Source {
  int32_t line = 0;
};

int16_t ReadLine(void* context, void* buffer) {
  auto* s = static_cast<Source*>(context);
  if (buffer) {
    const uint16_t* src = Channel().data() + size_t(s->line) * kSide;
    auto* b = static_cast<uint16_t*>(buffer);
    for (int32_t x = 0; x < kSide; ++x) b[3 * x] = src[x];
  }
  ++s->line;
  return 0;
}

// The renderer's disc mean at side 63.
LogoSharpParam Settings() {
  LogoSharpParam p;
  QonFLogoSharp().SetDefaultParam(&p);
  p.size = 16384;
  p.negative = 0;
  p.centreDivisor = -1;
  p.thinPositive = p.thinNegative = 0;
  p.largestSize = 63;
  return p;
}

FilterRunDescription Run() {
  FilterRunDescription run;
  run.Init();
  run.width = kSide;
  run.height = kSide;
  run.bitsPerPixel = 48;
  run.imageWidth = 31;
  run.imageHeight = 31;
  return run;
}

void BM_DifferenceList63(benchmark::State& state) {
  QonFLogoSharp f;
  const LogoSharpParam p = Settings();
  const FilterRunDescription run = Run();
  std::vector<uint16_t> line(size_t(kSide) * 3);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.Init(nullptr);
    f.ForceEvaluation(QonFLogoSharp::Evaluation::kList);
    Source src;
    if (f.Execute(&run, nullptr, ReadLine, &p) != 0) state.SkipWithError("execute");
    for (int32_t y = 0; y < kSide; ++y) f.ProcessNextLine(&src, line.data());
    benchmark::DoNotOptimize(line.data());
    f.EndRun();
    f.ResetRun();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["side"] = f.GetKernelSide();
  state.counters["frame_ms"] = seconds * 1000 / double(state.iterations());
}
BENCHMARK(BM_DifferenceList63)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PlainSum63(benchmark::State& state) {
  LogoSharpParam p = Settings();
  NxNParam k;
  QonFLogoSharp::BuildKernel(&p, 31, 31, &k);
  const int32_t n = k.kernelSize, c = n / 2;
  // Edge-padded copy of the channel.
  const int32_t pw = kSide + 2 * c;
  std::vector<uint16_t> padded(size_t(pw) * size_t(pw));
  for (int32_t y = 0; y < pw; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      const int32_t sy = std::clamp(y - c, 0, kSide - 1), sx = std::clamp(x - c, 0, kSide - 1);
      padded[size_t(y) * size_t(pw) + size_t(x)] = Channel()[size_t(sy) * kSide + size_t(sx)];
    }
  std::vector<uint16_t> out(static_cast<size_t>(kSide));
  constexpr int32_t kBand = 400;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t y = 0; y < kBand; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        int64_t s = 0;
        for (int32_t r = 0; r < n; ++r) {
          const uint16_t* row = padded.data() + size_t(y + r) * size_t(pw) + size_t(x);
          const int32_t* w = k.kernel + 63 * r;
          for (int32_t q = 0; q < n; ++q) s += int64_t{w[q]} * row[q];
        }
        out[size_t(x)] = uint16_t(s / k.divisor);
      }
      benchmark::DoNotOptimize(out.data());
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["side"] = n;
  state.counters["frame_ms"] = seconds * 1000 * (kSide / kBand) / double(state.iterations());
}
BENCHMARK(BM_PlainSum63)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
