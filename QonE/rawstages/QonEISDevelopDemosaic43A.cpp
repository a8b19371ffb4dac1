// Four-colour layout to Bayer: the extra-colour sites are rebuilt from
// their diagonal greens.
#include "QonE/rawstages/QonEISDevelopDemosaic43A.h"

#include <cstdlib>

// Converts lines of a four-colour layout to Bayer by copying them and then rebuilding every second
// pixel from its diagonal neighbours. The layout code read from the source decides both the
// reported pattern and whether GetMargins lets the stage run.
int32_t QonEISDevelopDemosaic43A::BayerCodeOf(int32_t layout) {
  static const int32_t kBayer[8] = {1, 0, 3, 2, 2, 3, 0, 1};
  return layout >= 4 && layout <= 11 ? kBayer[layout - 4] : -1;
}

int32_t QonEISDevelopDemosaic43A::GetBayerPattern() {
  if (source_ == nullptr) return -1;
  return BayerCodeOf(source_->GetBayerPattern());
}

int16_t QonEISDevelopDemosaic43A::GetMargins(int32_t* horizontal, int32_t* vertical, int32_t) {
  if (source_ == nullptr || BayerCodeOf(source_->GetBayerPattern()) < 0) return kFail;
  *horizontal = 2;
  *vertical = 2;
  return 0;
}

int16_t QonEISDevelopDemosaic43A::DevelopLine(uint16_t* output, const uint16_t* const* t, int32_t width,
                                              int32_t phase, uint32_t*, int32_t, int32_t) {
  const uint16_t* up2 = t[-2];
  const uint16_t* up1 = t[-1];
  const uint16_t* mid = t[0];
  const uint16_t* dn1 = t[1];
  const uint16_t* dn2 = t[2];
  // Along a line the extra-colour sites are every second pixel from the
  // first one whose phase is 4 or 8.
  int32_t first = width;
  // The layout repeats every two pixels, so two tests suffice. If neither matches, first stays at
  // width and the line is a plain copy.
  for (int32_t x = 0; x < width && x < 2; ++x) {
    const int32_t p = QonEDevelopPhaseAt(phase, x);
    if (p == 4 || p == 8) first = x;
  }
  for (int32_t x = 0; x < width; ++x) output[x] = mid[x];
  for (int32_t x = first; x < width; x += 2) {
    const int32_t q = mid[x];
    const int32_t nw = up1[x - 1], ne = up1[x + 1], sw = dn1[x - 1], se = dn1[x + 1];
    const int32_t dA = std::abs(nw - se), dB = std::abs(ne - sw);
    // Weights run from 513 on flat ground down to 1, so the divisor is never zero. With sw 300 and
    // the other samples all 100, wNE and wSW drop to 3 against 513, and the result is 100.
    const int32_t wNW = 512 / (dA + std::abs(up2[x - 2] - q) + 1) + 1;
    const int32_t wNE = 512 / (dB + std::abs(up2[x + 2] - q) + 1) + 1;
    const int32_t wSW = 512 / (dB + std::abs(dn2[x - 2] - q) + 1) + 1;
    const int32_t wSE = 512 / (dA + std::abs(dn2[x + 2] - q) + 1) + 1;
    output[x] = static_cast<uint16_t>((nw * wNW + ne * wNE + sw * wSW + se * wSE) / (wNW + wNE + wSW + wSE));
  }
  return 0;
}
