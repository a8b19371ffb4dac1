// The monochrome filter.
#include "imaging/filters/QonFMono.h"

#include <algorithm>
#include <cstring>

// Execute hands param_ to BeginRun to be filled, and ProcessLine then picks the Grey instance
// whose sample type and stride fit the run and overwrites the colour samples in place.
int16_t QonFMono::Init(FilterInfo* info) {
  if (info) *info = FilterInfo{0, sizeof(MonoParam)};
  PrepareFilterTables();
  return 0;
}

int16_t QonFMono::SetDefaultParam(void* block) {
  std::memset(block, 0, sizeof(MonoParam));
  return 0;
}

int16_t QonFMono::Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                          const void* params) {
  if (in->reservedFlag) return kFilterRunRefused;
  return BeginRun(in, out, reader, params, &param_, sizeof param_);
}

namespace {

template <class Sample, int Stride, bool Wide>
void Grey(Sample* p, int32_t count, int32_t mode) {
  for (int32_t i = 0; i < count; ++i, p += Stride) {
    const int32_t b = p[0], g = p[1], r = p[2];
    int32_t v;
    switch (mode) {
      // 8-bit results round up and 16-bit ones round down: samples 1, 0, 0 give 10 / 10 = 1
      // against 1 / 10 = 0. White stays in range, as 2559 / 10 = 255.
      case 0: v = Wide ? (b + 6 * g + 3 * r) / 10 : (b + 6 * g + 3 * r + 9) / 10; break;
      case 1: v = (b + g + r) / 3; break;
      default: v = std::max({b, g, r}); break;
    }
    p[0] = p[1] = p[2] = Sample(v);
  }
}

}  // namespace

int16_t QonFMono::ProcessLine(void* pixels, int32_t count) {
  const int32_t mode = param_.greyMode;
  // An unknown mode has to stop here, because Grey would take it for the maximum.
  if (mode < 0 || mode > 2 || count < 1) return 0;
  switch (run_.bitsPerPixel) {
    case 24: Grey<uint8_t, 3, false>(static_cast<uint8_t*>(pixels), count, mode); break;
    case 32: Grey<uint8_t, 4, false>(static_cast<uint8_t*>(pixels), count, mode); break;
    case 48: Grey<uint16_t, 3, true>(static_cast<uint16_t*>(pixels), count, mode); break;
    case 64: Grey<uint16_t, 4, true>(static_cast<uint16_t*>(pixels), count, mode); break;
    default: break;
  }
  return 0;
}
