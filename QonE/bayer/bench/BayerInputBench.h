// Shared parts of the Bayer input benchmarks: pulling a whole file through
// one of our inputs, and LibRaw's open and unpack() of the same file as the
// peer in the same run. Both count megapixels per second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
#define QON_HAVE_LIBRAW 1
#endif

namespace qon_bayerbench {

inline void CountPixels(benchmark::State& state, int32_t width, int32_t height) {
  state.counters["MP/s"] =
      benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Opens the file with Input and reads every line of its whole rectangle,
// once per iteration. filesOk is false when the benchmark's files could
// not be written.
template <class Input>
void PullInput(benchmark::State& state, bool filesOk, const std::string& path, int32_t width, int32_t height) {
  if (!filesOk) {
    state.SkipWithError("no benchmark files");
    return;
  }
  std::vector<uint16_t> line(static_cast<size_t>(width));
  for (auto _ : state) {
    Input input;
    if (input.Open(path.c_str(), -2, 0) != 0 || input.BeginRect(nullptr, nullptr) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    for (int32_t y = 0; y < height; ++y)
      if (input.ReadLine(line.data()) != 0) {
        state.SkipWithError("read failed");
        return;
      }
    input.EndRect();
    benchmark::DoNotOptimize(line.data());
  }
  CountPixels(state, width, height);
}

inline void UnpackPeer(benchmark::State& state, bool filesOk, const std::string& path, int32_t width,
                       int32_t height) {
#ifdef QON_HAVE_LIBRAW
  if (!filesOk) {
    state.SkipWithError("no benchmark files");
    return;
  }
  for (auto _ : state) {
    LibRaw raw;
    if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw refused the file");
      return;
    }
    benchmark::DoNotOptimize(raw.imgdata.rawdata.raw_image);
  }
  CountPixels(state, width, height);
#else
  (void)path;
  (void)width;
  (void)height;
  state.SkipWithError("LibRaw is not installed");
#endif
}

}  // namespace qon_bayerbench
