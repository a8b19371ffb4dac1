// Projective mapping of the plane determined by four point pairs: a forward
// and an inverse 3x3 matrix (row-vector convention: (x, y, 1) times the
// matrix, divided by the third component) and a flag set when the mapping
// is not the identity. A new mapping is the identity.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZPlaneMapping {
public:
  // Maps source[i] onto destination[i] (four points each, same corner
  // order). 0, or -10101 when the pairs determine no mapping (three points
  // on a line, repeated points); the mapping is then unchanged.
  int16_t SetFourPoints(const QonZVector2* source, const QonZVector2* destination);
  // The forward image of p (a copy of p without the flag); returns out.
  QonZVector2& MapPoint(QonZVector2& out, const QonZVector2& p) const;

  QonZMatrix3 forward = QonZMatrix3::Identity;
  QonZMatrix3 inverse = QonZMatrix3::Identity;
  double scales[2] = {1.0, 1.0};
  uint8_t mapped = 0;
};
