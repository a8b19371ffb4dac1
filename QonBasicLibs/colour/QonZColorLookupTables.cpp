// Builders of the process-wide colour lookup tables.
#include "QonBasicLibs/colour/QonZColorLookupTables.h"

#include <cmath>
#include <mutex>

// Fills two independent groups of lookup tables, one for blending and one for gamma, rounding and
// YCbCr work. Each group has its own once_flag, so concurrent first callers wait until the fill
// has finished, and neither Init call fills the other group. A reader must have called the
// matching Init function first, because until then the tables hold only zeros.
uint8_t SqrtTable8[65026];
uint16_t ProductTable8[256][256];
uint8_t CeilDiv255Table[65026];
uint8_t Gamma18Table[256];
uint8_t InverseGamma18Table[256];
uint8_t CeilDiv10Table[2551];
QonZCbContribution CbContributionTable[256];
QonZCrContribution CrContributionTable[256];
QonZYccContribution RedYccTable[256];
QonZYccContribution GreenYccTable[256];
QonZYccContribution BlueYccTable[256];

void InitBlendTables() {
  static std::once_flag done;
  std::call_once(done, [] {
    for (int i = 0; i <= 65025; ++i) {
      // The small offset guards a root that comes out just below a whole number; it cannot lift a
      // non-square, since even 65024 has the root 254.998.
      SqrtTable8[i] = static_cast<uint8_t>(std::floor(std::sqrt(static_cast<double>(i)) + 1e-10));
      CeilDiv255Table[i] = static_cast<uint8_t>((i + 254) / 255);
    }
    for (int d = 0; d < 256; ++d)
      for (int a = 0; a < 256; ++a) ProductTable8[d][a] = static_cast<uint16_t>(a * d);
  });
}

void InitColorLookupTables() {
  static std::once_flag done;
  std::call_once(done, [] {
    for (int i = 0; i < 256; ++i) {
      const double x = i / 255.0;
      // Both gamma tables truncate, so a round trip can lose a level: 128 becomes 73, which
      // returns as 127.
      Gamma18Table[i] = static_cast<uint8_t>(static_cast<int>(255.0 * std::pow(x, 1.8)));
      InverseGamma18Table[i] =
          static_cast<uint8_t>(static_cast<int>(255.0 * std::pow(x, 0.5555555555555556)));
      // The index read as a signed byte; C++ division truncates toward zero.
      const int v = static_cast<int8_t>(static_cast<uint8_t>(i));
      // Index 128 reads as -128 and gives green -43 and blue -227, which is why blue needs 16
      // bits.
      CbContributionTable[i] = {static_cast<int8_t>(86 * v / 256), static_cast<int16_t>(454 * v / 256)};
      CrContributionTable[i] = {static_cast<int16_t>(359 * v / 256), static_cast<int8_t>(183 * v / 256)};
      // Each product is truncated separately, so the three y parts of white add up to 76 + 149 +
      // 28 = 253, not 255.
      RedYccTable[i] = {static_cast<uint8_t>(77 * i / 256), static_cast<uint8_t>(43 * i / 256),
                        static_cast<uint8_t>(128 * i / 256)};
      GreenYccTable[i] = {static_cast<uint8_t>(150 * i / 256), static_cast<uint8_t>(85 * i / 256),
                          static_cast<uint8_t>(107 * i / 256)};
      BlueYccTable[i] = {static_cast<uint8_t>(29 * i / 256), static_cast<uint8_t>(128 * i / 256),
                         static_cast<uint8_t>(21 * i / 256)};
    }
    for (int i = 0; i <= 2550; ++i) CeilDiv10Table[i] = static_cast<uint8_t>((i + 9) / 10);
  });
}
