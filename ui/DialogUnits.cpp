// Dialog base units from a font's metrics.
#include "ui/DialogUnits.h"

#include <algorithm>

namespace plat {
namespace {

// a * b / c rounded half away from zero.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
  int64_t p = int64_t(a) * b;
  int64_t q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
  return int32_t(q);
}

}  // namespace

DialogBaseUnits DialogBaseUnitsOf(const Font& font) {
  int32_t sum = 0;
  for (char32_t c = U'A'; c <= U'Z'; ++c) sum += font.Advance(c);
  for (char32_t c = U'a'; c <= U'z'; ++c) sum += font.Advance(c);
  const TextMetrics& m = font.Metrics();
  DialogBaseUnits u;
  u.x = std::max(1, (sum / 26 + 1) / 2);
  u.y = std::max(1, std::min(m.height, font.PixelsPerEm() + 1));
  return u;
}

Rect MapDialogRect(const Rect& units, DialogBaseUnits base) {
  return Rect{MulDivRound(units.left, base.x, 4), MulDivRound(units.top, base.y, 8), MulDivRound(units.right, base.x, 4),
              MulDivRound(units.bottom, base.y, 8)};
}

}  // namespace plat
