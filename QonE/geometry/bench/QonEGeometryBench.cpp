// Speed of the geometry stages on a 24 MP image of 16-bit colour (the test
// scene tiled to 6000 x 4000 from a band of 400 noisy lines), in megapixels
// a second and as a share (xP) of the peer's time measured first in the
// same run (LibRaw's dcraw_process(), see DevelopBenchPeer.h):
//   distortion, bilinear, 3 degrees of rotation and a radial curve, one and
//   two threads; the same in REALZOOM; 2xV mode 1 making 24 MP from 12;
//   Pyramid d = 2 of the 24 MP source.
// BM_Distortion/<interpolation>/<threads>: /3/2 (bilinear, two threads) and
// /4/2 (REALZOOM, two threads) are the rows with budgets; BM_DistortionForm
// compares the REALZOOM pixel forms on one thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "QonE/develop/bench/DevelopBenchNodes.h"
#include "QonE/geometry/QonEISFilter2xV.h"
#include "QonE/geometry/QonEISFilterDistortion.h"
#include "QonE/geometry/QonEISFilterPyramid.h"

namespace {

using qonbench::kHeight;
using qonbench::kWidth;

constexpr int32_t kBand = 400;

const std::vector<uint8_t>& Rgb48Band() {
  static const std::vector<uint8_t> band = [] {
    const qontest::Scene& base = qonbench::TheMosaic().base;
    std::vector<uint16_t> w(size_t(kWidth) * kBand * 3);
    for (int32_t y = 0; y < kBand; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) w[(size_t(y) * kWidth + x) * 3 + c] = uint16_t(base.At(x % 600, y, 2 - c) * 16);
    qontest::AddNoise(&w, 8, 0x5EED);
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
  }();
  return band;
}

// kWidth x height lines of format 48 repeating the band.
class RgbSource : public QonEImageServer {
public:
  explicit RgbSource(int32_t height) : height_(height) {}
  int32_t GetClassId() override { return 9302; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, kWidth, height_);
    return 0;
  }
  int32_t GetPixelFormat() override { return 48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    std::memset(out, 0xFF, 8);
    return 0;
  }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    ResolveRect(&open_, rect, false);
    row_ = open_.top;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (line)
      std::memcpy(line, Rgb48Band().data() + (size_t(row_ % kBand) * kWidth + open_.left) * 6,
                  size_t(open_.Width()) * 6);
    ++row_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  int32_t height_;
  QonZRect open_;
  int32_t row_ = 0;
};

// Pulls the node's rectangle; rate over megapixels per pull.
void MeasureNode(benchmark::State& state, QonEImageServer* node, double megapixels) {
  std::vector<uint8_t> line;
  Rgb48Band();
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) qonbench::PullAll(node, &line);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
  if (qonbench::PeerSeconds() > 0 && state.iterations() > 0)
    state.counters["xP"] = seconds / state.iterations() / qonbench::PeerSeconds() * (qonbench::kPixels / 1e6) /
                           megapixels;
}

// Rotation 3 degrees, radial curve (0.8, 0.3), fit mode 2; the interpolation
// in arg 0, the thread count in arg 1.
void BM_Distortion(benchmark::State& state) {
  auto* s = new QonEISFilterDistortion();
  QonZObjRef hold(s);
  s->SetThreadCount(int32_t(state.range(1)), nullptr);
  s->SetSplitMode(QonEThread::LEFT_RIGHT);
  s->SetFitMode(2);
  s->SetInterpolation(int32_t(state.range(0)));
  s->Connect(QonZObjRef(new RgbSource(kHeight)));
  s->SetRotation(3 * 3.14159265358979323846 / 180);
  s->SetDistortionParam(1.0, 0.8, 0.3, 0.03);
  MeasureNode(state, s, qonbench::kPixels / 1e6);
}
BENCHMARK(BM_Distortion)->Args({3, 2})->Args({3, 1})->Args({4, 2})->Args({4, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// REALZOOM on one thread in each pixel form (1 portable, 2 SSE4.1, 3 AVX2), to
// compare the forms in one run.
void BM_DistortionForm(benchmark::State& state) {
  if (!QonEISFilterDistortion::HasKernelForm(int32_t(state.range(0)))) {
    state.SkipWithError("form not available");
    return;
  }
  QonEISFilterDistortion::SetKernelForm(int32_t(state.range(0)));
  auto* s = new QonEISFilterDistortion();
  QonZObjRef hold(s);
  s->SetFitMode(2);
  s->SetInterpolation(QonEISFilterDistortion::kRealZoom);
  s->Connect(QonZObjRef(new RgbSource(kHeight)));
  s->SetRotation(3 * 3.14159265358979323846 / 180);
  s->SetDistortionParam(1.0, 0.8, 0.3, 0.03);
  MeasureNode(state, s, qonbench::kPixels / 1e6);
  QonEISFilterDistortion::SetKernelForm(QonEISFilterDistortion::kFormAuto);
}
BENCHMARK(BM_DistortionForm)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2xV in mode 1: 6000 x 2000 to 6000 x 4000.
void BM_2xV(benchmark::State& state) {
  auto* s = new QonEISFilter2xV();
  QonZObjRef hold(s);
  s->SetMode(int32_t(state.range(0)));
  s->Connect(QonZObjRef(new RgbSource(kHeight / 2)));
  MeasureNode(state, s, qonbench::kPixels / 1e6);
}
BENCHMARK(BM_2xV)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pyramid d = 2 of the 24 MP source (rate in source megapixels).
void BM_Pyramid(benchmark::State& state) {
  auto* s = new QonEISFilterPyramid();
  QonZObjRef hold(s);
  s->Connect(QonZObjRef(new RgbSource(kHeight)));
  s->SetReduction(2);
  MeasureNode(state, s, qonbench::kPixels / 1e6);
}
BENCHMARK(BM_Pyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
