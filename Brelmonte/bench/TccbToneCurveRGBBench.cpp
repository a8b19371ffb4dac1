// One drag step of the four-curve tone-curve surface: a point moved to the
// pointer and the display layer rebuilt and composed (what the window then
// paints), on a 300 x 300 control with five points on the current curve.
#include <benchmark/benchmark.h>

#include "Brelmonte/TccbToneCurveRGB.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "Brelmonte/tests/TccbScriptedSurface.h"

namespace {

struct Painted : tccb_test::Scripted<TccbToneCurveRGB> {
  size_t composed = 0;
  void Present(const QonZRect&, bool paint) override {
    if (paint) composed += Compose().size();
  }
};

void BM_ToneCurveRGBDragStep(benchmark::State& state) {
  if (QonXTccbHost::Init(64 * QonXTccbHost::kMB, 10 * QonXTccbHost::kMB, nullptr, false, false,
                         64 * QonXTccbHost::kMB, 0x10000) != 0) {
    state.SkipWithError("no tile store");
    return;
  }
  {
  Painted s;
  s.Create(QonZRect(0, 0, 300, 300));
  s.SetSmooth(1, false);
  QonZSplineCurve five;
  const QonZVector2 pts[5] = {{0, 0}, {0.25, 0.3}, {0.5, 0.55}, {0.75, 0.8}, {1, 1}};
  five.SetPoints(pts, 5, false);
  for (int32_t ch = 0; ch < 4; ++ch) s.SetCurve(&five, ch, false);
  s.SetChannel(TccbToneCurveRGB::kGreen, false);
  int32_t y = 100, index = 2;
  for (auto _ : state) {
    y = y == 100 ? 140 : 100;
    index = s.MovePoint(index, QonZPoint(160, y), true);
  }
  benchmark::DoNotOptimize(s.composed);
  }
  QonXTccbHost::Term();
}
BENCHMARK(BM_ToneCurveRGBDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
