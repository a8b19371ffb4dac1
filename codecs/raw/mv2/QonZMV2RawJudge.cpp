// MV2 judge: similarity masks of single sites and of lines.
#include "codecs/raw/mv2/QonZMV2RawJudge.h"

namespace {

inline bool IsGreen(int32_t phase) { return phase == 1 || phase == 2; }

// -t <= a - b <= t as one unsigned comparison.
inline uint32_t Near(uint32_t a, uint32_t b, uint32_t t) { return uint32_t(int32_t(a) - int32_t(b)) + t <= 2 * t; }

// Each Near yields 0 or 1, so the shifts pack ten tests without overlap. With t = 81 and b = 1000,
// a = 919 gives -81 + 81 = 0, which passes 0 <= 162; a = 918 wraps to 0xFFFFFFFF and fails.
inline uint32_t GreenMask(const QonZMV2Rows& r, int32_t x, uint32_t t) {
  const uint16_t* up2 = r.row[0];
  const uint16_t* up = r.row[1];
  const uint16_t* mid = r.row[2];
  const uint16_t* down = r.row[3];
  const uint16_t* down2 = r.row[4];
  // Rows carry a three-pixel margin, so site x lies at index x + 3 and x = 0 can still read two
  // pixels to its left, at index 1.
  const uint32_t v = mid[x + 3];
  const uint32_t left2 = mid[x + 1], right2 = mid[x + 5], below2 = down2[x + 3];
  const uint32_t b5 = Near(below2, v, t);
  return Near(left2, right2, t) | Near(up[x + 2], v, t) << 1 | Near(up[x + 4], v, t) << 2 |
         Near(down[x + 4], v, t) << 3 | Near(down[x + 2], v, t) << 4 | b5 << 5 | Near(right2, v, t) << 6 |
         b5 << 7 | Near(left2, v, t) << 8 | Near(up2[x + 3], below2, t) << 9;
}

// Bits 0 to 3 compare with V, while bits 4 to 7 compare opposite neighbours with each other, so
// those can be set even when both neighbours are far from V.
inline uint32_t OtherMask(const QonZMV2Rows& r, int32_t x, uint32_t t) {
  const uint16_t* up = r.row[1];
  const uint16_t* mid = r.row[2];
  const uint16_t* down = r.row[3];
  const uint32_t v = mid[x + 3];
  return Near(r.row[0][x + 3], v, t) | Near(mid[x + 1], v, t) << 1 | Near(mid[x + 5], v, t) << 2 |
         Near(r.row[4][x + 3], v, t) << 3 | Near(up[x + 3], down[x + 3], t) << 4 |
         Near(mid[x + 2], mid[x + 4], t) << 5 | Near(up[x + 2], down[x + 4], t) << 6 |
         Near(up[x + 4], down[x + 2], t) << 7;
}

inline uint32_t MaskAt(const QonZMV2Rows& r, bool green, int32_t x, uint32_t t) {
  return green ? GreenMask(r, x, t) : OtherMask(r, x, t);
}

}  // namespace

// A negative value must stay out: the judge casts the threshold to uint32_t, and Near would then
// work with a huge limit.
int16_t QonZMV2RawJudge::SetThreshold(int32_t threshold) {
  if (threshold < 0) return -1;
  threshold_ = threshold;
  return 0;
}

int32_t QonZMV2RawJudge::TableSizeForPhase(int32_t phase) const { return (phase == 0 || phase == 3) ? 256 : 1024; }

void QonZMV2RawJudge::JudgePixel(uint32_t* mask, const QonZMV2Rows& rows, int32_t phase, int32_t x) const {
  *mask = MaskAt(rows, IsGreen(phase), x, uint32_t(threshold_));
}

void QonZMV2RawJudge::JudgeLine(uint32_t* masks, const QonZMV2Rows& rows, int32_t phase, int32_t count,
                                int32_t step) const {
  if (count < 1) return;
  const uint32_t t = uint32_t(threshold_);
  if (step != 1) {
    for (int32_t i = 0; i < count; ++i) {
      // The phase follows x, not i: step 2 stays on one phase, step 3 alternates.
      const int32_t x = i * step;
      masks[i] = MaskAt(rows, IsGreen(MV2PhaseAt(phase, x)), x, t);
    }
    return;
  }
  // With step 1 the greenness of even and odd columns is settled once per line. A count of 7 gives
  // 6 paired pixels and leaves x = 6 to JudgePixel.
  const int32_t pairs = count & ~1;
  const bool even = IsGreen(MV2PhaseAt(phase, 0)), odd = IsGreen(MV2PhaseAt(phase, 1));
  int32_t x = 0;
  if (even && !odd) {
    for (; x < pairs; x += 2) {
      masks[x] = GreenMask(rows, x, t);
      masks[x + 1] = OtherMask(rows, x + 1, t);
    }
  } else if (!even && odd) {
    for (; x < pairs; x += 2) {
      masks[x] = OtherMask(rows, x, t);
      masks[x + 1] = GreenMask(rows, x + 1, t);
    }
  } else {
    for (; x < pairs; x += 2) {
      masks[x] = MaskAt(rows, even, x, t);
      masks[x + 1] = MaskAt(rows, odd, x + 1, t);
    }
  }
  if (x < count) JudgePixel(&masks[x], rows, MV2PhaseAt(phase, x), x);
}
