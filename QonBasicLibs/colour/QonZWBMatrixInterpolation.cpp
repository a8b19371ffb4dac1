// Matrix interpolation by white balance.
#include "QonBasicLibs/colour/QonZWBMatrixInterpolation.h"

// Blends matrices by inverse squared distance in the gain plane, in two passes: the first sums the
// weights and returns early on a near-exact match, the second accumulates.
int16_t InterpolateMatrixByWB(QonZMatrix3& out, const QonZVector2& gains, const QonZMatrix3* matrices,
                              const QonZVector2* refGains, int32_t count) {
  if (count < 1 || !matrices || !refGains) return -1;
  if (count == 1) {
    out = matrices[0];
    return 0;
  }
  double sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    const double dr = gains.x - refGains[i].x, db = gains.y - refGains[i].y;
    const double d = dr * dr + db * db;
    // Also keeps 1 / d finite in both passes.
    if (d <= 1e-10) {
      out = matrices[i];
      return 0;
    }
    sum += 1.0 / d;
  }
  QonZMatrix3 acc = QonZMatrix3::Zero;
  for (int32_t i = 0; i < count; ++i) {
    const double dr = gains.x - refGains[i].x, db = gains.y - refGains[i].y;
    const double w = 1.0 / (dr * dr + db * db);
    for (int k = 0; k < 9; ++k) acc.m[k] += matrices[i].m[k] * w;
  }
  // Squared distances 1 and 4 give weights 1 and 0.25, hence shares of 0.8 and 0.2.
  for (int k = 0; k < 9; ++k) acc.m[k] /= sum;
  out = acc;
  return 0;
}
