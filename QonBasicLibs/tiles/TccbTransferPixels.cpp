// Transfer modes of the line writer.
#include "QonBasicLibs/tiles/TccbTransferPixels.h"

#include <cstring>

#include "QonBasicLibs/colour/QonZLookUpTable.h"

// Combines a run of source pixels with the pixels already held, as the write mode asks.
// TccbTransferPixels settles the plain copy and the table mode for the whole run, then applies the
// other modes pixel by pixel, with TccbAlphaOver for mode 51. Colours are not premultiplied, so
// the general case divides by the combined alpha.
void TccbAlphaOver(uint8_t* d, const uint8_t* s) {
  const uint32_t sa = s[3], da = d[3];
  if (sa == 0) return;
  if (sa == 255 || da == 0) {
    std::memcpy(d, s, 4);
    return;
  }
  if (da == 255) {
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * (255 - sa)) / 255);
    return;
  }
  // Both alphas are 1 to 254 here, so a is not zero. With sa = da = 128, a is 48896 and the new
  // alpha 191; source 255 over 0 gives colour 170.
  const uint64_t a = uint64_t{da} * (255 - sa) + uint64_t{sa} * 255;  // combined alpha x 255
  const uint64_t r = (uint64_t{1} << 31) / a;                          // 31-bit reciprocal
  for (int c = 0; c < 3; ++c) {
    const uint64_t num = uint64_t{d[c]} * da * (255 - sa) + uint64_t{s[c]} * sa * 255;
    d[c] = static_cast<uint8_t>((num * r) >> 31);
  }
  d[3] = static_cast<uint8_t>(a / 255);
}

bool TccbTransferPixels(uint8_t* d, const uint8_t* s, int32_t count, int32_t mode, int32_t bytesPerPixel,
                        const uint8_t* colour, const LookUpTableSet* table) {
  static const uint8_t kZero[4] = {0, 0, 0, 0};
  if (!d || !s || count <= 0) return false;
  const uint8_t* fill = colour ? colour : kZero;
  const bool four = bytesPerPixel == 4;
  bool changed = false;
  switch (mode) {
    case 1:
    case 4:
    case 16:
    case 51:
    case 64:
    case 68:
    case 85:
    case 96:
      if (!four) return false;
      break;
    default: {
      const size_t n = static_cast<size_t>(count) * static_cast<size_t>(bytesPerPixel);
      // Equal bytes are left alone and reported as unchanged.
      if (std::memcmp(d, s, n) == 0) return false;
      std::memcpy(d, s, n);
      return true;
    }
  }
  if (mode == 85) {
    // Without a table nothing is written, yet the run still counts as changed.
    if (table)
      table->CompositeLine(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d), count);
    return true;
  }
  for (int32_t i = 0; i < count; ++i, d += 4, s += 4) {
    switch (mode) {
      case 1:
        if (std::memcmp(d, s, 3) != 0) {
          std::memcpy(d, s, 3);
          changed = true;
        }
        break;
      case 16:
        if (d[3] != s[3]) {
          d[3] = s[3];
          changed = true;
        }
        break;
      case 4: std::memcpy(d, fill, 3); break;
      case 64: d[3] = fill[3]; break;
      case 68: std::memcpy(d, fill, 4); break;
      case 51: TccbAlphaOver(d, s); break;
      case 96:
        if (s[3] < 255) {
          d[3] = static_cast<uint8_t>(d[3] * s[3] / 255);
          changed = true;
        }
        break;
    }
  }
  return changed || mode == 4 || mode == 64 || mode == 68 || mode == 51;
}
