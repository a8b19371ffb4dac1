// A node that serves an image held in memory (any pixel format), with a
// settable maximum pixel and Bayer pattern, for the scan and calculator
// tests: the shared pattern source with its bytes replaced.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace scantest {

class MemorySource : public qontest::PatternSource {
public:
  MemorySource(int32_t w, int32_t h, int32_t format, int32_t left = 0, int32_t top = 0)
      : PatternSource(w, h, format, left, top), bytes_(static_cast<size_t>(w) * h * BytesPerPixelOf(format)) {
    const uint16_t m = BytesPerPixelOf(format) == 3 || BytesPerPixelOf(format) == 4 ? 255 : 65535;
    for (auto& v : max_) v = m;
  }

  int16_t GetMaxPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = max_[i];
    return 0;
  }
  int32_t GetBayerPattern() override { return pattern; }
  int16_t ReadLine(void* line) override {
    if (row_ >= open_.bottom) return kFail;
    if (line) {
      const size_t bpp = GetBytesPerPixel();
      std::memcpy(line, At(open_.left, row_), bpp * open_.Width());
    }
    ++row_;
    return 0;
  }

  void SetMax(uint16_t m0, uint16_t m1, uint16_t m2) {
    max_[0] = m0;
    max_[1] = m1;
    max_[2] = m2;
  }
  // 16-bit sample c of pixel (x, y) in image coordinates (c = 0 for format 17).
  void Set16(int32_t x, int32_t y, int32_t c, uint16_t v) { std::memcpy(At(x, y) + 2 * c, &v, 2); }
  // Every pixel of a 48-bit source from f(x, y, channel).
  void Fill48(const std::function<uint16_t(int32_t, int32_t, int32_t)>& f) {
    for (int32_t y = bounds_.top; y < bounds_.bottom; ++y)
      for (int32_t x = bounds_.left; x < bounds_.right; ++x)
        for (int32_t c = 0; c < 3; ++c) Set16(x, y, c, f(x, y, c));
  }
  uint8_t* At(int32_t x, int32_t y) {
    const size_t bpp = GetBytesPerPixel();
    return bytes_.data() + (static_cast<size_t>(y - bounds_.top) * bounds_.Width() + (x - bounds_.left)) * bpp;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

  int32_t pattern = 0;

private:
  std::vector<uint8_t> bytes_;
  uint16_t max_[4];
};

}  // namespace scantest
