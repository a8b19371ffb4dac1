// Run transfer of a blend lookup table.
#include "QonBasicLibs/colour/QonZLookUpTable.h"

#include <algorithm>

void QonZLookUpTable::SetBlendTable(int channel, const uint8_t* table) {
  if (channel >= 0 && channel < 3) blend_[channel] = table;
}

// Straight-alpha over composite with the source alpha w taken through the
// alpha factors (full strength when there are none).
void QonZLookUpTable::Over(const uint8_t* s, uint8_t* d) const {
  const uint32_t a = alpha_ ? alpha_[s[3]] : kFullFactor;
  const uint64_t w = (static_cast<uint64_t>(a) * 255) >> 23;
  const uint64_t e = d[3];
  const uint64_t S = w * 255;
  const uint64_t D = std::min<uint64_t>(65535, (255 - std::min<uint64_t>(w, 255)) * e);
  const uint64_t N = 255 * e - (S * e) / 255 + S;
  if (N == 0) return;
  if (w > 0) {
    const uint64_t R = N == 1 ? 0x7FFFFFFFu : (uint64_t{1} << 31) / N;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint64_t>(255, ((S * s[c] + D * d[c]) * R) >> 31));
  }
  d[3] = static_cast<uint8_t>(std::min<uint64_t>(255, (N + 254) / 255));
}

int QonZLookUpTable::TransferRun(const uint32_t* src, uint32_t* dst, int32_t count) const {
  if (!src || !dst) return 1;
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  auto* d = reinterpret_cast<uint8_t*>(dst);
  if (type_ == 4097 || type_ == 4098) {
    for (int32_t i = 0; i < count; ++i, s += 4, d += 4) Over(s, d);
    return 1;
  }
  const uint32_t mode = type_ & 0xF000;
  if ((type_ & 0x800) || mode < 0x1000 || mode > 0x4000 || !blend_[0] || !blend_[1] || !blend_[2] || !alpha_)
    return 1;
  constexpr uint64_t F = kFullFactor;
  for (int32_t i = 0; i < count; ++i, s += 4, d += 4) {
    const uint64_t a = std::min<uint64_t>(alpha_[s[3]], F);
    for (int c = 0; c < 3; ++c) {
      const uint8_t* t = blend_[c] + d[c] * 256;
      const uint64_t sc = s[c];
      uint64_t v;
      switch (mode) {
        case 0x1000: v = (t[sc] * a + d[c] * (F - a)) >> 23; break;
        case 0x2000: v = t[(sc * a) >> 23]; break;
        case 0x3000: v = t[((255 - sc) * a) >> 23]; break;
        default: v = t[std::min<uint64_t>(255, sc + (((255 - sc) * (F - a)) >> 23))]; break;
      }
      d[c] = static_cast<uint8_t>(std::min<uint64_t>(255, v));
    }
  }
  return 1;
}
