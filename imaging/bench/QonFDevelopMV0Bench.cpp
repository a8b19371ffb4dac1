// The classic develop pipeline with the MV0 demosaic (direction stage and
// demosaic, optionally refinements) on a 3000 x 2000 mosaic (the test scene
// tiled, Gaussian noise of deviation 8) at full size through ReadLine16;
// beside it, in the same run, LibRaw's AHD interpolation (quality 3) of the
// same frame from its DNG after unpack (dcraw_process only is timed).
#include "imaging/bench/QonFDevelopBenchSupport.h"

namespace {

void BM_DevelopMV0(benchmark::State& state) {
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.demosaicMethod = 4;
  p.nrStrength = 0;
  p.refineCount = int32_t(state.range(0));
  p.shrinkFactor = 1;
  for (int c = 0; c < 3; ++c) p.inputScale[c] = 4095;
  developbench::TimeDevelop(state, p);
}
// Arg: the number of refinements after the demosaic.
BENCHMARK(BM_DevelopMV0)->Arg(0)->Arg(1)->ArgName("refine")->Unit(benchmark::kMillisecond);

void BM_LibRawAhdBesideMV0(benchmark::State& state) {
  developbench::TimeLibRaw(state, [](auto& params) { params.user_qual = 3; });
}
BENCHMARK(BM_LibRawAhdBesideMV0)->Unit(benchmark::kMillisecond);

}  // namespace
