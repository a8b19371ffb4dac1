// Develop-chain conversions: white-balance pre-gains.
#include "QonE/chain/QonEChainConversions.h"

#include "QonE/chain/QonERawInfo.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
constexpr int16_t kFail = -1;

// The camera entry of an entry mode: -1 the as-shot entry, 0..10 E0..E10;
// false for a mode that names no entry.
bool EntryOfMode(int32_t mode, int32_t* entry) {
  if (mode == 1 || mode == 3) {
    *entry = -1;
    return true;
  }
  if (mode == 4 || mode == 5) {
    *entry = 8;
    return true;
  }
  if (mode >= 10 && mode <= 25) {
    *entry = (mode - 10) / 2;  // E0..E7
    return true;
  }
  if (mode >= 26 && mode <= 29) {
    *entry = 9 + (mode - 26) / 2;  // E9, E10
    return true;
  }
  return false;
}
}  // namespace

int16_t GetWhiteBalancePreGains(double* redGain, double* blueGain, const QonBRawReadParam* block,
                                const QonERawInfo* info) {
  if (!block) return kFail;
  double f[2] = {1.0, 1.0};
  const int32_t mode = block->GetWBParam(&f[0], &f[1], nullptr, nullptr);
  double r = 1.0, b = 1.0;
  int32_t entry = 0;
  if (mode == 0) {
    // no correction
  } else if (mode == 2) {
    r = f[0];
    b = f[1];
  } else if (EntryOfMode(mode, &entry)) {
    if (!info) return kFail;
    const QonERawBalanceItem& e = entry < 0 ? info->asShotWB : info->presetWB[entry];
    if (!e.set) return kFail;
    r = e.redGain;
    b = e.blueGain;
    // Odd modes (and 3) multiply the block's adjustment gains in; 1 and the
    // even entry modes take the entry alone.
    if (mode % 2 == 1 && mode != 1) {
      r *= f[0];
      b *= f[1];
    }
  } else {
    return kFail;
  }
  if (redGain) *redGain = r;
  if (blueGain) *blueGain = b;
  return 0;
}
