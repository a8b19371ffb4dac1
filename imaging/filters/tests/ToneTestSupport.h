// The inputs and checksums of tone_model.py, for the point-filter tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "imaging/filters/QonFBase.h"
#include "imaging/filters/tests/FilterTestSupport.h"

// The comparisons over every 8-bit colour take minutes under the
// sanitizers; the normal build runs them, the sanitizer build the rest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS() \
  GTEST_SKIP() << "every colour is compared in the build without sanitizers"
#else
#define TONETEST_SKIP_EVERY_COLOUR_UNDER_SANITIZERS() (void)0
#endif

namespace tonetest {

constexpr uint64_t kGold = 0x9E3779B97F4A7C15ull;
constexpr int32_t kColours = 1 << 24;
constexpr int32_t kWidePixels = 1 << 18;

// Pixels of bits per pixel: 24/32 hold every 8-bit colour, 48/64 the model's
// 16-bit samples; the fourth sample is a pattern of its own.
inline std::vector<uint8_t> Input(int32_t bits) {
  const int32_t channels = (bits == 24 || bits == 48) ? 3 : 4;
  if (bits <= 32) {
    std::vector<uint8_t> v(size_t(kColours) * channels);
    for (int32_t i = 0; i < kColours; ++i) {
      uint8_t* p = v.data() + size_t(i) * channels;
      p[0] = uint8_t(i), p[1] = uint8_t(i >> 8), p[2] = uint8_t(i >> 16);
      if (channels == 4) p[3] = uint8_t(i * 37 + 11);
    }
    return v;
  }
  std::vector<uint8_t> v(size_t(kWidePixels) * channels * 2);
  auto* s = reinterpret_cast<uint16_t*>(v.data());
  for (int32_t i = 0; i < kWidePixels; ++i) {
    uint16_t* p = s + size_t(i) * channels;
    for (int c = 0; c < 3; ++c) {
      const uint64_t k = uint64_t(i) * 3 + c;
      p[c] = uint16_t(((k * 2654435761ull + 12345) & 0xFFFFFFFFull) >> 16);
    }
    if (channels == 4) p[3] = uint16_t(i * 7919);
  }
  return v;
}

// The model's block checksums of a pixel buffer (colour samples only), and
// whether every fourth sample is as it was in the input.
template <class Sample, int Channels>
std::vector<uint64_t> ChecksumsOf(const Sample* out, const Sample* in, int64_t pixels, bool* alphaKept) {
  std::vector<uint64_t> sums(size_t(pixels / 65536), 0);
  bool kept = true;
  uint64_t weight = 1;
  for (int64_t i = 0; i < pixels; ++i, out += Channels, in += Channels, weight += kGold) {
    const uint64_t word = uint64_t(out[0]) | uint64_t(out[1]) << 16 | uint64_t(out[2]) << 32;
    sums[size_t(i >> 16)] += word * weight;
    if constexpr (Channels == 4) kept &= out[3] == in[3];
  }
  *alphaKept = kept;
  return sums;
}

inline std::vector<uint64_t> Checksums(const std::vector<uint8_t>& out, const std::vector<uint8_t>& in, int32_t bits,
                                       bool* alphaKept) {
  auto w = [](const std::vector<uint8_t>& v) { return reinterpret_cast<const uint16_t*>(v.data()); };
  switch (bits) {
    case 24: return ChecksumsOf<uint8_t, 3>(out.data(), in.data(), kColours, alphaKept);
    case 32: return ChecksumsOf<uint8_t, 4>(out.data(), in.data(), kColours, alphaKept);
    case 48: return ChecksumsOf<uint16_t, 3>(w(out), w(in), kWidePixels, alphaKept);
    default: return ChecksumsOf<uint16_t, 4>(w(out), w(in), kWidePixels, alphaKept);
  }
}

// The lines of a model script (tone_model.py unless named) by case name;
// empty when python3 or numpy is missing.
inline std::map<std::string, std::vector<uint64_t>> Model(const char* which, const char* script = "tone_model.py") {
  std::map<std::string, std::vector<uint64_t>> cases;
  char folder[] = "/tmp/qon-tone-XXXXXX";
  if (!mkdtemp(folder)) return cases;
  const std::string out = std::string(folder) + "/out.txt";
  const std::string cmd = filtertest::Python() + " '" + filtertest::ModelPath(script) + "' " + which +
                          " > '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out);
    std::string name;
    std::string line;
    while (std::getline(f, line)) {
      std::istringstream s(line);
      s >> name;
      uint64_t v;
      while (s >> v) cases[name].push_back(v);
    }
  }
  std::filesystem::remove_all(folder);
  return cases;
}

// Runs a point filter over the pixels in place through Execute and
// ProcessLine.
inline int16_t RunPoint(QonFBase& f, int32_t bits, const void* params, std::vector<uint8_t>* pixels,
                        uint8_t channelMode = 4) {
  FilterRunDescription d;
  d.Init();
  d.bitsPerPixel = bits;
  const int32_t count = int32_t(pixels->size() / size_t(bits / 8));
  d.width = count;
  d.height = 1;
  d.channelMode = channelMode;
  int16_t st = f.Init(nullptr);
  if (st == 0) st = f.Execute(&d, nullptr, nullptr, params);
  if (st == 0) st = f.ProcessLine(pixels->data(), count);
  f.EndRun();
  f.ResetRun();
  return st;
}

}  // namespace tonetest
