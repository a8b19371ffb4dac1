// The white-balance picker's conversions.
#include "QonE/engine/QonEWBTargetCalc.h"

#include "QonBasicLibs/colour/QonZColorSpace.h"

namespace {
// As int16_t, -1 has the bits 0xFFFF, the failure value the header names.
constexpr int16_t kFail = -1;
}  // namespace

// If a curve step fails, the tables not yet built stay empty, and an empty table returns its input
// unchanged.
QonEWBTargetCalc::QonEWBTargetCalc() {
  if (curve_.SetSRGBCurve(256, 1.0) != 0) return;
  encode_.Build(curve_.GetPoints(), curve_.GetCount());
  encodeFixed_.Build(curve_.GetPoints(), curve_.GetCount(), 255.0, 255.0);
  QonZSplineCurve inverse;
  if (inverse.SetInverse(curve_) == 0) decode_.Build(inverse.GetPoints(), inverse.GetCount());
}

int16_t QonEWBTargetCalc::PositionToColor(double colour[3], const QonZVector2& position, QonZVector2* uvOut) {
  if (!source_.object || !colour) return kFail;
  // A picker of one pixel has no step between positions.
  if (width_ < 2 || height_ < 2) return kFail;
  // Dividing by size - 1 puts the last pixel on the far edge: with width 101, x = 100 gives
  // window_[0] + window_[1]. v' falls as y grows.
  const QonZVector2 uv(window_[0] + window_[1] / (width_ - 1) * position.x,
                       window_[2] - window_[3] / (height_ - 1) * position.y);
  // Written before the colour is computed, so the caller has the chromaticity even when the
  // conversion fails.
  if (uvOut) *uvOut = uv;
  return ChromaticityToColor(uv, colour);
}

int16_t QonEWBTargetCalc::ChromaticityToPosition(QonZVector2* position, const QonZVector2& uv) {
  if (!source_.object || !position) return kFail;
  // An empty window maps nowhere.
  if (window_[1] == 0 || window_[3] == 0) return kFail;
  // Inverse of the mapping in PositionToColor. Nothing is clamped, so a uv outside the window
  // gives a position outside the picker.
  position->x = (uv.x - window_[0]) / window_[1] * (width_ - 1);
  position->y = (window_[2] - uv.y) / window_[3] * (height_ - 1);
  return 0;
}

int16_t QonEWBTargetCalc::ColorToPosition(QonZVector2* position, const double colour[3]) {
  if (!source_.object || !position) return kFail;
  QonZVector2 uv;
  // A null colour is caught in this call; on failure position stays unwritten.
  const int16_t st = ColorToChromaticity(colour, &uv);
  if (st != 0) return st;
  return ChromaticityToPosition(position, uv);
}

int16_t QonEWBTargetCalc::ChromaticityToColor(const QonZVector2& uv, double colour[3]) {
  if (!source_.object || !colour) return kFail;
  QonZVector2 xy;
  int16_t st = UVPrimeToChromaticity(xy, uv);
  double rgb[3];
  if (st == 0) st = SRGBChromaticityToRGB(rgb, xy);
  if (st != 0) {
    colour[0] = colour[1] = colour[2] = 0;
    return st;
  }
  const double dx = uv.x - reference_.x, dy = uv.y - reference_.y;
  // The table is keyed by squared distance, so no root is taken. It must be built first: an empty
  // one would return the squared distance itself as the factor.
  const double factor = radius_.Lookup(dx * dx + dy * dy);
  bool outside = false;
  for (double& v : rgb) {
    v *= factor;
    // Tested after scaling, so the tolerance applies to the dimmed value: -0.0003 with factor 0.2
    // becomes -0.00006 and passes.
    if (v < -0.0001) outside = true;
  }
  // 0..255 like the colours ColorToChromaticity takes.
  colour[2] = 255.0 * encode_.Lookup(rgb[0]);
  colour[1] = 255.0 * encode_.Lookup(rgb[1]);
  colour[0] = 255.0 * encode_.Lookup(rgb[2]);
  return outside ? kFail : 0;
}

int16_t QonEWBTargetCalc::ColorToChromaticity(const double colour[3], QonZVector2* uv) {
  if (!source_.object || !colour || !uv) return kFail;
  // Reverses the channel order to red, green, blue and undoes the encoding. Each Lookup updates
  // the table's cached segment, so concurrent calls on one object would race.
  const double rgb[3] = {decode_.Lookup(colour[2] / 255.0), decode_.Lookup(colour[1] / 255.0),
                         decode_.Lookup(colour[0] / 255.0)};
  QonZVector2 xy;
  const int16_t st = SRGBToChromaticity(xy, rgb);
  if (st != 0) return st;
  return ChromaticityToUVPrime(*uv, xy);
}
