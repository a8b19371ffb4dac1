// The output-end stages over a 6000 x 4000 frame (24 MP): the 3-D colour map
// with a matrix and a loaded mapping on 16-bit lines, the clipping warning
// and the colour-managed conversion (sRGB into the Adobe-compatible profile)
// on 8-bit lines; megapixels per second. The source serves one prepared
// line for every row, so the figures are the stages' own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "QonBasicLibs/colour/QonXcmsTransform.h"
#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonBasicLibs/colour/tests/QonZcmsTestProfiles.h"
#include "QonE/develop/QonEISFilter3DCM.h"
#include "QonE/develop/QonEISFilterCmsTransform.h"
#include "QonE/develop/QonEISFilterWarning.h"
#include "QonE/develop/bench/DevelopBenchPeer.h"
#include "QonE/server/QonEImageServer.h"

namespace {
constexpr int32_t kWidth = 6000, kHeight = 4000;

class RepeatSource : public QonEImageServer {
public:
  RepeatSource(int32_t format, uint16_t level) : format_(format), level_(level) {
    line_.resize(size_t(kWidth) * GetBytesPerPixel());
    std::mt19937 rng(5);
    // Colours drifting along the line with some noise, as in a photograph
    // (uniformly random colours would measure cache misses of the 3-D grid).
    std::normal_distribution<double> noise(0.0, level / 500.0);
    const int32_t bpp = GetBytesPerPixel();
    for (int32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < (format == 48 ? 3 : 4); ++c) {
        const double v = level * (0.5 + 0.4 * std::sin(x / (200.0 + 70 * c) + c)) + noise(rng);
        const uint16_t q = uint16_t(std::clamp(v, 0.0, double(level)));
        if (format == 48) reinterpret_cast<uint16_t*>(line_.data())[x * 3 + c] = q;
        else line_[size_t(x) * bpp + c] = uint8_t(q);
      }
  }
  int32_t GetClassId() override { return 9201; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, kWidth, kHeight);
    return 0;
  }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return GetBytesPerPixel() * 8; }
  int32_t GetBytesPerPixel() override { return format_ == 48 ? 6 : 4; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = level_;
    return 0;
  }
  int16_t BeginRect(const QonZRect*, QonZProgress*) override { return 0; }
  int16_t ReadLine(void* line) override {
    if (line) std::memcpy(line, line_.data(), line_.size());
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  int32_t format_;
  uint16_t level_;
  std::vector<uint8_t> line_;
};

double& FrameSeconds() {
  static double s = 0;
  return s;
}
double PerFrameSeconds(const benchmark::State& state) { return FrameSeconds() / double(state.iterations()); }

// Pulls whole frames through the node: MP/s and seconds per 24 MP frame.
void PullFrames(benchmark::State& state, QonEImageServer* node) {
  std::vector<uint8_t> line(size_t(kWidth) * node->GetBytesPerPixel());
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    node->BeginRect(nullptr, nullptr);
    for (int32_t y = 0; y < kHeight; ++y) node->ReadLine(line.data());
    node->EndRect();
    benchmark::DoNotOptimize(line.data());
  }
  FrameSeconds() = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["MPix/s"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  // The share of the peer's develop of a 24 MP raw (BM_PeerLibRawAHD, run first).
  if (qonbench::PeerSeconds() > 0 && state.iterations() > 0)
    state.counters["xP"] = PerFrameSeconds(state) / qonbench::PeerSeconds();
}
}  // namespace

// Argument 1: the portable form of the line kernel, for comparison.
static void BM_OutputEnd3DCM(benchmark::State& state) {
  QonEISFilter3DCM f;
  if (state.range(0) == 1) f.SetKernelForm(QonEISFilter3DCM::KernelForm::kPortable);
  const double m[9] = {1.2, -0.1, 0.0, -0.15, 1.25, -0.1, -0.05, -0.15, 1.1};
  f.SetMatrix(m);
  QonZColor3DMapping* mapping = new QonZColor3DMapping(4095);
  auto grid = [](int c, int r, int g, int b) {
    return uint16_t((c == 0 ? 300 * r + 50 * g : c == 1 ? 200 * g + 80 * b + 40 * r : 350 * b + 20 * r) + 500);
  };
  c3dtest::Load(mapping, c3dtest::CodedStream(c3dtest::TableData(grid), 0));
  f.SetMapping(mapping);
  f.Connect(QonZObjRef(new RepeatSource(48, 16383)));
  PullFrames(state, &f);
  f.SetMapping(nullptr);
}
BENCHMARK(BM_OutputEnd3DCM)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_OutputEndWarning(benchmark::State& state) {
  QonEISFilterWarning f;
  f.SetFactors(0.0, 1.0, -1.0);
  f.Connect(QonZObjRef(new RepeatSource(32, 255)));
  PullFrames(state, &f);
}
BENCHMARK(BM_OutputEndWarning)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_OutputEndCms(benchmark::State& state) {
  icctest::OpenedProfile adobe;
  icctest::Bytes bytes;
  if (!icctest::ReadFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc", &bytes) || !adobe.Open(bytes)) {
    state.SkipWithError("icc-profiles-free missing");
    return;
  }
  auto* t = new QonXcmsTransform();
  t->Create(&adobe, nullptr, 0, false, nullptr);
  QonEISFilterCmsTransform f;
  f.SetTransform(t);
  f.Connect(QonZObjRef(new RepeatSource(32, 255)));
  PullFrames(state, &f);
  f.SetTransform(nullptr);
}
BENCHMARK(BM_OutputEndCms)->Unit(benchmark::kMillisecond)->UseRealTime();
