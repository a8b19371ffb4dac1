// The sepia filters.
#include "imaging/filters/QonFSepia.h"

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/colour/QonZHsvConversion.h"

// Works out the output colours once per run and then recolours lines in place by table lookup,
// indexed by the largest and smallest of a pixel's first three samples. Execute must come before
// ProcessLine: it keeps the format that selects the loop, takes the parameter block and builds the
// table from it.
int16_t QonFSepia::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(SepiaParam)};
  PrepareFilterTables();
  return 0;
}

namespace {

int16_t WriteSepiaParam(void* block, int32_t hue, int32_t low, int32_t high) {
  SepiaParam p{};
  p.sepiaHue = hue;
  p.saturationLow = low;
  p.saturationHigh = high;
  std::memcpy(block, &p, sizeof p);
  return 0;
}

}  // namespace

int16_t QonFSepia::SetDefaultParam(void* block) { return WriteSepiaParam(block, 23, 64, 255); }

int16_t QonFSepia2::SetDefaultParam(void* block) { return WriteSepiaParam(block, 20, 80, 90); }

int16_t QonFSepia::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                           const void* params) {
  // SetDefaultParam is virtual, so a null block gets QonFSepia2's own defaults without that class
  // needing an Execute.
  const int16_t st = BeginRun(in, out, reader, params, &param_, sizeof param_);
  if (st != 0) return st;
  BuildTables();
  return 0;
}

void QonFSepia::BuildTables() {
  // Stored blocks are outside data: the line is computed in double precision
  // and clamped before it is truncated, so no field value can overflow.
  const double low = param_.saturationLow, high = param_.saturationHigh;
  for (int32_t i = 0; i < 256; ++i) {
    // With the limits 64 and 255, i = 128 gives 191 x 128 / 255 + 64 = 159.87, stored as 159.
    const double s = std::clamp((high - low) * i / 255.0 + low, 0.0, 255.0);
    st_[i] = uint8_t(s);
    vt_[i] = uint8_t(i > 10 ? i - 10 : 0);
  }
  const uint8_t hue = uint8_t(param_.sepiaHue);
  for (int32_t mx = 0; mx < 256; ++mx) {
    // Entries with mn above mx stay unfilled, as no pixel can index them.
    for (int32_t mn = 0; mn <= mx; ++mn) {
      // Greys are set apart, which also avoids dividing by zero for black. For 200 and 150 the
      // saturation is 255 x 50 / 200 = 63.
      const int32_t s = mx == mn ? 0 : 255 * (mx - mn) / mx;
      uint8_t* c = colour_[mx << 8 | mn];
      HSVToRGB8(hue, st_[s], vt_[mx], &c[0], &c[1], &c[2]);
    }
  }
}

namespace {

template <int Stride>
void Tone8(const uint8_t (*colour)[3], uint8_t* p, int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += Stride) {
    const uint32_t b = p[0], g = p[1], r = p[2];
    const uint32_t mx = std::max({b, g, r}), mn = std::min({b, g, r});
    const uint8_t* c = colour[mx << 8 | mn];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
  }
}

template <int Stride>
void Tone16(const uint8_t (*colour)[3], uint16_t* p, int32_t count) {
  auto narrow = [](uint32_t v) { return std::min<uint32_t>(v >> 4, 255); };
  // The added 7 lands near the middle of the sixteen values that narrow to the same byte: 200
  // becomes 3207, and 3207 >> 4 is 200 again.
  auto widen = [](uint32_t v) { return uint16_t(std::min<uint32_t>(v * 16 + 7, 4087)); };
  for (int32_t i = 0; i < count; ++i, p += Stride) {
    const uint32_t b = narrow(p[0]), g = narrow(p[1]), r = narrow(p[2]);
    const uint32_t mx = std::max({b, g, r}), mn = std::min({b, g, r});
    const uint8_t* c = colour[mx << 8 | mn];
    p[0] = widen(c[0]);
    p[1] = widen(c[1]);
    p[2] = widen(c[2]);
  }
}

}  // namespace

int16_t QonFSepia::ProcessLine(void* pixels, int32_t count) {
  if (count < 1) return 0;
  // The stride counts samples, not bytes; a stride of 4 steps over the fourth one.
  switch (run_.bitsPerPixel) {
    case 24: Tone8<3>(colour_, static_cast<uint8_t*>(pixels), count); break;
    case 32: Tone8<4>(colour_, static_cast<uint8_t*>(pixels), count); break;
    case 48: Tone16<3>(colour_, static_cast<uint16_t*>(pixels), count); break;
    case 64: Tone16<4>(colour_, static_cast<uint16_t*>(pixels), count); break;
    default: break;
  }
  return 0;
}
