// Speed of the MV16 and MV10 pairs and the zipper pair on the 24-megapixel
// mosaic against the peer P in the same run (LibRaw's dcraw_process() of the
// same mosaic as a DNG, AHD, default threads). Each row reports MP/s and xP,
// its time as a share of P's. A stage after the first reads a 400-line band
// of its predecessor's output, repeated; the road row runs the whole MV16
// road from the mosaic to the back end. The pre-pass rows report the share
// of flat pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "QonE/demosaic/QonEISDevelopDC.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV10Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"
#include "QonE/develop/bench/DevelopBenchNodes.h"
#include "QonE/develop/tests/DevelopTestNodes.h"

namespace {

using qonbench::BandSource;
using qonbench::kHeight;
using qonbench::kWidth;

constexpr int32_t kBand = 400;

void Run(benchmark::State& state, QonEImageServer* node) {
  if (qonbench::PeerSeconds() <= 0) {
    const double t = qonbench::RunPeerOnce(qonbench::TheMosaic().dng);
    if (t > 0) qonbench::PeerSeconds() = t;
  }
  qonbench::Measure(state, node);
}

QonZObjRef Mosaic() {
  return QonZObjRef(
      new BandSource(reinterpret_cast<const uint8_t*>(qonbench::TheMosaic().samples.data()), kHeight, 17, 2));
}

// The first kBand lines of a node's output.
std::vector<uint8_t> BandOf(QonEImageServer* node) {
  const QonZRect r(0, 0, kWidth, kBand);
  std::vector<uint8_t> b;
  qontest::PullRect(node, &r, &b);
  return b;
}

const std::vector<uint8_t>& Mv16pBand() {
  static const std::vector<uint8_t> band = [] {
    auto* pre = new QonEISDevelopDemosaicMV16Preprocess();
    QonZObjRef hold(pre);
    pre->Connect(Mosaic());
    return BandOf(pre);
  }();
  return band;
}

const std::vector<uint8_t>& Mv10pBand() {
  static const std::vector<uint8_t> band = [] {
    auto* pre = new QonEISDevelopDemosaicMV10Preprocess();
    QonZObjRef hold(pre);
    pre->Connect(Mosaic());
    return BandOf(pre);
  }();
  return band;
}

// MV16's output of the band, the zipper pair's input.
const std::vector<uint8_t>& Mv1xBand() {
  static const std::vector<uint8_t> band = [] {
    auto* mv = new QonEISDevelopDemosaicMV16();
    QonZObjRef hold(mv);
    mv->Connect(QonZObjRef(new BandSource(Mv16pBand().data(), kBand, kFormatMV16P, 12)));
    return BandOf(mv);
  }();
  return band;
}

// The pre-pass of a band of 12-bit uniform noise (fixed seed), where few
// pixels are flat: the main stage's textured road.
const std::vector<uint8_t>& NoiseMv16pBand() {
  static const std::vector<uint16_t> noise = [] {
    std::mt19937 gen(87);
    std::vector<uint16_t> m(size_t(kWidth) * kBand);
    for (uint16_t& v : m) v = static_cast<uint16_t>(gen() >> 20);
    return m;
  }();
  static const std::vector<uint8_t> band = [] {
    auto* pre = new QonEISDevelopDemosaicMV16Preprocess();
    QonZObjRef hold(pre);
    pre->Connect(QonZObjRef(new BandSource(reinterpret_cast<const uint8_t*>(noise.data()), kBand, 17, 2)));
    return BandOf(pre);
  }();
  return band;
}

double FlatShareOf(const std::vector<uint8_t>& b) {
  size_t flat = 0;
  for (size_t i = 8; i < b.size(); i += 12) flat += b[i] != 0;
  return double(flat) / double(b.size() / 12);
}
double FlatShare16() { return FlatShareOf(Mv16pBand()); }

void BM_DemosaicMV16Preprocess(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV16Preprocess();
  QonZObjRef hold(stage);
  stage->Connect(Mosaic());
  Run(state, stage);
  state.counters["flat"] = FlatShare16();
}
BENCHMARK(BM_DemosaicMV16Preprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Threads, split mode.
void BM_DemosaicMV16(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV16();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv16pBand().data(), kBand, kFormatMV16P, 12)));
  stage->SetThreadCount(int32_t(state.range(0)), nullptr);
  stage->SetSplitMode(int32_t(state.range(1)));
  state.SetLabel(GetSplitModeName(int32_t(state.range(1))));
  Run(state, stage);
  state.counters["flat"] = FlatShare16();
}
BENCHMARK(BM_DemosaicMV16)
    ->Args({1, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::LEFT_RIGHT})
    ->Args({2, QonEThread::MTDA_SIMPLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One thread on the noise band.
void BM_DemosaicMV16Noise(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV16();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(NoiseMv16pBand().data(), kBand, kFormatMV16P, 12)));
  stage->SetThreadCount(1, nullptr);
  Run(state, stage);
  state.counters["flat"] = FlatShareOf(NoiseMv16pBand());
}
BENCHMARK(BM_DemosaicMV16Noise)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stage as a derived demosaic runs it, pixel by pixel: the kernel
// that takes the pixels the eight lanes leave.
class PixelByPixelMV16 : public QonEISDevelopDemosaicMV16 {
protected:
  void DevelopPixel(_QONEMV1xPIXEL* out, const _QONEMV16PPIXEL* const* table, int32_t x, int32_t phase) override {
    QonEISDevelopDemosaicMV16::DevelopPixel(out, table, x, phase);
  }
};

