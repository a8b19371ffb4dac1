// Half-size bilinear demosaic: the kernel and the placement.
#include "QonE/develop/QonEISDevelopDemosaicHalfBL.h"

#include "QonBasicLibs/core/QonZVector2.h"

int16_t QonEISDevelopDemosaicHalfBL::GetInfo(QonZScaleOffset* out) {
  if (out == nullptr) return kFail;
  const double d = reduction_;
  // The offset is the centre of a d-wide cell: d = 4 gives 1.5, midway between columns 0 and 3.
  out->Set(d, QonZVector2((d - 1) / 2, (d - 1) / 2));
  return 0;
}

int16_t QonEISDevelopDemosaicHalfBL::SetInfo(const QonZScaleOffset&) { return -1; }

// One pixel each way covers the kernel's 3 x 3 reads; being non-zero, the margins also make the
// base supply the line window, so table[-1] and table[1] exist.
int16_t QonEISDevelopDemosaicHalfBL::GetHalfMargins(int32_t* horizontal, int32_t* vertical, int32_t, int32_t) {
  *horizontal = 1;
  *vertical = 1;
  return 0;
}

int16_t QonEISDevelopDemosaicHalfBL::DevelopHalfLine(_QONZPIXEL48* output, const uint16_t* const* table,
                                                     int32_t outputWidth, int32_t sourceWidth, int32_t phase,
                                                     uint32_t*, int32_t, int32_t) {
  const uint16_t* U = table[-1];
  const uint16_t* M = table[0];
  const uint16_t* D = table[1];
  const int32_t d = reduction_;
  // Source column of output pixel i, relative to the source rectangle.
  const int64_t first = int64_t{out_.left} * d - src_.left;
  for (int32_t i = 0; i < outputWidth; ++i) {
    _QONZPIXEL48& o = output[i];
    // Clipping can put src_.left right of the first sample: out_.left = -1, d = 4 and src_.left =
    // 0 give -4, so pixel 0 is black and pixel 1 samples column 0.
    const int64_t s64 = first + int64_t{i} * d;
    if (s64 < 0 || s64 >= sourceWidth || phase < 0 || phase > 3) {
      // Outside the source, or not a Bayer photosite: black.
      o = {0, 0, 0};
      continue;
    }
    const int32_t s = static_cast<int32_t>(s64);
    // An odd column flips the low phase bit: phase 2 at s = 3 gives 3, blue. With d even, c stays
    // the same along the line.
    const uint32_t c = static_cast<uint32_t>((s & 1) ^ phase);
    switch (c) {
      case 0:
        // At s = 0 or the last column this reads margin pixels. The sum is 32-bit and the shift
        // truncates: 43 >> 2 is 10.
        o.blue = static_cast<uint16_t>((uint32_t{D[s + 1]} + U[s + 1] + D[s - 1] + U[s - 1]) >> 2);
        o.green = static_cast<uint16_t>((uint32_t{M[s + 1]} + M[s - 1] + U[s] + D[s]) >> 2);
        o.red = M[s];
        break;
      case 1:
        // In a red row, blue lies above and below, red left and right; case 2 swaps them.
        o.blue = static_cast<uint16_t>((uint32_t{U[s]} + D[s]) >> 1);
        o.green = M[s];
        o.red = static_cast<uint16_t>((uint32_t{M[s + 1]} + M[s - 1]) >> 1);
        break;
      case 2:
        o.blue = static_cast<uint16_t>((uint32_t{M[s + 1]} + M[s - 1]) >> 1);
        o.green = M[s];
        o.red = static_cast<uint16_t>((uint32_t{U[s]} + D[s]) >> 1);
        break;
      // Only 3 arrives here, as phases outside 0..3 were made black above.
      default:
        o.blue = M[s];
        o.green = static_cast<uint16_t>((uint32_t{M[s + 1]} + M[s - 1] + U[s] + D[s]) >> 2);
        o.red = static_cast<uint16_t>((uint32_t{D[s + 1]} + U[s + 1] + D[s - 1] + U[s - 1]) >> 2);
        break;
    }
  }
  return 0;
}
