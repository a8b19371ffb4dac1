// The metal-tone filter.
#include "imaging/filters/QonFMetal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"

// Maps each pixel's weighted brightness to a level of 0 to 255 and looks up its new colour in two
// curves. Level8 and Level16 get that level through Weighted, Target turns it into a colour, and
// ProcessLine writes the result over the pixel. PreScan, when used, comes before Execute: it
// measures a mean level and writes levelOffset into the caller's block, which has to reach Execute
// for the offset to take effect. Both set param_ and divisor_, which Weighted reads together, so
// the two have to be updated as a pair.
const uint8_t MetalValueCurve[256] = {
    53,  59,  65,  70,  76,  82,  88,  94,  100, 106, 112, 118, 124, 129, 135, 141,  //
    147, 153, 159, 164, 170, 176, 181, 187, 192, 198, 204, 209, 214, 219, 225, 230,  //
    234, 240, 244, 248, 248, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 251, 243, 236, 229, 222, 213, 204, 195, 185, 176, 167, 157,  //
    147, 138, 129, 120, 110, 103, 94,  87,  80,  73,  67,  62,  57,  53,  50,  48,   //
    46,  46,  46,  47,  49,  52,  56,  60,  64,  69,  74,  79,  85,  91,  97,  105,  //
    111, 118, 126, 133, 140, 149, 156, 164, 172, 179, 187, 195, 202, 210, 217, 224,  //
    231, 238, 243, 248, 248, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 253, 250, 247,  //
    240, 235, 231, 226, 220, 215, 209, 203, 198, 192, 185, 180, 173, 168, 161, 155,  //
    150, 144, 138, 131, 126, 120, 115, 109, 104, 99,  94,  89,  84,  78,  74,  70,   //
    66,  62,  58,  55,  52,  50,  47,  45,  44,  43,  42,  43,  44,  45,  48,  51,   //
    54,  58,  62,  67,  73,  78,  85,  91,  98,  104, 112, 120, 128, 137, 145, 153,  //
    162, 170, 179, 188, 197, 206, 214, 222, 231, 238, 244, 250, 250, 255, 255, 255,  //
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
};

const uint8_t MetalSaturationCurve[256] = {
    255, 253, 252, 250, 249, 248, 247, 246, 245, 244, 243, 242, 241, 240, 238, 237,  //
    235, 234, 232, 230, 228, 226, 224, 222, 219, 215, 212, 208, 204, 200, 193, 186,  //
    177, 168, 158, 147, 134, 120, 108, 93,  79,  65,  51,  38,  27,  16,  7,   2,    //
    0,   2,   14,  49,  102, 138, 160, 175, 187, 195, 200, 205, 208, 212, 215, 218,  //
    221, 223, 225, 227, 229, 230, 233, 234, 236, 237, 238, 239, 240, 241, 242, 243,  //
    244, 245, 246, 246, 247, 247, 248, 248, 249, 249, 249, 250, 250, 250, 250, 250,  //
    251, 251, 251, 251, 250, 250, 250, 250, 250, 249, 249, 248, 248, 247, 246, 245,  //
    245, 243, 243, 241, 240, 239, 237, 236, 234, 232, 230, 228, 226, 223, 220, 217,  //
    213, 210, 205, 201, 196, 188, 175, 154, 92,  23,  8,   3,   1,   2,   5,   9,    //
    13,  19,  25,  31,  38,  44,  51,  58,  66,  74,  81,  89,  96,  104, 111, 119,  //
    126, 134, 141, 147, 155, 161, 168, 175, 180, 186, 191, 196, 200, 203, 208, 210,  //
    214, 218, 221, 224, 227, 230, 231, 234, 236, 238, 240, 242, 243, 245, 246, 247,  //
    248, 249, 250, 251, 251, 252, 252, 252, 252, 253, 253, 253, 252, 252, 252, 252,  //
    251, 251, 250, 250, 249, 248, 247, 247, 246, 245, 244, 242, 241, 240, 239, 237,  //
    235, 233, 232, 230, 228, 225, 223, 221, 218, 215, 212, 208, 204, 200, 196, 189,  //
    183, 176, 168, 158, 146, 133, 118, 102, 84,  66,  48,  31,  15,  1,   0,   2,
};

