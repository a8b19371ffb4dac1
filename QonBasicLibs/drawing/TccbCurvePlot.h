// A tone curve that renders itself as a one-pixel polyline into a new tiled
// image: the unit square of the curve is mapped onto a frame rectangle, and
// the ends are continued flat to the frame's left and right edges.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

class TccbCurvePlot : public QonZSplineCurve {
public:
  // The curve through (0, 0) and (1, 1), pen (0, 0), frame (0, 0, 0, 0).
  TccbCurvePlot();

  // Takes the curve's points as they are (no sorting); the status of
  // SetPoints.
  int16_t SetCurve(const QonZSplineCurve& curve);
  // (frame.left + trunc(W x), frame.top + trunc(H - H y)) for the frame's
  // width W and height H, saturated to 32 bits.
  QonZPoint MapPoint(const QonZVector2& p) const;
  // A new 4-byte image of the default section with the curve drawn in the
  // pixel value (bytes B, G, R, A from the lowest) over rect, sampled column
  // by column through the smooth or the linear evaluation; empty when the
  // curve has no points, null when no image can be made. The caller owns it.
  // The frame becomes rect; the pen ends at the last point drawn.
  QonZTccb* MakeUpCurveOnTccb(bool smooth, const QonZRect& rect, uint32_t pixel);

  const QonZPoint& GetPen() const { return pen_; }
  const QonZRect& GetFrame() const { return frame_; }

private:
  void LineTo(QonZTccb* t, const QonZPoint& to, const uint8_t* pixel);

  QonZPoint pen_;
  QonZRect frame_;
};
