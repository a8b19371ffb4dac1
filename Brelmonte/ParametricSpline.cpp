// The spline graph's walk over the landed natural spline.
#include "Brelmonte/ParametricSpline.h"

int32_t ParametricSpline::NextPoint(double* x, double* y) {
  double px = 0, py = 0;
  if (!x || !y || !GetNextPoint(&px, &py, nullptr, nullptr)) return 0;
  *x = px;
  *y = py;
  return 1;
}