namespace {

MetalParam Defaults() {
  MetalParam p;
  std::memset(&p, 0, sizeof p);
  p.metalHue = 35;
  p.blueWeight = 1;
  p.greenWeight = 6;
  p.redWeight = 3;
  p.weightDivisor = 10;
  p.levelOffset = 0;
  p.targetLevel = 160;
  return p;
}

// p moves toward t by ceil(a |t - p| / 255).
inline int32_t Toward(int32_t p, int32_t t, int32_t a) {
  // Adding 254 rounds up, so a non-zero a moves an unequal p by at least 1, and a up to 255 can't
  // overshoot. From 100 toward 200 with a = 128: (12800 + 254) / 255 = 51, giving 151.
  const int32_t step = (a * std::abs(t - p) + 254) / 255;
  return t > p ? p + step : p - step;
}

// Undoes the y / 16 of Level16: 0 becomes 7 and 255 becomes 4087, and dividing by 16 gives the
// byte back.
inline uint16_t Widen(uint8_t b) { return uint16_t(std::min(b * 16 + 7, 4087)); }

// y folded back into 0 .. top at both ends: -y below 0, 2 top - y above top.
inline int64_t Reflect(int64_t y, int64_t top) { return y < 0 ? -y : y > top ? 2 * top - y : y; }

}  // namespace

QonFMetal::QonFMetal() {
  param_ = Defaults();
  divisor_.SetDivisorWithReciprocal(1);
}

int16_t QonFMetal::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(MetalParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFMetal::SetDefaultParam(void* block) {
  const MetalParam p = Defaults();
  std::memcpy(block, &p, sizeof p);
  return 0;
}

int16_t QonFMetal::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                           const void* params) {
  if (int16_t st = BeginRun(in, out, reader)) return st;
  TakeParams(&param_, params);
  // Has to follow TakeParams, since it reads the divisor just taken.
  divisor_.SetDivisorWithReciprocal(param_.weightDivisor);
  return 0;
}

int64_t QonFMetal::Weighted(int32_t b, int32_t g, int32_t r) const {
  const int64_t sum = int64_t(b) * param_.blueWeight + int64_t(g) * param_.greenWeight + int64_t(r) * param_.redWeight;
  // The reciprocal is scaled by 2^31, so the shift completes the division. The offset is added
  // afterwards and is thus in units of brightness, not of the weighted sum.
  return ((sum * divisor_.GetReciprocal()) >> 31) + param_.levelOffset;
}

int32_t QonFMetal::Level8(int32_t b, int32_t g, int32_t r) const {
  // Reflect folds just once, so values far outside still need the clamp: 300 folds to 210, while
  // 600 folds to -90 and ends at 0.
  return int32_t(std::clamp<int64_t>(Reflect(Weighted(b, g, r), 255), 0, 255));
}

int32_t QonFMetal::Level16(int32_t b, int32_t g, int32_t r) const {
  // Folds at 4087 before reducing to 8 bits: 5000 becomes 2 * 4087 - 5000 = 3174, which is level
  // 198.
  const int64_t y = std::clamp<int64_t>(Reflect(Weighted(b, g, r), 4087), 0, 4087);
  return int32_t(std::min<int64_t>(y / 16, 255));
}

void QonFMetal::Target(int32_t level, int32_t bits, uint8_t* b, uint8_t* g, uint8_t* r) const {
  // The level indexes a 256-entry table unchecked; both level functions and the alpha scaling in
  // ProcessLine keep it within 0 .. 255.
  const uint8_t value = MetalValueCurve[level];
  if (param_.metalHue < 0 || param_.metalHue > 255) {
    *b = *g = *r = value;
    return;
  }
  // 24-bit runs get a brighter tint than the other formats: 100 becomes 150, 220 stops at 255.
  // Grey metal has already returned without it.
  const uint8_t v = bits == 24 ? uint8_t(std::min(value + 50, 255)) : value;
  HSVToRGB8(uint8_t(param_.metalHue), MetalSaturationCurve[level], v, b, g, r);
}

