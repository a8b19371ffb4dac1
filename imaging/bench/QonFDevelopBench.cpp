// The classic develop pipeline on a 3000 x 2000 mosaic (the test scene
// tiled, Gaussian noise of deviation 8) with the nearest-neighbour demosaic,
// at shrink factors 2 and 1, through ReadLine16. Beside it, in the same run,
// LibRaw develops the same frame from its DNG after unpack, at half size
// and at quality 0 (dcraw_process only is timed). LibRaw is loaded at run
// time; without it the peer benchmarks report an error and are skipped.
#include "imaging/bench/QonFDevelopBenchSupport.h"

namespace {

void BM_DevelopNearestNeighbour(benchmark::State& state) {
  QonFDevelopParam p;
  p.sharpRawStrength = 0;
  p.nrStrength = 0;
  p.demosaicMethod = 3;
  p.shrinkFactor = int32_t(state.range(0));
  for (int c = 0; c < 3; ++c) p.inputScale[c] = 4095;
  developbench::TimeDevelop(state, p);
}
BENCHMARK(BM_DevelopNearestNeighbour)->Arg(2)->Arg(1)->ArgName("F")->Unit(benchmark::kMillisecond);

void BM_LibRawDevelop(benchmark::State& state) {
  developbench::TimeLibRaw(state, [&](auto& params) {
    params.half_size = state.range(0) == 2 ? 1 : 0;
    params.user_qual = 0;
  });
}
// Arg 2: half size; arg 1: quality 0 at full size.
BENCHMARK(BM_LibRawDevelop)->Arg(2)->Arg(1)->ArgName("F")->Unit(benchmark::kMillisecond);

}  // namespace
