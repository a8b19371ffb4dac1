// Painting source lines onto destination lines through a table set: blend
// modes with alpha, dissolve, the over composite, the HSV adjustment and the
// display overlays.
#include <algorithm>
#include <cstring>

#include "QonBasicLibs/colour/QonZHsvConversion.h"
#include "QonBasicLibs/colour/QonZHsvWeightMaps.h"
#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"

namespace {
// Paints pixels, singly or a line at a time, onto a destination according to the type word. The
// HSV flag is tested first and sends pixels to HsvPixel. Otherwise the bits under 0xF000 choose:
// 0x1000 to 0x7000 go through the three channel tables in Composite, 0x8000 and 0x9000 to the
// display path, which can be limited to a rectangle. CompositeLine replaces this with Over for two
// exact type words. Alpha enters through Factor as a fixed-point weight whose products are shifted
// back by 23 bits.
constexpr uint64_t F = LookUpTableSet::kFullFactor;
}  // namespace

// The alpha table holds 256 little records of 4 bytes, so fewer than 1024 bytes count as no table
// and every alpha is full. The cap at kFullFactor matters because callers compute F - a unsigned,
// and a larger weight would wrap.
uint32_t LookUpTableSet::Factor(uint8_t alpha) const {
  const uint8_t* a = alpha_.GetData();
  if (!a || alpha_.GetSize() < 1024) return kFullFactor;
  uint32_t f;
  std::memcpy(&f, a + 4 * alpha, 4);
  return std::min<uint32_t>(f, kFullFactor);
}

// The rectangle is half open, and an empty or reversed one counts as none, so the display then
// covers the whole line.
bool LookUpTableSet::HasRect() const { return (type_ & kTypeRect) && rect[2] > rect[0] && rect[3] > rect[1]; }

bool LookUpTableSet::IsDisplayMode() const {
  const uint32_t mode = type_ & 0xF000;
  return !(type_ & kTypeHsv) && (mode == 0x8000 || mode == 0x9000);
}

// A display map shorter than 256 bytes is ignored and the colours are copied. The fourth
// destination byte is left as it was.
void LookUpTableSet::MapPixel(const uint8_t* s, uint8_t* d) const {
  const uint8_t* m = displayMap.GetSize() >= 256 ? displayMap.GetData() : nullptr;
  for (int c = 0; c < 3; ++c) d[c] = m ? m[s[c]] : s[c];
}

// The table-driven modes and the overlays built on them, for one pixel.
bool LookUpTableSet::Composite(const uint8_t* s, uint8_t* d, uint32_t mode) const {
  // The destination value picks the row and the source value the column: destination 2 and source
  // 10 read entry 522. A table that is not exactly 65536 bytes yields the source value itself.
  auto table = [&](int c, uint32_t dv, uint32_t sv) -> uint64_t {
    const uint8_t* t = t_[c].GetSize() == 65536 ? t_[c].GetData() : nullptr;
    return t ? t[dv * 256 + std::min<uint32_t>(sv, 255)] : std::min<uint32_t>(sv, 255);
  };
  const uint64_t a = Factor(s[3]);
  // Mixes the table's result with the old destination value; both are read before the channel is
  // overwritten.
  auto blend = [&](const uint8_t* src) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((table(c, d[c], src[c]) * a + d[c] * (F - a)) >> 23);
  };
  switch (mode) {
    case 0x1000: blend(s); return true;
    // Here alpha scales the source before the lookup, and the table's result is stored without a
    // further mix.
    case 0x2000:
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(table(c, d[c], static_cast<uint32_t>((s[c] * a) >> 23)));
      return true;
    case 0x3000:
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(table(c, d[c], static_cast<uint32_t>(((255 - s[c]) * a) >> 23)));
      return true;
    // The missing part of alpha lifts the source towards 255 before the lookup; at full weight the
    // source goes in unchanged.
    case 0x4000:
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(table(c, d[c], static_cast<uint32_t>(s[c] + (((255 - s[c]) * (F - a)) >> 23))));
      return true;
    case 0x5000: {
      // One draw of the calling thread's generator per pixel.
      const uint64_t r = static_cast<uint64_t>(QonZThreadRandomNext()) * 255 / 32767;
      // A draw of 16384 gives r = 127, so the pixel is painted only when the scaled alpha is 128
      // or more. Alpha weight 0 never paints, yet the draw is still taken. The lookup uses row 0,
      // so the old destination has no influence.
      if (r < ((a * 255) >> 23))
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(table(c, 0, s[c]));
      return true;
    }
    case 0x6000: {
      // A pixel with all three channels below the limit is stored inverted, without alpha. In
      // other pixels just the channels above their own upper limit are inverted, and the result is
      // blended.
      if (s[0] < lowerLimit && s[1] < lowerLimit && s[2] < lowerLimit) {
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(255 - s[c]);
        return true;
      }
      uint8_t t[4];
      for (int c = 0; c < 3; ++c) t[c] = s[c] > upperLimits[c] ? static_cast<uint8_t>(255 - s[c]) : s[c];
      t[3] = s[3];
      blend(t);
      return true;
    }
    case 0x7000: {
      const bool upperAny = switches[3], lowerAny = switches[4];
      // The tests run in a fixed order, upper, range, lower, and the first hit ends the pixel;
      // what passes them all is blended. The any-channel forms compare strictly, the all-channel
      // forms include the limit itself.
      if (switches[1]) {
        const bool pass = upperAny ? (s[0] > upperLimits[0] || s[1] > upperLimits[1] || s[2] > upperLimits[2])
                                   : (s[0] >= upperLimits[0] && s[1] >= upperLimits[1] && s[2] >= upperLimits[2]);
        if (pass) {
          // The marker colours are copied as four bytes, so the destination's fourth byte changes
          // too, unlike in the other table modes.
          std::memcpy(d, upperColor, 4);
          return true;
        }
        // The range is tried only after a failed all-channel upper test. One channel at or above
        // its low bound and one below its high bound are enough, and they may be different
        // channels.
        if (!upperAny && switches[5]) {
          const bool low = s[0] >= rangeLow[0] || s[1] >= rangeLow[1] || s[2] >= rangeLow[2];
          const bool high = s[0] < rangeHigh[0] || s[1] < rangeHigh[1] || s[2] < rangeHigh[2];
          if (low && high) {
            std::memcpy(d, rangeColor, 4);
            return true;
          }
        }
      }
      if (switches[2]) {
        const bool pass = lowerAny ? (s[0] < lowerLimit || s[1] < lowerLimit || s[2] < lowerLimit)
                                   : (s[0] <= lowerLimit && s[1] <= lowerLimit && s[2] <= lowerLimit);
        if (pass) {
          std::memcpy(d, lowerColor, 4);
          return true;
        }
      }
      blend(s);
      return true;
    }
    default: return false;
  }
}

