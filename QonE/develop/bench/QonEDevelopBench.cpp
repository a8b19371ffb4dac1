// Speed of the develop stages on a 24-megapixel mosaic (the test scene
// tiled to 6000 x 4000, noise of deviation 8, fixed seed), in megapixels a
// second, against the peer P measured in the same run: LibRaw's
// dcraw_process() of the same mosaic as a DNG, AHD (quality 3), with its
// default OpenMP threads. Each of our rows also reports xP, its time as a
// share of P's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "DevelopBenchNodes.h"
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"
#include "QonE/develop/QonEISDevelopDemosaicMV1xBackEnd.h"
#include "QonE/develop/QonEISDevelopNonlinear.h"
#include "QonE/develop/tests/DevelopTestNodes.h"

namespace {

using qonbench::kHeight;
using qonbench::kPixels;
using qonbench::kWidth;
using qonbench::BandSource;
using qonbench::Measure;
using qonbench::Mv1xBand;

QonZObjRef MosaicSource() {
  return QonZObjRef(new BandSource(reinterpret_cast<const uint8_t*>(qonbench::TheMosaic().samples.data()), kHeight, 17, 2));
}

void BM_PeerLibRawAHD(benchmark::State& state) {
  const qonbench::Mosaic24& m = qonbench::TheMosaic();
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double t = qonbench::RunPeerOnce(m.dng);
    if (t < 0) {
      state.SkipWithError("LibRaw missing or cannot read the DNG");
      break;
    }
    state.SetIterationTime(t);
    total += t;
    ++runs;
  }
  if (runs > 0) qonbench::PeerSeconds() = total / runs;
  state.counters["MP/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PeerLibRawAHD)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Nonlinear(benchmark::State& state) {
  auto* stage = new QonEISDevelopNonlinear();
  QonZObjRef hold(stage);
  stage->Connect(MosaicSource());
  stage->SetParam(0.03, 0.03, 0.03, 1.9, 1.5, 1.1, 1, nullptr);
  Measure(state, stage);
}
BENCHMARK(BM_Nonlinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HalfBL2(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicHalfBL();
  QonZObjRef hold(stage);
  stage->Connect(MosaicSource());
  stage->SetReduction(2);
  Measure(state, stage);
}
BENCHMARK(BM_HalfBL2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MV1xBackEnd(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV1xBackEnd();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv1xBand().data(), 400, kFormatMV1x, 14)));
  Measure(state, stage);
}
BENCHMARK(BM_MV1xBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The template's own cost: a copy kernel 17 to 48 with a 3 x 3 window,
// one and two threads.
void BM_TemplateCopy(benchmark::State& state) {
  auto* stage = new qontest::CopyStage(int32_t(state.range(0)));
  QonZObjRef hold(stage);
  stage->Connect(MosaicSource());
  Measure(state, stage);
}
BENCHMARK(BM_TemplateCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The source alone, for reference.
void BM_SourceOnly(benchmark::State& state) {
  QonZObjRef src = MosaicSource();
  Measure(state, qontest::Node(src));
}
BENCHMARK(BM_SourceOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
