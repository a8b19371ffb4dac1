// Points of a frame carried into the frame as an Exif orientation code shows
// it.
#include "Brelmonte/BrelmonteOrientation.h"

#include <algorithm>
#include <limits>

namespace {

// Adding the origin to a 64-bit coordinate can leave the 32-bit range; the result then stops at
// the limit.
int32_t Sat(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

QonZPoint MapPointByOrientation(const QonZPoint& point, const QonZRect& frame, int32_t code, const QonZPoint& origin) {
  const int64_t x = int64_t{point.x} - frame.left, y = int64_t{point.y} - frame.top;
  // Last column and row, so mirroring maps pixels onto pixels: in a width of 400, 0 becomes 399.
  const int64_t w1 = int64_t{frame.right} - frame.left - 1, h1 = int64_t{frame.bottom} - frame.top - 1;
  int64_t u = x, v = y;
  switch (code) {
    case 2: u = w1 - x; break;
    case 3: u = w1 - x; v = h1 - y; break;
    case 4: v = h1 - y; break;
    case 5: u = y; v = x; break;
    // In a 400 x 300 frame, (10, 20) becomes (279, 10).
    case 6: u = h1 - y; v = x; break;
    case 7: u = h1 - y; v = w1 - x; break;
    case 8: u = y; v = w1 - x; break;
    // Code 1 and unknown codes only move the origin.
    default: break;
  }
  return QonZPoint(Sat(u + origin.x), Sat(v + origin.y));
}
