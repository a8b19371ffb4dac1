// Row desaturation by luma (weights 1, 6, 3 for blue, green, red), by the
// plain average and by the largest channel.
#include "QonBasicLibs/colour/QonZDesaturate.h"

#include <algorithm>

namespace {
// Turns rows of pixels grey in place: the exported functions differ only in channel width and in
// the grey formula they hand to one shared loop. The loop steps a byte pointer, so stride counts
// bytes for 16-bit channels too, and a count of zero or less changes nothing and still returns 0.
template <typename T, typename Grey>
int16_t ForEachPixel(T* pixels, int32_t count, int32_t stride, Grey grey) {
  auto* p = reinterpret_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += stride) {
    T* px = reinterpret_cast<T*>(p);
    const T y = static_cast<T>(grey(px[0], px[1], px[2]));
    px[0] = px[1] = px[2] = y;
  }
  return 0;
}
// 8-bit luma rounds up, 16-bit luma truncates.
int Luma8(int b, int g, int r) { return (b + 3 * (r + 2 * g) + 9) / 10; }
// The weights add up to 10, so white keeps its full value. Red 1 with blue and green 0 gives 3 /
// 10 = 0 here, but 12 / 10 = 1 in Luma8.
int Luma16(int b, int g, int r) { return (b + 3 * (r + 2 * g)) / 10; }
int Average(int b, int g, int r) { return (b + g + r) / 3; }
int Max(int b, int g, int r) { return std::max({b, g, r}); }
}  // namespace

int16_t DesaturateLuma8(uint8_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Luma8); }
int16_t DesaturateAverage8(uint8_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Average); }
int16_t DesaturateMax8(uint8_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Max); }
int16_t DesaturateLuma16(uint16_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Luma16); }
int16_t DesaturateAverage16(uint16_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Average); }
int16_t DesaturateMax16(uint16_t* p, int32_t n, int32_t stride) { return ForEachPixel(p, n, stride, Max); }
