// Length of a vector of three doubles.
#pragma once

#include <cmath>

inline double QonZVector3Length(const double v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
