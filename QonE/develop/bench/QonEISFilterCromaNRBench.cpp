// Speed of the chroma noise reduction stages and of SmartSharp2 on a 24 MP
// image at strength 128, each stage fed from a 400-line band of its own
// input format (made once by the stage before it), in megapixels a second
// and as a share (xP) of the peer's time measured first in the same run.
// The colour inputs are the test scene as format 4010 and, with Gaussian
// noise of deviation 8, as format 48.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "DevelopBenchNodes.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/develop/QonEISFilterSmartSharp2.h"
#include "QonE/develop/tests/DevelopTestNodes.h"

namespace {

using qonbench::BandSource;
using qonbench::kWidth;
using qonbench::Measure;

constexpr int32_t kBand = 400;

const std::vector<uint8_t>& Rgb48Band() {
  static const std::vector<uint8_t> band = [] {
    const qontest::Scene& base = qonbench::TheMosaic().base;
    std::vector<uint16_t> w(size_t(kWidth) * kBand * 3);
    for (int32_t y = 0; y < kBand; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) w[(size_t(y) * kWidth + x) * 3 + c] = base.At(x % 600, y, 2 - c);
    qontest::AddNoise(&w, 8, 0x5EED);
    std::vector<uint8_t> b(w.size() * 2);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
  }();
  return band;
}

QonZObjRef Band(const std::vector<uint8_t>& band, int32_t format, int32_t bpp) {
  return QonZObjRef(new BandSource(band.data(), kBand, format, bpp));
}

// The band of a stage's output over the band of its input.
std::vector<uint8_t> BandOf(QonEImageServerFilter* stage, QonZObjRef source) {
  QonZObjRef hold(stage);
  std::vector<uint8_t> out;
  stage->Connect(source);
  const QonZRect r(0, 0, kWidth, kBand);
  qontest::PullRect(stage, &r, &out);
  return out;
}

QonEISFilterCromaNRPreprocess* NewPre() {
  auto* s = new QonEISFilterCromaNRPreprocess();
  s->SetParam(128, -1, -1);
  return s;
}

const std::vector<uint8_t>& CnrpBand() {
  static const std::vector<uint8_t> b = BandOf(NewPre(), Band(qonbench::Mv1xBand(), kFormatMV1x, 14));
  return b;
}

const std::vector<uint8_t>& CnrhBand() {
  static const std::vector<uint8_t> b = [] {
    auto* h = new QonEISFilterCromaNRH();
    h->SetParam(128, -1, -1);
    return BandOf(h, Band(CnrpBand(), kFormatCNRP, 14));
  }();
  return b;
}

const std::vector<uint8_t>& Ss2pBand() {
  static const std::vector<uint8_t> b = BandOf(new QonEISFilterSmartSharp2Preprocess(), Band(Rgb48Band(), 48, 6));
  return b;
}

// Pre-pass (radius 2 at strength 128) of format 4010 (arg 0) or 48 (arg 1).
void BM_CromaNRPre(benchmark::State& state) {
  QonEISFilterCromaNRPreprocess* s = NewPre();
  QonZObjRef hold(s);
  s->Connect(state.range(0) == 0 ? Band(qonbench::Mv1xBand(), kFormatMV1x, 14) : Band(Rgb48Band(), 48, 6));
  Measure(state, s);
}
BENCHMARK(BM_CromaNRPre)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Horizontal pass, radius 6, on one or two threads (LEFT_RIGHT).
void BM_CromaNRH(benchmark::State& state) {
  auto* s = new QonEISFilterCromaNRH();
  QonZObjRef hold(s);
  s->SetParam(128, -1, -1);
  s->SetThreadCount(int32_t(state.range(0)), nullptr);
  s->SetSplitMode(QonEThread::LEFT_RIGHT);
  s->Connect(Band(CnrpBand(), kFormatCNRP, 14));
  Measure(state, s);
}
BENCHMARK(BM_CromaNRH)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Vertical pass, radius 6, on one or two threads.
void BM_CromaNRV(benchmark::State& state) {
  auto* s = new QonEISFilterCromaNRV();
  QonZObjRef hold(s);
  s->SetParam(128, -1, -1);
  s->SetThreadCount(int32_t(state.range(0)), nullptr);
  s->SetSplitMode(QonEThread::LEFT_RIGHT);
  s->Connect(Band(CnrhBand(), kFormatCNRH, 8));
  Measure(state, s);
}
BENCHMARK(BM_CromaNRV)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmartSharp2Pre(benchmark::State& state) {
  auto* s = new QonEISFilterSmartSharp2Preprocess();
  QonZObjRef hold(s);
  s->Connect(Band(Rgb48Band(), 48, 6));
  Measure(state, s);
}
BENCHMARK(BM_SmartSharp2Pre)->Unit(benchmark::kMillisecond)->UseRealTime();

// Gains 1.5 and 1, a noise range of 1 %, an upper threshold of 10 %, some
// fold-back and a quarter of colour mixing.
void BM_SmartSharp2(benchmark::State& state) {
  auto* s = new QonEISFilterSmartSharp2();
  QonZObjRef hold(s);
  s->SetParam(384, 40, 400, 128, 64, 30, 256, 64);
  s->Connect(Band(Ss2pBand(), kFormatSS2P, 12));
  Measure(state, s);
}
BENCHMARK(BM_SmartSharp2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
