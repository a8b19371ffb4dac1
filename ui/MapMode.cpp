// Map modes of the drawing layer.
#include "ui/MapMode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plat {

namespace {

// num / den rounded to the nearest integer, halves upward; den != 0. The
// products of 32-bit coordinates and extents need more than 64 bits.
__extension__ typedef __int128 Wide;
// Takes floor(num / den + 1/2) as (2 * num + den) / (2 * den). C++ division truncates toward zero,
// so a negative inexact quotient is lowered by one: -7 / 4 gives -10 / 8 = -1, then -2. A half
// such as -5 / 2 gives -8 / 4 = -2 exactly.
int64_t DivRound(Wide num, Wide den) {
  if (den < 0) num = -num, den = -den;
  const Wide twice = 2 * num + den;
  Wide q = twice / (2 * den);
  if (twice % (2 * den) != 0 && twice < 0) --q;  // floor
  // The cap leaves headroom, so callers can add a 32-bit origin to the result without overflowing
  // before Clamp32.
  const Wide lim = Wide{INT64_MAX} / 4;
  return static_cast<int64_t>(q > lim ? lim : q < -lim ? -lim : q);
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// At 96 dpi a pixel is 25.4 / 96 mm.
int32_t PixelsToTenthMm(int32_t px) { return Clamp32(DivRound(int64_t{px} * 254, 96)); }

}  // namespace

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t num = int64_t{a} * b, den = c;
  if (den < 0) num = -num, den = -den;
  // Rounding works on the magnitude, so -5 / 2 gives -3 here where DivRound gives -2. The product
  // is at most 2^62, so adding den / 2 cannot overflow.
  const int64_t mag = (std::llabs(num) + den / 2) / den;
  const int64_t r = num < 0 ? -mag : mag;
  if (r < INT32_MIN || r > INT32_MAX) return -1;
  return static_cast<int32_t>(r);
}

// Coordinates are widened before the origin is subtracted, since the difference of two 32-bit
// values may need 33 bits. The window extents must be nonzero.
Point MapState::ToDevice(Point p) const {
  return Point{Clamp32(viewportOrg.x + DivRound(Wide{int64_t{p.x} - windowOrg.x} * viewportExt.cx, windowExt.cx)),
               Clamp32(viewportOrg.y + DivRound(Wide{int64_t{p.y} - windowOrg.y} * viewportExt.cy, windowExt.cy))};
}

void MapState::ToDevice(double x, double y, double* dx, double* dy) const {
  *dx = viewportOrg.x + (x - windowOrg.x) * viewportExt.cx / windowExt.cx;
  *dy = viewportOrg.y + (y - windowOrg.y) * viewportExt.cy / windowExt.cy;
}

// Rounding makes the round trip inexact: with window extent 10 and viewport extent 3, logical 4
// maps to pixel 1, which maps back to 3.
Point MapState::ToLogical(Point p) const {
  return Point{Clamp32(windowOrg.x + DivRound(Wide{int64_t{p.x} - viewportOrg.x} * windowExt.cx, viewportExt.cx)),
               Clamp32(windowOrg.y + DivRound(Wide{int64_t{p.y} - viewportOrg.y} * windowExt.cy, viewportExt.cy))};
}

void MapState::ToLogical(double x, double y, double* lx, double* ly) const {
  *lx = windowOrg.x + (x - viewportOrg.x) * windowExt.cx / viewportExt.cx;
  *ly = windowOrg.y + (y - viewportOrg.y) * windowExt.cy / viewportExt.cy;
}

Rect MapState::ToDevice(const Rect& r) const {
  const Point a = ToDevice(Point{r.left, r.top});
  const Point b = ToDevice(Point{r.right, r.bottom});
  // Extents of opposite sign flip an axis: at scale -1, top 10 and bottom 20 map to -10 and -20,
  // so they are swapped here.
  return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool MapState::SetMode(int32_t newMode, Size screen) {
  switch (newMode) {
    case kMmText:
      windowExt = viewportExt = Size{1, 1};
      break;
    case kMmAnisotropic:
      // The extents of the previous mode stay in force until a setter replaces them.
      break;
    case kMmIsotropic:
      windowExt = Size{std::max(1, PixelsToTenthMm(screen.cx)), std::max(1, PixelsToTenthMm(screen.cy))};
      viewportExt = Size{std::max(1, screen.cx), -std::max(1, screen.cy)};
      break;
    default:
      return false;
  }
  // The mode must be stored first because FixIsotropic tests it.
  mode = newMode;
  FixIsotropic();
  return true;
}

bool MapState::SetWindowExt(Size e) {
  if (mode == kMmText) return true;
  if (e.cx == 0 || e.cy == 0) return false;
  windowExt = e;
  FixIsotropic();
  return true;
}

bool MapState::SetViewportExt(Size e) {
  if (mode == kMmText) return true;
  if (e.cx == 0 || e.cy == 0) return false;
  viewportExt = e;
  FixIsotropic();
  return true;
}

// Only the viewport is ever shrunk, never grown back, so the order of the extent calls matters.
// Window (100, 100) with viewport (200, 100) gives sx = 20000 and sy = 10000, and cx becomes 100.
void MapState::FixIsotropic() {
  if (mode != kMmIsotropic) return;
  // Compare |vx / wx| with |vy / wy| exactly: |vx * wy| against |vy * wx|.
  const int64_t sx = std::llabs(int64_t{viewportExt.cx} * windowExt.cy);
  const int64_t sy = std::llabs(int64_t{viewportExt.cy} * windowExt.cx);
  if (sx == sy) return;
  const auto shrink = [](int32_t v, int64_t num, int64_t den) {
    // v * num / den rounded, num < den, both positive; sign kept, at least 1.
    Wide m = (Wide{std::llabs(int64_t{v})} * num * 2 + den) / (Wide{2} * den);
    // A zero extent would make ToLogical divide by zero.
    if (m < 1) m = 1;
    return static_cast<int32_t>(v < 0 ? -m : m);
  };
  // x scale larger: vx' = vx * (|vy / wy|) / (|vx / wx|) = vx * sy / sx.
  if (sx > sy)
    viewportExt.cx = shrink(viewportExt.cx, sy, sx);
  else
    viewportExt.cy = shrink(viewportExt.cy, sx, sy);
}

}  // namespace plat
