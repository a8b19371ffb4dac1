// Geometry of turned images: the bounds of a rectangle turned about a
// centre, angles in degrees brought to radians, the side of the square that
// holds an image at any angle, and the band callback the zooms and turns
// report finished destination lines through. Quarter turns of a rectangle
// about an integer point are the tile store's RotateRectQuarterTurns.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonE/inputs/QonEZoomTccbRect.h"

// Called with each finished band of 32 destination lines (once the writing is
// more than 64 lines past the band's top); a non-zero answer stops the work.
using ZoomBandCallback = QonEZoomBandCallback;

// trunc(v) as a 64-bit integer, saturated; 0 for NaN.
inline int64_t TruncToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_C(9200000000000000000);
  if (v <= -9.2e18) return -INT64_C(9200000000000000000);
  return int64_t(v);
}

// Degrees to radians between -pi and +pi: the sign of a (minus for 0 and NaN)
// times fmod(|a|, 360) brought to at most 180. 0 gives -0.0, 270 gives -pi/2.
double AngleToRadians(double angle);

// The smallest integer not below sqrt(x^2 + y^2), computed exactly.
int32_t CeilHypot(int32_t x, int32_t y);

// Exact bounds (minimum x, minimum y, maximum x, maximum y) of the corner
// pixels of rect turned by angle degrees about (centreX, centreY). A positive
// angle turns a point right of the centre upwards (y grows downwards).
void RotatedRectBounds(double* out, const QonZRect& rect, double centreX, double centreY, double angle);

// The integer rectangle covering those bounds: floor of the minima (+1e-10),
// ceil of the maxima (-1e-10) plus one, each saturated to 32 bits.
QonZRect TransformedBoundingRect(const QonZRect& rect, double centreX, double centreY, double angle);