// One thread, the photo-like (0) or the noise band (1), eight pixels at
// once (0) or pixel by pixel (1): run with
// --benchmark_enable_random_interleaving and repetitions to compare.
void BM_DemosaicMV16Kernel(benchmark::State& state) {
  auto* stage = state.range(1) == 0 ? new QonEISDevelopDemosaicMV16() : new PixelByPixelMV16();
  QonZObjRef hold(stage);
  const std::vector<uint8_t>& band = state.range(0) == 0 ? Mv16pBand() : NoiseMv16pBand();
  stage->Connect(QonZObjRef(new BandSource(band.data(), kBand, kFormatMV16P, 12)));
  stage->SetThreadCount(1, nullptr);
  state.SetLabel(std::string(state.range(0) == 0 ? "photo" : "noise") +
                 (state.range(1) == 0 ? ", eight at once" : ", pixel by pixel"));
  Run(state, stage);
}
BENCHMARK(BM_DemosaicMV16Kernel)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DCPair(benchmark::State& state) {
  QonZObjRef src(new BandSource(Mv1xBand().data(), kBand, kFormatMV1x, 14));
  auto* pre = new QonEISDevelopDCPreprocess();
  QonZObjRef hp(pre);
  pre->Connect(src);
  auto* dc = new QonEISDevelopDC();
  QonZObjRef hd(dc);
  dc->Connect(hp);
  Run(state, dc);
}
BENCHMARK(BM_DCPair)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemosaicMV10Preprocess(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV10Preprocess();
  QonZObjRef hold(stage);
  stage->Connect(Mosaic());
  Run(state, stage);
}
BENCHMARK(BM_DemosaicMV10Preprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemosaicMV10(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV10();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv10pBand().data(), kBand, kFormatMV10P, 6)));
  Run(state, stage);
}
BENCHMARK(BM_DemosaicMV10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole MV16 road: pre-pass, main stage on two threads (ODD_EVEN), the
// zipper pair and the back end, pulled from the mosaic.
void BM_DevelopMV16Road(benchmark::State& state) {
  QonZObjRef tail = Mosaic();
  auto link = [&](QonEImageServerFilter* f) {
    QonZObjRef next(f);
    f->Connect(tail);
    tail = next;
  };
  link(new QonEISDevelopDemosaicMV16Preprocess());
  auto* mv = new QonEISDevelopDemosaicMV16();
  mv->SetThreadCount(2, nullptr);
  link(mv);
  link(new QonEISDevelopDCPreprocess());
  link(new QonEISDevelopDC());
  link(new QonEISDevelopDemosaicMV1xBackEnd());
  Run(state, qontest::Node(tail));
}
BENCHMARK(BM_DevelopMV16Road)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
