// The classic develop pipeline with the directional demosaic (direction
// stage, demosaic and alternation smoothing) on a 3000 x 2000 mosaic (the
// test scene tiled, Gaussian noise of deviation 8) at full size through
// ReadLine16; beside it, in the same run, LibRaw's AHD interpolation
// (quality 3) of the same frame from its DNG after unpack (dcraw_process
// only is timed). LibRaw is loaded at run time; without it the peer
// benchmark reports an error and is skipped.
#include "imaging/bench/QonFDevelopBenchSupport.h"

namespace {

void BM_DevelopDirectional(benchmark::State& state) {
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.demosaicMethod = 0;
  p.nrStrength = int32_t(state.range(0));
  p.shrinkFactor = 1;
  for (int c = 0; c < 3; ++c) p.inputScale[c] = 4095;
  developbench::TimeDevelop(state, p);
}
// Arg: the alternation smoothing's mode (3 the default, 0 none).
BENCHMARK(BM_DevelopDirectional)->Arg(3)->Arg(0)->ArgName("NR")->Unit(benchmark::kMillisecond);

void BM_LibRawAhd(benchmark::State& state) {
  developbench::TimeLibRaw(state, [](auto& params) { params.user_qual = 3; });
}
BENCHMARK(BM_LibRawAhd)->Unit(benchmark::kMillisecond);

}  // namespace
