// What the develop benchmarks share: the 3000 x 2000 frame (the test scene
// tiled, Gaussian noise of deviation 8) as a mosaic and as a DNG, a line
// feed over it, a timed whole develop through ReadLine16, and LibRaw's C
// interface loaded at run time with a timed dcraw_process of the frame.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
#define QON_HAVE_LIBRAW_HEADER 1
#endif

#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"
#include "imaging/QonFDevelop.h"

namespace developbench {

inline constexpr int32_t kW = 3000, kH = 2000;

struct Frame {
  std::vector<uint16_t> mosaic;
  std::vector<uint8_t> dng;
  Frame() {
    mosaic = qontest::MakeMosaic(qontest::TileScene(qontest::MakeScene(600, 400), kW, kH), 0);
    qontest::AddNoise(&mosaic, 8, 0x5EED);
    dng = qontest::MakeCfaDng(mosaic.data(), kW, kH, 0, 4095);
  }
};
inline const Frame& TheFrame() {
  static const Frame f;
  return f;
}

struct Feed {
  const uint16_t* m;
  int32_t next = 0;
  static int32_t Read(void* context, void* line) {
    auto* f = static_cast<Feed*>(context);
    if (f->next >= kH) return 0xFFFF;
    const uint16_t* row = f->m + size_t(f->next++) * kW;
    uint16_t* out = static_cast<uint16_t*>(line);
    for (int32_t x = 0; x < kW; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = row[x];
    return 0;
  }
};

// Times building the pipeline with p and reading the whole frame at p's
// shrink factor through ReadLine16.
inline void TimeDevelop(benchmark::State& state, const QonFDevelopParam& p) {
  const int32_t f = p.shrinkFactor;
  const Frame& frame = TheFrame();
  QonBRawRunGeometry g;
  g.width = g.fullWidth = kW / f;
  g.height = g.fullHeight = kH / f;
  std::vector<uint16_t> line(size_t(kW / f) * 4);
  for (auto _ : state) {
    QonFDevelop d;
    d.Init(static_cast<int32_t*>(nullptr));
    Feed feed{frame.mosaic.data()};
    if (d.Build(&g, nullptr, Feed::Read, &p, nullptr, nullptr) != 0) {
      state.SkipWithError("build failed");
      return;
    }
    for (int32_t y = 0; y < kH / f; ++y) d.ReadLine16(&feed, reinterpret_cast<uint8_t*>(line.data()));
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef QON_HAVE_LIBRAW_HEADER
// The C interface of LibRaw, found at run time.
struct LibRawApi {
  void* so = dlopen("libraw.so.20", RTLD_NOW | RTLD_LOCAL);
  libraw_data_t* (*init)(unsigned) = nullptr;
  int (*openBuffer)(libraw_data_t*, void*, size_t) = nullptr;
  int (*unpack)(libraw_data_t*) = nullptr;
  int (*process)(libraw_data_t*) = nullptr;
  void (*close)(libraw_data_t*) = nullptr;
  LibRawApi() {
    if (!so) so = dlopen("libraw.so", RTLD_NOW | RTLD_LOCAL);
    if (!so) return;
    init = reinterpret_cast<decltype(init)>(dlsym(so, "libraw_init"));
    openBuffer = reinterpret_cast<decltype(openBuffer)>(dlsym(so, "libraw_open_buffer"));
    unpack = reinterpret_cast<decltype(unpack)>(dlsym(so, "libraw_unpack"));
    process = reinterpret_cast<decltype(process)>(dlsym(so, "libraw_dcraw_process"));
    close = reinterpret_cast<decltype(close)>(dlsym(so, "libraw_close"));
  }
  bool Ok() const { return init && openBuffer && unpack && process && close; }
};
#endif

// Times LibRaw's dcraw_process of the frame's DNG after unpack: linear
// 16-bit camera colour with unit multipliers and no auto brightness, the
// rest of its output parameters set by configure (a generic callable taking
// them by reference).
template <class Configure>
void TimeLibRaw(benchmark::State& state, Configure configure) {
#ifdef QON_HAVE_LIBRAW_HEADER
  static LibRawApi api;
  if (!api.Ok()) {
    state.SkipWithError("LibRaw not found");
    return;
  }
  const Frame& frame = TheFrame();
  libraw_data_t* raw = api.init(0);
  configure(raw->params);
  raw->params.output_color = 0;
  raw->params.output_bps = 16;
  raw->params.no_auto_bright = 1;
  raw->params.gamm[0] = raw->params.gamm[1] = 1.0;
  for (float& m : raw->params.user_mul) m = 1.0f;
  if (api.openBuffer(raw, const_cast<uint8_t*>(frame.dng.data()), frame.dng.size()) != 0 || api.unpack(raw) != 0) {
    api.close(raw);
    state.SkipWithError("LibRaw refused the frame");
    return;
  }
  for (auto _ : state) {
    if (api.process(raw) != 0) {
      state.SkipWithError("dcraw_process failed");
      break;
    }
  }
  api.close(raw);
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH, benchmark::Counter::kIsIterationInvariantRate);
#else
  (void)configure;
  state.SkipWithError("LibRaw header not installed");
#endif
}

}  // namespace developbench
