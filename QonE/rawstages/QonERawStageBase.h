// What the raw-domain stages on the line-buffered base share: the base
// itself (16-bit raw samples in and out) and the view of a locked window as
// rows of samples.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEISDevelopBaseT.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"

using QonERawStageBase = QonEISDevelopBaseT<QonEImageServerFilterBuffer, 17, 17, 2>;

// Rows -half..+half of a locked window as sample rows; row k of the result
// is rows[k] for k in -half..half.
struct QonERawWindow {
  static constexpr int32_t kMaxHalf = 8;
  const uint16_t* store[2 * kMaxHalf + 1] = {};
  const uint16_t* const* rows = nullptr;

  // False for a window missing or beyond kMaxHalf.
  bool Take(uint8_t** lines, int32_t half) {
    if (lines == nullptr || half < 0 || half > kMaxHalf) return false;
    for (int32_t k = -half; k <= half; ++k) store[kMaxHalf + k] = reinterpret_cast<const uint16_t*>(lines[k]);
    rows = store + kMaxHalf;
    return true;
  }
  const uint16_t* operator[](int32_t k) const { return rows[k]; }
};

inline uint16_t QonEClampSample(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }
