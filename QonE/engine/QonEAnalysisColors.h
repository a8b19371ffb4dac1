// The small colour records the scans and the exposure and white-balance
// calculators share: four signed 32-bit components (a new one is
// (0, 0, 0, 0x7FFFFFFF); component 3 is a fourth Bayer channel or the
// colour's luminance) and three or four unsigned 16-bit components.
#pragma once

#include <cstdint>

struct QonZColor4I {
  int32_t c[4] = {0, 0, 0, 0x7FFFFFFF};
  QonZColor4I() = default;
  QonZColor4I(int32_t c0, int32_t c1, int32_t c2, int32_t c3) : c{c0, c1, c2, c3} {}
  int32_t& operator[](int32_t i) { return c[i]; }
  int32_t operator[](int32_t i) const { return c[i]; }
};

struct QonZColor3W {
  uint16_t c[3] = {0, 0, 0};
  QonZColor3W() = default;
  QonZColor3W(uint16_t c0, uint16_t c1, uint16_t c2) : c{c0, c1, c2} {}
};

struct QonZColor4W {
  uint16_t c[4] = {0, 0, 0, 0xFFFF};
  QonZColor4W() = default;
  QonZColor4W(uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3 = 0xFFFF) : c{c0, c1, c2, c3} {}
};
