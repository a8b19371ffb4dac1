// The classic develop pipeline with the directional demosaic (direction
// stage, demosaic and alternation smoothing) on a 3000 x 2000 mosaic (the
// test scene tiled, Gaussian noise of deviation 8) at full size through
// ReadLine16, on the stages' default threads and on one; beside it, in the
// same run, LibRaw's AHD interpolation (quality 3) of the same frame from
// its DNG after unpack (dcraw_process only is timed). Times are wall
// times (UseRealTime): both sides may use several threads. LibRaw is
// loaded at run time; without it the peer benchmark reports an error and
// is skipped.
#include "imaging/QonFDevelopRDWorkers.h"
#include "imaging/bench/QonFDevelopBenchSupport.h"

namespace {

void BM_DevelopDirectional(benchmark::State& state) {
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.demosaicMethod = 0;
  p.nrStrength = int32_t(state.range(0));
  p.shrinkFactor = 1;
  for (int c = 0; c < 3; ++c) p.inputScale[c] = 4095;
  QonFDevelopRDWorkers::SetThreadLimit(int32_t(state.range(1)));
  state.counters["threads"] = QonFDevelopRDWorkers::Threads();
  developbench::TimeDevelop(state, p);
  QonFDevelopRDWorkers::SetThreadLimit(0);
}
// Args: the alternation smoothing's mode (3 the default, 0 none); the
// stages' thread limit (0 their default, 1 one thread).
BENCHMARK(BM_DevelopDirectional)
    ->Args({3, 0})
    ->Args({0, 0})
    ->Args({3, 1})
    ->ArgNames({"NR", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_LibRawAhd(benchmark::State& state) {
  developbench::TimeLibRaw(state, [](auto& params) { params.user_qual = 3; });
}
BENCHMARK(BM_LibRawAhd)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
