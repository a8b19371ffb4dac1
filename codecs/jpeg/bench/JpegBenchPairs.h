// Paired timing of ours against the independent library: the two runs
// alternate, so that both see the same load of a shared machine, and the
// figure is the median over the pairs of our time over the library's, in
// thread CPU time (both decoders run on the calling thread) and in wall
// time. Each side runs once untimed first: the first large allocations of a
// process cost more than later ones.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

// At least seven pairs.
constexpr int kBenchPairs = 9;

struct BenchPairResult {
  double ratioCpu = 0, ratioWall = 0;  // medians of ours / library
  double oursMs = 0, libraryMs = 0;    // median thread CPU times
  bool ok = true;
};

inline double BenchMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct BenchInstant {
  double cpu = 0, wall = 0;
  static BenchInstant Now() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    BenchInstant i;
    i.cpu = double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
    i.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return i;
  }
};

// ours and library return false on failure; untimed set-up of a run goes
// into the callables' own state before the call.
template <class Ours, class Library>
BenchPairResult RunBenchPairs(Ours&& ours, Library&& library, int pairs = kBenchPairs) {
  BenchPairResult r;
  if (!ours() || !library()) {
    r.ok = false;
    return r;
  }
  std::vector<double> cpu, wall, oursCpu, libraryCpu;
  for (int i = 0; i < pairs; ++i) {
    const BenchInstant a = BenchInstant::Now();
    const bool okOurs = ours();
    const BenchInstant b = BenchInstant::Now();
    const bool okLibrary = library();
    const BenchInstant c = BenchInstant::Now();
    if (!okOurs || !okLibrary) {
      r.ok = false;
      return r;
    }
    cpu.push_back((b.cpu - a.cpu) / (c.cpu - b.cpu));
    wall.push_back((b.wall - a.wall) / (c.wall - b.wall));
    oursCpu.push_back(1e3 * (b.cpu - a.cpu));
    libraryCpu.push_back(1e3 * (c.cpu - b.cpu));
  }
  r.ratioCpu = BenchMedian(cpu);
  r.ratioWall = BenchMedian(wall);
  r.oursMs = BenchMedian(oursCpu);
  r.libraryMs = BenchMedian(libraryCpu);
  return r;
}

// Counters xLib (CPU time ratio), xLibWall, ourMs and libMs; an error when a
// run failed.
inline void ReportBenchPairs(benchmark::State& state, const BenchPairResult& r) {
  if (!r.ok) {
    state.SkipWithError("a run failed");
    return;
  }
  state.counters["xLib"] = r.ratioCpu;
  state.counters["xLibWall"] = r.ratioWall;
  state.counters["ourMs"] = r.oursMs;
  state.counters["libMs"] = r.libraryMs;
}
