// A camera raw file made in memory that the raw-read host reads, for the
// develop tests that go through the host.
#pragma once

#include <cstdint>
#include <vector>

namespace rawtest {

// The size of the Kyocera sensor frame below.
constexpr int32_t kKyoceraWidth = 3072, kKyoceraHeight = 2046;

// A Kyocera raw file made here from a 3072 x 2046 mosaic: the 2048-byte
// header (ISO index at byte 55, exposure code e at byte 59 for a time of
// 2^(e / 8) / 16384), one record that the reader skips, then one record of
// 12-bit packed pairs per line; the pairs fill positions 1 to 3070.
inline std::vector<uint8_t> KyoceraFile(const std::vector<uint16_t>& mosaic, uint8_t iso, uint8_t exposureCode) {
  constexpr int32_t kW = kKyoceraWidth, kH = kKyoceraHeight, kRecord = kW * 3 / 2;
  std::vector<uint8_t> file(2048 + size_t(kH + 1) * kRecord, 0);
  file[55] = iso;
  file[59] = exposureCode;
  for (int32_t y = 0; y < kH; ++y) {
    uint8_t* r = file.data() + 2048 + size_t(y + 1) * kRecord;
    for (int32_t g = 0; 2 * g + 2 < kW; ++g) {
      const uint16_t a = mosaic[size_t(y) * kW + 1 + 2 * g], b = mosaic[size_t(y) * kW + 2 + 2 * g];
      r[3 * g] = uint8_t(a >> 4);
      r[3 * g + 1] = uint8_t(((a & 15) << 4) | (b >> 8));
      r[3 * g + 2] = uint8_t(b);
    }
  }
  return file;
}

}  // namespace rawtest
