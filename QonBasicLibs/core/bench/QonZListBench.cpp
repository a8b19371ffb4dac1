// Indexed walks over intrusive lists: a walk from 0 to count - 1 should grow
// linearly with the count (one step per element thanks to the cached
// position), random access by about count / 4 steps on average.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZListTemplate.h"

static void BM_ListIndexedWalk(benchmark::State& state) {
  QonZListTemplate<int> list;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) list.AddTail(i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < list.GetCount(); ++i) sum += list.GetAt(i)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
}
BENCHMARK(BM_ListIndexedWalk)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN);

static void BM_ListRandomAccess(benchmark::State& state) {
  QonZListTemplate<int> list;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) list.AddTail(i);
  std::mt19937 rng(1);
  std::vector<int> order(1024);
  for (int& k : order) k = int(rng() % unsigned(n));
  for (auto _ : state) {
    int64_t sum = 0;
    for (int k : order) sum += list.GetAt(k)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(order.size()));
}
BENCHMARK(BM_ListRandomAccess)->Arg(64)->Arg(4096);