bool LookUpTableSet::DisplayPixel(const uint8_t* s, uint8_t* d, uint32_t mode) const {
  if (mode == 0x9000) {
    for (int c = 0; c < 3; ++c) d[c] = s[c];
    return true;
  }
  // In this mode the limits act as switches: a nonzero lowerLimit enables whole-pixel inversion,
  // and any upper limit other than 255 enables inversion by channel. With neither enabled, false
  // tells the line renderer to stop.
  const bool invert = lowerLimit != 0;
  const bool allFull = upperLimits[0] == 255 && upperLimits[1] == 255 && upperLimits[2] == 255;
  if (!invert && allFull) return false;
  const uint8_t code = s[3];
  // The source's fourth byte is a code; 0 keeps the destination pixel, which still counts as
  // handled.
  if (code == 0) return true;
  if (invert && (code & 0x80)) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(255 - s[c]);
    return true;
  }
  const bool channelInversions = !allFull;
  for (int c = 0; c < 3; ++c) {
    // Bits 0x40, 0x20 and 0x10 belong to channels 0, 1 and 2, so code 0x50 inverts channels 0 and
    // 2 and copies channel 1.
    const bool flip = channelInversions && (code & (0x40 >> c));
    d[c] = flip ? static_cast<uint8_t>(255 - s[c]) : s[c];
  }
  return true;
}

// The destination itself is adjusted; the source contributes only its alpha. Hue is kept while
// saturation and value go through their curves.
void LookUpTableSet::HsvPixel(const uint8_t* s, uint8_t* d) const {
  if ((type_ & 0xFF) != 1 || curveWord == 0) return;
  uint8_t h, sat, v;
  RGBToHSV8(d[0], d[1], d[2], &h, &sat, &v);
  // The selection weight: the first of the two built-in colour-range maps.
  uint8_t weight = 0, unused = 0;
  LookUpHsvWeights(h, sat, v, &weight, &unused);
  // The map weight only decides whether the pixel takes part; the strength of the change is w,
  // from alpha alone.
  if (weight == 0) return;
  const uint32_t w = static_cast<uint32_t>((uint64_t{Factor(s[3])} * 255) >> 23);
  if (w == 0) return;
  const uint8_t nv = static_cast<uint8_t>(std::min<uint32_t>(valueCurve[v], 255));
  const uint8_t ns = static_cast<uint8_t>(std::min<uint32_t>(saturationCurve[sat], 255));
  uint8_t n[3];
  HSVToRGB8(h, ns, nv, &n[0], &n[1], &n[2]);
  for (int c = 0; c < 3; ++c) {
    if (w >= 255) {
      d[c] = n[c];
    } else {
      // The difference is signed and the division truncates towards zero: from 200 to 100 with w =
      // 128 the step is -50, giving 150.
      const int32_t diff = int32_t{n[c]} - d[c];
      d[c] = static_cast<uint8_t>(d[c] + diff * static_cast<int32_t>(w) / 255);
    }
  }
}

