// Three per-channel tone curves (channels 0, 1, 2 = blue, green, red) with a
// scale, a range and three gains.
#pragma once

#include "QonBasicLibs/colour/QonZSplineCurve.h"

struct QonZSplineCurveSet3 {
  QonZSplineCurve curves[3];
  double scale = 0;
  double range = 0;
  double gains[3] = {0, 0, 0};

  QonZSplineCurveSet3() = default;
  QonZSplineCurveSet3(const QonZSplineCurveSet3& other) { *this = other; }
  // Copies the curves' points without sorting and the five numbers.
  QonZSplineCurveSet3& operator=(const QonZSplineCurveSet3& other) {
    if (&other == this) return *this;
    for (int i = 0; i < 3; ++i) curves[i].SetPoints(other.curves[i].GetPoints(), other.curves[i].GetCount(), false);
    scale = other.scale;
    range = other.range;
    for (int i = 0; i < 3; ++i) gains[i] = other.gains[i];
    return *this;
  }
};
