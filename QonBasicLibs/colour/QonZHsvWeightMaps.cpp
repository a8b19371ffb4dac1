// The two weight maps, built at compile time by the rules of the header.
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"

#include <algorithm>
#include <array>

namespace {
using Row = std::array<int, 32>;
using Map = std::array<uint8_t, 8192>;

// The telling rows, hue bins 0 .. 31.
constexpr Row kMap1V8S2 = {119, 126, 115, 90, 60, 33, 15, 5, 1, 0, 0, 0, 0, 0, 0, 0,
                           0,   0,   0,   0,  0,  0,  1,  2, 3, 5, 8, 14, 25, 45, 70, 98};
constexpr Row kMap1V8S4 = {255, 255, 251, 156, 70, 21, 3, 0, 0, 0, 0,  0,  0,  0,   0,   0,
                           0,   0,   0,   0,   0,  0,  1, 3, 5, 6, 7, 11, 24, 58, 124, 213};
constexpr Row kMap1V8S8 = {75, 154, 173, 106, 35, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0,  0,   0,   0,   0,  0, 0, 0, 1, 1, 0, 0, 0, 0, 2, 18};
constexpr Row kMap1V15S0 = {15, 15, 13, 11, 9, 7, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0,
                            0,  0,  0,  0,  0, 0, 0, 1, 2, 3, 5, 7, 9, 11, 13, 15};
constexpr Row kMap2V8S4 = {202, 216, 202, 167, 121, 77, 44, 22, 10, 4, 2,  0,  0,  0,  0,   0,
                           0,   0,   0,   0,   0,   1,  2,  3,  5, 9, 16, 28, 50, 82, 123, 167};
constexpr Row kMap2V8S8 = {211, 255, 255, 198, 101, 37, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                           0,   0,   0,   0,   0,   0,  0,  0, 0, 0, 0, 1, 3, 13, 43, 111};
constexpr Row kMap2V15S0 = {66, 67, 67, 66, 65, 63, 61, 59, 56, 53, 51, 49, 47, 45, 43, 42,
                            42, 41, 41, 41, 42, 43, 44, 46, 48, 50, 53, 56, 58, 61, 63, 65};
constexpr Row kZero = {};

// One anchor of a saturation profile: the row at saturation bin s.
struct Anchor {
  int s;
  const Row* row;
};

// a + (b - a) x num / den per entry, rounded half up (num, den > 0).
constexpr int Lerp(int a, int b, int num, int den) { return (a * (den - num) + b * num + den / 2) / den; }

// The row at saturation bin s of a profile given by anchors in ascending s,
// the first at 0 and the last at 15.
constexpr Row ProfileAt(const Anchor* anchors, int count, int s) {
  Row out{};
  for (int i = 0; i + 1 < count; ++i) {
    const Anchor lo = anchors[i], hi = anchors[i + 1];
    if (s < lo.s || s > hi.s) continue;
    for (int h = 0; h < 32; ++h)
      out[h] = s == lo.s ? (*lo.row)[h] : Lerp((*lo.row)[h], (*hi.row)[h], s - lo.s, hi.s - lo.s);
    break;
  }
  return out;
}

// fullFrom: the value bin from which the middle profile holds in full (below
// it the rows fade linearly to 0 at value bin 0); from value bin 8 to 15 the
// rows move linearly from the middle profile to the bright one.
template <int NM, int NB>
constexpr Map BuildMap(const Anchor (&middle)[NM], const Anchor (&bright)[NB], int fullFrom) {
  Map map{};
  for (int s = 0; s < 16; ++s) {
    const Row mid = ProfileAt(middle, NM, s);
    const Row top = ProfileAt(bright, NB, s);
    for (int v = 0; v < 16; ++v) {
      for (int h = 0; h < 32; ++h) {
        int value;
        if (v < fullFrom)
          value = Lerp(0, mid[h], v, fullFrom);
        else if (v <= 8)
          value = mid[h];
        else
          value = Lerp(mid[h], top[h], v - 8, 7);
        map[(v * 16 + s) * 32 + h] = static_cast<uint8_t>(std::clamp(value, 0, 255));
      }
    }
  }
  return map;
}

// A middle row at three quarters, rounded half up: the bright profiles' rows
// above saturation bin 0.
constexpr Row ThreeQuarters(const Row& r) {
  Row out{};
  for (int h = 0; h < 32; ++h) out[h] = (r[h] * 3 + 2) / 4;
  return out;
}
constexpr Row kMap1V15S2 = ThreeQuarters(kMap1V8S2);
constexpr Row kMap1V15S4 = ThreeQuarters(kMap1V8S4);
constexpr Row kMap1V15S8 = ThreeQuarters(kMap1V8S8);
constexpr Row kMap2V15S4 = ThreeQuarters(kMap2V8S4);
constexpr Row kMap2V15S8 = ThreeQuarters(kMap2V8S8);

constexpr Anchor kMap1Middle[] = {{0, &kMap1V15S0}, {2, &kMap1V8S2}, {4, &kMap1V8S4}, {8, &kMap1V8S8}, {15, &kZero}};
constexpr Anchor kMap1Bright[] = {{0, &kMap1V15S0}, {2, &kMap1V15S2}, {4, &kMap1V15S4}, {8, &kMap1V15S8}, {15, &kZero}};
constexpr Anchor kMap2Middle[] = {{0, &kMap2V15S0}, {4, &kMap2V8S4}, {8, &kMap2V8S8}, {15, &kZero}};
constexpr Anchor kMap2Bright[] = {{0, &kMap2V15S0}, {4, &kMap2V15S4}, {8, &kMap2V15S8}, {15, &kZero}};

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

constexpr Map HsvWeightMap1 = BuildMap(kMap1Middle, kMap1Bright, 8);
constexpr Map HsvWeightMap2 = BuildMap(kMap2Middle, kMap2Bright, 5);

void LookUpHsvWeights(uint8_t h, uint8_t s, uint8_t v, uint8_t* weight1, uint8_t* weight2) {
  const int a0 = h / 8, fa = h % 8, a1 = std::min(a0 + 1, 31);
  const int b0 = s / 16, fb = s % 16, b1 = std::min(b0 + 1, 15);
  const int c0 = v / 16, fc = v % 16, c1 = std::min(c0 + 1, 15);
  if (weight1)
    *weight1 = static_cast<uint8_t>(Trilinear(HsvWeightMap1.data(), a0, a1, fa, b0, b1, fb, c0, c1, fc));
  if (weight2)
    *weight2 = static_cast<uint8_t>(Trilinear(HsvWeightMap2.data(), a0, a1, fa, b0, b1, fb, c0, c1, fc));
}
