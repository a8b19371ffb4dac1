// The image manager's search by file among 5000 camera-numbered names:
// 5000 lookups through the hashed index and by the linear walk, timed in
// one run; the counters give the ratio and the fullest bucket.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"

namespace {

constexpr int kNames = 5000;

std::string Name(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "/pictures/DCIM/100CANON/IMG_%04d.CR2", i + 1);
  return name;
}

void BM_FindElementByLinkHashedVsLinear(benchmark::State& state) {
  QonXImageManager m;
  for (int i = 0; i < kNames; ++i) m.InsertElement(CreateImageElementForFile(Name(i).c_str(), &m, false), -1);
  std::vector<QonFImageLinkDescriptor> keys(kNames);
  for (int i = 0; i < kNames; ++i) keys[i].SetPath(Name((i * 7919) % kNames).c_str(), false);
  m.FindElementByLink(&keys[0]);  // builds the index
  double hashed = 0, linear = 0;
  int64_t found = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (auto& k : keys) found += m.FindElementByLink(&k) >= 0;
    auto t1 = std::chrono::steady_clock::now();
    for (auto& k : keys) found += m.FindElementByLinkLinear(&k) >= 0;
    auto t2 = std::chrono::steady_clock::now();
    hashed += std::chrono::duration<double>(t1 - t0).count();
    linear += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(found);
  state.counters["hashed_s"] = hashed / double(state.iterations());
  state.counters["linear_s"] = linear / double(state.iterations());
  state.counters["ratio"] = hashed > 0 ? linear / hashed : 0;
  state.counters["largest_bucket"] = m.GetLargestBucket();
  state.counters["all_found"] = found == int64_t(state.iterations()) * 2 * kNames;
}
BENCHMARK(BM_FindElementByLinkHashedVsLinear)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
