// Speed of the raw-domain stages on the 24-megapixel mosaic, in megapixels
// a second, each with xP, its time as a share of the peer P's (LibRaw's
// dcraw_process() of the same mosaic, measured earlier in the same run).
#include <benchmark/benchmark.h>

#include <random>

#include "QonE/develop/bench/DevelopBenchNodes.h"
#include "QonE/rawstages/QonEISDevelopDefects.h"
#include "QonE/rawstages/QonEISDevelopDemosaic43A.h"
#include "QonE/rawstages/QonEISDevelopNR.h"
#include "QonE/rawstages/QonEISDevelopTMC.h"
#include "QonE/rawstages/QonEISFilterRB.h"
#include "QonE/rawstages/QonEISFilterShading.h"

namespace {

using qonbench::BandSource;
using qonbench::kHeight;
using qonbench::kWidth;
using qonbench::Measure;

// The pattern code labels the samples without altering them: Mosaic(5) is built on the same data
// as Mosaic(), so the stages are timed on the same numbers.
QonZObjRef Mosaic(int32_t pattern = 0) {
  return QonZObjRef(
      new BandSource(reinterpret_cast<const uint8_t*>(qonbench::TheMosaic().samples.data()), kHeight, 17, 2, pattern));
}

void BM_RawFourColourToBayer(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaic43A();
  QonZObjRef hold(stage);
  // The stage handles the four-colour layouts 4 to 11; under the default code 0 its BeginRect
  // fails and there would be nothing to time.
  stage->Connect(Mosaic(5));
  Measure(state, stage);
}
// UseRealTime goes by the wall clock, so work done on other threads counts as well.
BENCHMARK(BM_RawFourColourToBayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawDefects(benchmark::State& state) {
  // 0.1 % of the pixels listed, hot-pixel level 22.
  PixelPointList list;
  const int32_t count = int32_t(qonbench::kPixels / 1000);
  list.Init(kWidth - 1, kHeight - 1, count);
  // The fixed seed repeats the points from run to run; the draws are independent, so a point may
  // come twice.
  std::mt19937 rng(86);
  for (int32_t i = 0; i < count; ++i) list.AddPoint(int32_t(rng() % kWidth), int32_t(rng() % kHeight));
  auto* stage = new QonEISDevelopDefects();
  QonZObjRef hold(stage);
  stage->SetDefectList(&list);
  stage->SetHotPixelParams(22, 0.02, 0.9, 0.5);
  stage->Connect(Mosaic());
  Measure(state, stage);
}
BENCHMARK(BM_RawDefects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawGreenBalance(benchmark::State& state) {
  auto* stage = new QonEISDevelopTMC();
  QonZObjRef hold(stage);
  // With both factors at 0 the stage just passes its lines on, so non-zero ones are needed to time
  // the correction.
  stage->SetFactors(300, 200);
  stage->Connect(Mosaic());
  Measure(state, stage);
}
BENCHMARK(BM_RawGreenBalance)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawShading(benchmark::State& state) {
  const QonZVector2 b[3] = {{0, 1.0}, {0.6, 0.85}, {1.0, 0.55}}, g[3] = {{0, 1.0}, {0.6, 0.9}, {1.0, 0.6}},
                    r[3] = {{0, 1.0}, {0.6, 0.88}, {1.0, 0.5}};
  QonZSplineCurve cb, cg, cr;
  cb.SetPoints(b, 3, true);
  cg.SetPoints(g, 3, true);
  cr.SetPoints(r, 3, true);
  auto* stage = new QonEISFilterShading();
  QonZObjRef hold(stage);
  stage->Connect(Mosaic());
  // The curves are declared before the stage, so these pointers stay valid for the whole
  // measurement.
  stage->SetShadingCurves(1.0, &cb, &cg, &cr);
  Measure(state, stage);
}
BENCHMARK(BM_RawShading)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawNoiseReduction(benchmark::State& state) {
  auto* stage = new QonEISDevelopNR();
  QonZObjRef hold(stage);
  // Lies between the pass-through below 1 and the plain mean at 512, so the blend of pixel and
  // mean is timed.
  stage->SetLevel(100);
  stage->Connect(Mosaic());
  Measure(state, stage);
}
BENCHMARK(BM_RawNoiseReduction)->Unit(benchmark::kMillisecond)->UseRealTime();

// Method 3 (bilinear) and 5 (six-tap), red 0.1 % larger, blue 0.1 % smaller.
void BM_RawRedBlueShift(benchmark::State& state) {
  auto* stage = new QonEISFilterRB();
  QonZObjRef hold(stage);
  stage->SetMethod(int32_t(state.range(0)));
  stage->Connect(Mosaic());
  // Must follow Connect, since without a source the call fails. The scale is 1 + 2 * shift: 0.0005
  // gives 1.001.
  stage->SetConstantShift(0.0005, -0.0005);
  Measure(state, stage);
}
BENCHMARK(BM_RawRedBlueShift)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