int16_t QonFMetal::ProcessLine(void* pixels, int32_t count) {
  const int32_t bits = run_.bitsPerPixel;
  uint8_t t[3];
  if (bits == 24 || bits == 32) {
    const int32_t stride = bits / 8;
    auto* p = static_cast<uint8_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += stride) {
      const int32_t level = Level8(p[0], p[1], p[2]);
      if (bits == 24) {
        Target(level, bits, &t[0], &t[1], &t[2]);
        p[0] = t[0], p[1] = t[1], p[2] = t[2];
        continue;
      }
      const int32_t a = p[3];
      if (run_.channelMode == 1 || run_.channelMode == 2) {
        // Alpha acts as the blend strength, directly in mode 1 and inverted in mode 2; alpha
        // itself is never written.
        const int32_t strength = run_.channelMode == 1 ? a : 255 - a;
        if (strength == 0) continue;
        Target(level, bits, &t[0], &t[1], &t[2]);
        for (int c = 0; c < 3; ++c) p[c] = strength == 255 ? t[c] : uint8_t(Toward(p[c], t[c], strength));
      } else {
        // Other modes scale the level by alpha before the lookup, so a translucent pixel lands
        // elsewhere on the curves instead of being blended: level 200 with alpha 128 reads entry
        // 100.
        Target(level * a / 255, bits, &t[0], &t[1], &t[2]);
        p[0] = t[0], p[1] = t[1], p[2] = t[2];
      }
    }
  } else if (bits == 48 || bits == 64) {
    const int32_t stride = bits / 16;
    auto* p = static_cast<uint16_t*>(pixels);
    for (int32_t i = 0; i < count; ++i, p += stride) {
      Target(Level16(p[0], p[1], p[2]), bits, &t[0], &t[1], &t[2]);
      p[0] = Widen(t[0]), p[1] = Widen(t[1]), p[2] = Widen(t[2]);
    }
  }
  return 0;
}

int16_t QonFMetal::PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                           uint32_t) {
  if (!run) return kFilterFailed;
  if (int16_t st = CheckBitsPerPixel(run->bitsPerPixel)) return st;
  auto* target = static_cast<MetalParam*>(result);
  if (target) {
    // The old offset is cleared before the copy; otherwise it would enter the levels measured
    // below and distort the new offset.
    target->levelOffset = 0;
    param_ = *target;
  } else {
    param_ = Defaults();
  }
  divisor_.SetDivisorWithReciprocal(param_.weightDivisor);
  const int32_t bytesPerPixel = run->bitsPerPixel / 8;
  const int64_t lineBytes = int64_t(std::max(run->width, 0)) * bytesPerPixel;
  // The extra pixel keeps the buffer from being empty when the width is 0 or less.
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[size_t(lineBytes) + bytesPerPixel]);
  if (!line || !reader) return kFilterNoMemory;
  const bool wide = run->bitsPerPixel >= 48;
  int64_t total = 0;
  for (int32_t y = 0; y < run->height; ++y) {
    if (int16_t st = reader(lineContext, line.get())) return st;
    int64_t sumW = 0, sumWL = 0;
    for (int32_t x = 0; x < run->width; ++x) {
      int32_t s8[3];
      const uint8_t* p = line.get() + size_t(x) * bytesPerPixel;
      if (wide) {
        for (int c = 0; c < 3; ++c) {
          uint16_t v;
          std::memcpy(&v, p + 2 * c, 2);
          s8[c] = std::min(v / 16, 255);
        }
      } else {
        s8[0] = p[0], s8[1] = p[1], s8[2] = p[2];
      }
      uint8_t h, s, v;
      RGBToHSV8(uint8_t(s8[0]), uint8_t(s8[1]), uint8_t(s8[2]), &h, &s, &v);
      // The index combines value in steps of 16, saturation in steps of 18 and hue in steps of 8:
      // h = 20, s = 90, v = 200 gives (192 + 5) * 32 + 2 = 6306. The largest index is 8159.
      const int32_t w = HsvWeightMap2[size_t((v / 16 * 16 + s / 18) * 32 + h / 8)];
      sumW += w;
      sumWL += int64_t(w) * Level8(s8[0], s8[1], s8[2]);
    }
    // A line adds its own weighted mean, so lines count alike however many of their pixels carried
    // weight. The test also prevents a division by zero.
    if (sumW > 0) total += sumWL / sumW;
  }
  // A mean of 120 against a target of 160 gives an offset of 40. After a failed read this is not
  // reached and the offset stays 0.
  if (target && run->height > 0) target->levelOffset = int32_t(param_.targetLevel - total / run->height);
  return 0;
}
