// Weight maps built at compile time from two hue profiles per map: one for
// saturated mid-value colours (value bin 8, saturation bin 8) and one for
// bright unsaturated colours (value bin 15, saturation bin 0). Between
// saturation bins 0 and 8 the hue profile moves linearly from the second to
// the first; beyond bin 8 the weight fades linearly to 0 at bin 15, and below
// value bin 8 it fades linearly to 0 at value bin 0. Both profile rows are
// reproduced exactly.
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"

#include <algorithm>
#include <array>

namespace {
using Profile = std::array<int, 32>;
using Map = std::array<uint8_t, 8192>;

constexpr Profile kMap1Saturated = {75, 154, 173, 106, 35, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0,  0,   0,   0,   0,  0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 18};
constexpr Profile kMap1Bright = {15, 15, 13, 11, 9, 7, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0,
                                 0,  0,  0,  0,  0, 0, 0, 1, 2, 3, 5, 7, 9, 11, 13, 15};
constexpr Profile kMap2Saturated = {211, 255, 255, 198, 101, 37, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0,   0,   0,   0,   0,   0,  0,  0, 0, 0, 0, 1, 3, 13, 43, 111};
constexpr Profile kMap2Bright = {66, 67, 67, 66, 65, 63, 61, 59, 56, 53, 51, 49, 47, 45, 43, 42,
                                 42, 41, 41, 41, 42, 43, 44, 46, 48, 50, 53, 56, 58, 61, 63, 65};

constexpr Map BuildMap(const Profile& saturated, const Profile& bright) {
  Map map{};
  for (int v = 0; v < 16; ++v) {
    for (int s = 0; s < 16; ++s) {
      const int mix = std::min(s, 8);                  // eighths of the saturated profile
      const int valueFade = std::min(v, 8);            // eighths of full weight
      const int saturationFade = s <= 8 ? 7 : 15 - s;  // sevenths of full weight
      for (int h = 0; h < 32; ++h) {
        const int profile = bright[h] * (8 - mix) + saturated[h] * mix;  // x 8
        const int denom = 8 * 8 * 7;
        map[(v * 16 + s) * 32 + h] =
            static_cast<uint8_t>((profile * valueFade * saturationFade + denom / 2) / denom);
      }
    }
  }
  return map;
}

int Trilinear(const uint8_t* map, int a0, int a1, int fa, int b0, int b1, int fb, int c0, int c1, int fc) {
  auto at = [map](int a, int b, int c) { return static_cast<int>(map[(c * 16 + b) * 32 + a]); };
  const int wa[2] = {8 - fa, fa}, wb[2] = {16 - fb, fb}, wc[2] = {16 - fc, fc};
  const int ia[2] = {a0, a1}, ib[2] = {b0, b1}, ic[2] = {c0, c1};
  int sum = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) sum += at(ia[i], ib[j], ic[k]) * wa[i] * wb[j] * wc[k];
  return sum / 2048;
}
}  // namespace

constexpr Map HsvWeightMap1 = BuildMap(kMap1Saturated, kMap1Bright);
constexpr Map HsvWeightMap2 = BuildMap(kMap2Saturated, kMap2Bright);

void LookUpHsvWeights(uint8_t h, uint8_t s, uint8_t v, uint8_t* weight1, uint8_t* weight2) {
  const int a0 = h / 8, fa = h % 8, a1 = std::min(a0 + 1, 31);
  const int b0 = s / 16, fb = s % 16, b1 = std::min(b0 + 1, 15);
  const int c0 = v / 16, fc = v % 16, c1 = std::min(c0 + 1, 15);
  if (weight1)
    *weight1 = static_cast<uint8_t>(Trilinear(HsvWeightMap1.data(), a0, a1, fa, b0, b1, fb, c0, c1, fc));
  if (weight2)
    *weight2 = static_cast<uint8_t>(Trilinear(HsvWeightMap2.data(), a0, a1, fa, b0, b1, fb, c0, c1, fc));
}
