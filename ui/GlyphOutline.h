// Glyph outlines of the drawing layer: the unhinted FreeType outline of one
// glyph at its font's em size, as path points.
//
// Points are in pixels of the font's em (logical units), relative to the
// pen position on the baseline, y growing downward, rounded to whole units.
// Each contour is one figure: a move (kPtMoveTo) to its first point, then
// lines (kPtLineTo) and cubic curves (kPtBezierTo, three points each);
// quadratic curves are raised exactly to cubics before rounding. The last
// point of a contour carries kPtCloseFigure as well.
//
// Synthetic styles, where fontconfig found no face of the asked style:
// a weight of 600 or more on a face lighter than semi-bold widens every
// outline by em / 24 (FreeType's emboldening, half on each side); italic on
// an upright face slants it by a shear of 0.2126 (x += 0.2126 y, about 12
// degrees). Advances stay those of the face.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/DrawingTypes.h"

namespace plat {

// Point types of paths.
enum : uint8_t {
  kPtCloseFigure = 0x01,
  kPtLineTo = 0x02,
  kPtBezierTo = 0x04,
  kPtMoveTo = 0x06,
};

struct GlyphOutline {
  std::vector<Point> points;
  std::vector<uint8_t> types;
  int32_t advance = 0;  // the pen's advance in pixels (as Font::Advance)
  int32_t contours = 0;
};

}  // namespace plat
