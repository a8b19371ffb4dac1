// The tone-table builder of the raw-read parameter block: three sampled
// curves on a 0..maxValue scale become three 4088-entry tables on 0..4087.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

constexpr int32_t kTop = QonBRawReadParam::kToneEntries - 1;  // 4087

bool BuildsTables(int32_t mode) {
  return (mode >= 10000 && mode <= 11999) || mode == 20001 || mode == 20002;
}

}  // namespace

int16_t QonBRawReadParam::SetToneTable(int32_t mode, const uint16_t* t0, const uint16_t* t1, const uint16_t* t2,
                                       uint16_t maxValue, int32_t count) {
  toneTableMode = mode;
  if (!BuildsTables(mode)) return 0;
  if (count != kTop && count <= 1) {
    toneTableMode = 20000;
    return 0;
  }
  const uint16_t* in[3] = {t0, t1, t2};
  // A zero scale or a missing curve cannot give a table.
  if (maxValue == 0 || !t0 || !t1 || !t2) return static_cast<int16_t>(kFailure);

  if (count == kTop) {
    // Whole tables: rescale each entry; inputs above maxValue saturate.
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < kToneEntries; ++k)
        toneTables[c][k] = static_cast<uint16_t>(std::min<int32_t>(in[c][k] * kTop / maxValue, kTop));
    return 0;
  }

  // count samples on evenly spaced inputs, linearly interpolated.
  QonZSplineCurve curves[3];
  {
    std::unique_ptr<QonZVector2[]> pts(new (std::nothrow) QonZVector2[count]);
    if (!pts) return static_cast<int16_t>(kFailure);
    for (int c = 0; c < 3; ++c) {
      for (int32_t i = 0; i < count; ++i)
        pts[i] = {static_cast<double>(i) / (count - 1), static_cast<double>(in[c][i]) / maxValue};
      if (curves[c].SetPoints(pts.get(), count, true) != 0) return static_cast<int16_t>(kFailure);
    }
  }
  const double step = 1.0 / kTop;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kToneEntries; ++k) {
      const double v = std::floor(curves[c].EvaluateLinear(k * step, false) * kTop + 0.5);
      toneTables[c][k] = static_cast<uint16_t>(std::clamp(v, 0.0, static_cast<double>(kTop)));
    }
  }
  return 0;
}
