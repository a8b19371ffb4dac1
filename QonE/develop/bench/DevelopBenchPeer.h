// The shared pieces of the develop-stage benchmarks: the 24-megapixel
// mosaic (the test scene tiled to 6000 x 4000, layout code 0, Gaussian
// noise of deviation 8 with a fixed seed) with its DNG, and the peer P:
// LibRaw's dcraw_process() of that DNG at quality 3 (AHD) with its default
// OpenMP threads. P's time is measured once per run and shared by every
// benchmark file of the program, so each stage can state its time as a
// share of P's.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
#define QON_HAVE_LIBRAW 1
#endif

#include "QonE/develop/tests/DevelopTestDng.h"
#include "QonE/develop/tests/DevelopTestScene.h"

namespace qonbench {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr double kPixels = double(kWidth) * kHeight;

struct Mosaic24 {
  qontest::Scene base;          // the 600 x 400 scene the mosaic repeats
  std::vector<uint16_t> samples;  // kWidth x kHeight, code 0
  std::vector<uint8_t> dng;
  Mosaic24() : base(qontest::MakeScene(600, 400)) {
    samples = qontest::MakeMosaic(qontest::TileScene(base, kWidth, kHeight), 0);
    qontest::AddNoise(&samples, 8, 0x5EED);
    dng = qontest::MakeCfaDng(samples.data(), kWidth, kHeight, 0);
  }
};

inline const Mosaic24& TheMosaic() {
  static const Mosaic24 m;
  return m;
}

// Seconds of one P run once measured, else 0.
inline double& PeerSeconds() {
  static double s = 0;
  return s;
}

// One dcraw_process() of the DNG in seconds (open and unpack not counted);
// -1 without LibRaw or when it refuses the file.
inline double RunPeerOnce(const std::vector<uint8_t>& dng) {
#ifdef QON_HAVE_LIBRAW
  LibRaw raw;
  raw.imgdata.params.user_qual = 3;
  if (raw.open_buffer(const_cast<uint8_t*>(dng.data()), dng.size()) != LIBRAW_SUCCESS ||
      raw.unpack() != LIBRAW_SUCCESS)
    return -1;
  const auto t0 = std::chrono::steady_clock::now();
  if (raw.dcraw_process() != LIBRAW_SUCCESS) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
#else
  (void)dng;
  return -1;
#endif
}

}  // namespace qonbench
