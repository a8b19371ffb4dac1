// 2x2 matrix of doubles stored column by column (m0, m1 the first column).
#pragma once

#include "QonBasicLibs/core/QonZVector2.h"

struct QonZMatrix2 {
  double m[4] = {};
  // out = (m0 x + m2 y, m1 x + m3 y); returns out.
  QonZVector2& MultiplyVector(QonZVector2& out, const QonZVector2& v) const {
    const QonZVector2 r(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y);
    out = r;
    return out;
  }
};
