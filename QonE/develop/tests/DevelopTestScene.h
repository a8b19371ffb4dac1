// A synthetic test scene for the develop stages and its raw mosaics.
//
// The scene is linear light in 12 bits (0..4095), every pixel the mean of
// 3 x 3 samples of an analytic picture, so edges carry honest partial
// coverage. Over a colour gradient background it holds, at fixed places
// relative to its size:
//   - a grey zone plate (cos of pi k r^2) whose local frequency grows with
//     the radius up to 0.3 cycles per pixel at its rim;
//   - three sharp-edged discs that saturate one or more channels (white,
//     red-saturated, green-and-blue saturated);
//   - stripes at 30 degrees, 6 pixels a period;
//   - vertical coloured bars 2.5 pixels wide, alternately red and cyan.
// The mosaic of a layout code keeps at each photosite the channel of its
// phase (0 red, 1 and 2 green, 3 blue). Noise, when asked, is Gaussian with
// a fixed seed, clipped to 0..4095.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "QonE/develop/QonEDevelopPixels.h"

namespace qontest {

struct Scene {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint16_t> rgb;  // red, green, blue per pixel, 0..4095
  uint16_t At(int32_t x, int32_t y, int32_t c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
};

namespace scene_detail {

inline void Sample(double u, double v, int32_t w, int32_t h, double out[3]) {
  const double s = std::min(w, h);
  // Background: a colour gradient.
  out[0] = 0.05 + 0.8 * u / w;
  out[1] = 0.05 + 0.8 * v / h;
  out[2] = 0.85 - 0.4 * (u / w + v / h);
  // Zone plate.
  {
    const double cx = 0.25 * w, cy = 0.55 * h, R = 0.2 * s;
    const double dx = u - cx, dy = v - cy, r2 = dx * dx + dy * dy;
    if (r2 < R * R) {
      const double k = 0.3 / R;  // local frequency k r cycles per pixel
      const double g = 0.45 + 0.4 * std::cos(M_PI * k * r2);
      out[0] = out[1] = out[2] = g;
    }
  }
  // Saturated discs.
  static const double kDisc[3][5] = {{0.58, 0.22, 1.3, 1.3, 1.3}, {0.72, 0.22, 1.4, 0.3, 0.2}, {0.86, 0.22, 0.2, 1.2, 1.5}};
  for (const auto& d : kDisc) {
    const double dx = u - d[0] * w, dy = v - d[1] * h, R = 0.07 * s;
    if (dx * dx + dy * dy < R * R) out[0] = d[2], out[1] = d[3], out[2] = d[4];
  }
  // Stripes at 30 degrees.
  if (u > 0.52 * w && u < 0.95 * w && v > 0.45 * h && v < 0.7 * h) {
    const double t = u * std::cos(M_PI / 6) + v * std::sin(M_PI / 6);
    const double g = std::fmod(t, 6.0) < 3.0 ? 0.75 : 0.15;
    out[0] = out[1] = out[2] = g;
  }
  // Coloured bars 2.5 pixels wide.
  if (u > 0.52 * w && u < 0.95 * w && v > 0.75 * h && v < 0.95 * h) {
    const bool red = static_cast<int64_t>(std::floor(u / 2.5)) % 2 == 0;
    out[0] = red ? 0.8 : 0.1;
    out[1] = red ? 0.1 : 0.7;
    out[2] = red ? 0.15 : 0.75;
  }
}

}  // namespace scene_detail

inline Scene MakeScene(int32_t w, int32_t h) {
  Scene sc;
  sc.width = w;
  sc.height = h;
  sc.rgb.resize(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double acc[3] = {0, 0, 0};
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) {
          double s[3];
          scene_detail::Sample(x + (i + 0.5) / 3, y + (j + 0.5) / 3, w, h, s);
          for (int32_t c = 0; c < 3; ++c) acc[c] += std::clamp(s[c], 0.0, 1.0);
        }
      for (int32_t c = 0; c < 3; ++c)
        sc.rgb[(size_t(y) * w + x) * 3 + c] = static_cast<uint16_t>(std::lround(acc[c] / 9 * 4095));
    }
  return sc;
}

// The scene repeated to w x h (even tile sizes keep the Bayer phase).
inline Scene TileScene(const Scene& base, int32_t w, int32_t h) {
  Scene sc;
  sc.width = w;
  sc.height = h;
  sc.rgb.resize(size_t(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < 3; ++c)
        sc.rgb[(size_t(y) * w + x) * 3 + c] = base.At(x % base.width, y % base.height, c);
  return sc;
}

// The channel (0 red, 1 green, 2 blue) of a Bayer phase.
inline int32_t ChannelOfPhase(int32_t phase) { return phase == 0 ? 0 : (phase == 3 ? 2 : 1); }

inline std::vector<uint16_t> MakeMosaic(const Scene& sc, int32_t code) {
  std::vector<uint16_t> m(size_t(sc.width) * sc.height);
  for (int32_t y = 0; y < sc.height; ++y)
    for (int32_t x = 0; x < sc.width; ++x)
      m[size_t(y) * sc.width + x] = sc.At(x, y, ChannelOfPhase(QonEDevelopPhase(code, x, y)));
  return m;
}

// Adds Gaussian noise of deviation sigma (fixed seed), clipped to 0..max.
inline void AddNoise(std::vector<uint16_t>* m, double sigma, uint64_t seed = 0x9E3779B97F4A7C15ull,
                     int32_t max = 4095) {
  uint64_t s = seed;
  auto next = [&s]() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
  };
  for (size_t i = 0; i < m->size(); i += 2) {
    const double r = std::sqrt(-2 * std::log(next())), t = 2 * M_PI * next();
    const double n[2] = {r * std::cos(t), r * std::sin(t)};
    for (size_t k = 0; k < 2 && i + k < m->size(); ++k) {
      const double v = (*m)[i + k] + sigma * n[k];
      (*m)[i + k] = static_cast<uint16_t>(std::clamp(std::lround(v), 0L, long{max}));
    }
  }
}

// Peak signal-to-noise ratio in dB of two sample arrays; infinity when equal.
inline double Psnr(const uint16_t* a, const uint16_t* b, size_t count, double peak) {
  double se = 0;
  for (size_t i = 0; i < count; ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0 || count == 0) return INFINITY;
  return 10 * std::log10(peak * peak / (se / count));
}

}  // namespace qontest
