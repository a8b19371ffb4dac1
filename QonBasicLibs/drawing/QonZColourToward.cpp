// Moving colour bytes toward other colour bytes by a coverage, with the shared
// product and rounding tables (InitBlendTables must have run).
#include "QonBasicLibs/drawing/QonZColourToward.h"

#include "QonBasicLibs/colour/QonZColorLookupTables.h"

// Moves colour bytes by a tabled step, the coverage times the distance over 255 rounded up, so a
// small coverage still moves a differing byte by at least 1. With v 100, t 200 and c 128, the
// product 12800 gives a step of 51 and the result 151. The row forms do the same for three bytes
// with the coverage's products already looked up.
uint8_t MoveTowardByCoverage(uint8_t v, uint8_t t, uint8_t c) {
  const int32_t d = int32_t(t) - int32_t(v);
  if (d > 0) return uint8_t(v + CeilDiv255Table[c * d]);
  if (d < 0) return uint8_t(v - CeilDiv255Table[c * -d]);
  return v;
}

namespace {
bool MoveByRow(uint8_t s, uint8_t* d, const uint16_t* row) {
  const int32_t diff = int32_t(s) - int32_t(*d);
  if (diff == 0) return false;
  const uint8_t step = CeilDiv255Table[row[diff > 0 ? diff : -diff]];
  if (step == 0) return false;
  *d = uint8_t(diff > 0 ? *d + step : *d - step);
  return true;
}
}  // namespace

int32_t ColourTowardValues(uint8_t blue, uint8_t green, uint8_t red, uint8_t* destBlue, uint8_t* destGreen,
                           uint8_t* destRed, const uint16_t* row) {
  bool changed = MoveByRow(blue, destBlue, row);
  // The call stands before the || so that an earlier change cannot short-circuit it away.
  changed = MoveByRow(green, destGreen, row) || changed;
  changed = MoveByRow(red, destRed, row) || changed;
  return changed ? 3 : 0;
}

int32_t ColourTowardPixel(const uint8_t* source, uint8_t* dest, const uint16_t* row) {
  return ColourTowardValues(source[0], source[1], source[2], dest, dest + 1, dest + 2, row);
}
