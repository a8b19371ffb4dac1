// The classic develop pipeline with the MV0 demosaic (direction stage and
// demosaic, optionally refinements) on a 3000 x 2000 mosaic (the test scene
// tiled, Gaussian noise of deviation 8) at full size through ReadLine16;
// beside it, in the same run, LibRaw's AHD interpolation (quality 3) of the
// same frame from its DNG after unpack (dcraw_process only is timed). Each
// is timed with its threads (counter "threads") and with one thread.
#include <dlfcn.h>

#include "imaging/QonFDevelopMV0Workers.h"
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
  QonFDevelopMV0Workers::LimitThreads(int32_t(state.range(1)));
  state.counters["threads"] = QonFDevelopMV0Workers::DefaultThreads();
  developbench::TimeDevelop(state, p);
  QonFDevelopMV0Workers::LimitThreads(0);
}
// Args: the number of refinements after the demosaic; the thread limit
// (0: the processor count, at most 8).
BENCHMARK(BM_DevelopMV0)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->ArgNames({"refine", "threads"})
    ->Unit(benchmark::kMillisecond);

// LibRaw's OpenMP threads, through the libgomp it has loaded (0 where it
// has none).
int OmpThreads(int set) {
  void* gomp = dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
  if (!gomp) return 0;
  auto get = reinterpret_cast<int (*)()>(dlsym(gomp, "omp_get_max_threads"));
  auto put = reinterpret_cast<void (*)(int)>(dlsym(gomp, "omp_set_num_threads"));
  const int was = get ? get() : 0;
  if (set > 0 && put) put(set);
  dlclose(gomp);
  return was;
}

// Arg: the OpenMP thread count (0: LibRaw's own).
void BM_LibRawAhdBesideMV0(benchmark::State& state) {
  const int want = int(state.range(0));
  int was = 0;
  developbench::TimeLibRaw(state, [&](auto& params) {
    params.user_qual = 3;
    was = OmpThreads(want);
  });
  state.counters["threads"] = want > 0 ? want : was;
  if (want > 0 && was > 0) OmpThreads(was);
}
BENCHMARK(BM_LibRawAhdBesideMV0)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond);

}  // namespace