// Composites over a destination that has its own alpha in the fourth byte. S and D are the source
// and destination shares and N their sum, all scaled by 255. With w = 128 and destination alpha
// 128, S = 32640, D = 16256 and N = 48896.
void LookUpTableSet::Over(const uint8_t* s, uint8_t* d) const {
  const uint64_t w = (uint64_t{Factor(s[3])} * 255) >> 23;
  const uint64_t e = d[3];
  const uint64_t S = w * 255;
  const uint64_t D = std::min<uint64_t>(65535, (255 - w) * e);
  const uint64_t N = 255 * e - (S * e) / 255 + S;
  // N is 0 only when both pixels are fully transparent; returning here also avoids dividing by
  // zero.
  if (N == 0) return;
  if (w > 0) {
    // A 31-bit reciprocal replaces a division per channel. In the example above, source 200 over
    // destination 100 gives 166.
    const uint64_t R = N == 1 ? 0x7FFFFFFFu : (uint64_t{1} << 31) / N;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint64_t>(255, ((S * s[c] + D * d[c]) * R) >> 31));
  }
  // Rounded up, so a small nonzero coverage does not become 0; 48896 gives 192.
  d[3] = static_cast<uint8_t>(std::min<uint64_t>(255, (N + 254) / 255));
}

// Works on byte copies and returns the result. It has no position, so the display rectangle is not
// considered, and a mode that nothing handles returns the destination unchanged.
uint32_t LookUpTableSet::BlendPixel(uint32_t source, uint32_t destination) const {
  uint8_t s[4], d[4];
  std::memcpy(s, &source, 4);
  std::memcpy(d, &destination, 4);
  if (type_ & kTypeHsv) {
    HsvPixel(s, d);
  } else {
    const uint32_t mode = type_ & 0xF000;
    if (mode == 0x8000 || mode == 0x9000)
      DisplayPixel(s, d, mode);
    else
      Composite(s, d, mode);
  }
  uint32_t out;
  std::memcpy(&out, d, 4);
  return out;
}

bool LookUpTableSet::BlendLine(const uint32_t* source, uint32_t* destination, int32_t count, int32_t x,
                               int32_t y) const {
  if (!source || !destination) return false;
  const auto* s = reinterpret_cast<const uint8_t*>(source);
  auto* d = reinterpret_cast<uint8_t*>(destination);
  if (type_ & kTypeHsv) {
    for (int32_t i = 0; i < count; ++i) HsvPixel(s + 4 * i, d + 4 * i);
    return true;
  }
  const uint32_t mode = type_ & 0xF000;
  // x and y matter only on this path, where they place the line against the rectangle.
  if (mode == 0x8000 || mode == 0x9000)
    return RenderDisplayLine(source, destination, count, 1, 1, 0, x, y);
  if (mode < 0x1000 || mode > 0x7000) return false;
  for (int32_t i = 0; i < count; ++i) Composite(s + 4 * i, d + 4 * i, mode);
  return true;
}

int LookUpTableSet::CompositeLine(const uint32_t* source, uint32_t* destination, int32_t count) const {
  if (!source || !destination) return 0;
  // The whole type word is compared, so any additional flag sends the line through BlendLine
  // instead.
  if (type_ == 4097 || type_ == 4098) {
    const auto* s = reinterpret_cast<const uint8_t*>(source);
    auto* d = reinterpret_cast<uint8_t*>(destination);
    for (int32_t i = 0; i < count; ++i) Over(s + 4 * i, d + 4 * i);
    return 1;
  }
  BlendLine(source, destination, count, 0, 0);
  return 1;
}

bool LookUpTableSet::RenderDisplayLine(const uint32_t* source, uint32_t* destination, int32_t count,
                                       int32_t numerator, int32_t denominator, int32_t firstColumn, int32_t x,
                                       int32_t y) const {
  if (!source || !destination || denominator <= 0 || !IsDisplayMode()) return false;
  const uint32_t mode = type_ & 0xF000;
  const auto* s = reinterpret_cast<const uint8_t*>(source);
  auto* d = reinterpret_cast<uint8_t*>(destination);
  auto src = [&](int32_t i) {
    // Nearest-column scaling, rounded down: with 1/2 and firstColumn 3, outputs 0 to 3 read source
    // columns 1, 2, 2, 3. The caller must keep these columns inside the source line, as its length
    // is not known here.
    const int64_t j = (int64_t{firstColumn} + i) * numerator / denominator;
    return s + 4 * j;
  };
  const bool rectOn = HasRect();
  if (rectOn && (y < rect[1] || y >= rect[3])) {
    for (int32_t i = 0; i < count; ++i) MapPixel(src(i), d + 4 * i);
    return true;
  }
  bool wrote = true;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t px = int64_t{x} + i;
    uint8_t* out = d + 4 * i;
    if (rectOn && (px < rect[0] || px >= rect[2])) {
      MapPixel(src(i), out);
      continue;
    }
    // The refusal depends on the mode and limits, not on the pixel, so the first pixel tested
    // settles it for the rest of the line. The result is false even when the line has been filled
    // through the map.
    if (!DisplayPixel(src(i), out, mode)) {
      // The mask display shows nothing: inside a rectangle the rest of the
      // line is mapped, without one nothing is written.
      if (rectOn)
        for (int32_t k = i; k < count; ++k) MapPixel(src(k), d + 4 * k);
      wrote = false;
      break;
    }
  }
  return wrote;
}
