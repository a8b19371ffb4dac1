// Small helpers of plane geometry shared by the geometry stages: aspect
// fitting in doubles, line segments in parametric form, their crossings
// with circles, and the displacement range of the distortion converter over
// a rectangle. All are stateless; degenerate input gives empty results.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElementTemplate.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZDistortionCnv;

// The third and fourth doubles of a four-double record: (x2, y2).
inline QonZVector2 GetSegmentEndPoint(const QonZRectD& r) { return {r.x2, r.y2}; }

// The largest rectangle of the aspect source's width-to-height ratio,
// centred in the outer one; all zero when the aspect source has no width or
// height above 1e-10.
QonZRectD FitRectToAspectD(const QonZRectD& outer, const QonZRectD& aspect);

// Segment: origin, unit direction and length.
class QonZFig2LineP {
public:
  QonZFig2LineP() = default;
  // From p0 toward p1; a zero-length segment keeps the default direction.
  QonZFig2LineP(const QonZVector2& p0, const QonZVector2& p1);
  // -1 and nothing changed when the distance is 0 or not finite, else 0.
  int16_t Set(const QonZVector2& p0, const QonZVector2& p1);

  QonZVector2 PointAt(double t) const { return origin + direction * t; }

  QonZVector2 origin{0, 0};
  QonZVector2 direction{1, 0};
  double length = 0;
};

using QonZPointListElement = QonZListElementTemplate<QonZVector2>;
using QonZSegmentListElement = QonZListElementTemplate<QonZFig2LineP>;

// Appends a copy of the value to the list; false when memory runs out.
bool AppendPoint(QonZList* list, const QonZVector2& p);
bool AppendSegment(QonZList* list, const QonZFig2LineP& s);

// Solutions of the infinite line with the circle: their count (0, 1 or 2),
// points and parameters, the smaller parameter first.
int32_t LineCircleIntersect(const QonZVector2& centre, double radius, const QonZFig2LineP& line,
                            QonZVector2 points[2], double params[2]);
// Those solutions whose parameter lies in 0 .. length.
int32_t SegmentCircleIntersect(const QonZVector2& centre, double radius, const QonZFig2LineP& segment,
                               QonZVector2 points[2], double params[2]);
// Clears the point list and appends every crossing of the circle with every
// segment of the list; the count. A radius of 0 or less or an empty list
// gives 0.
int32_t CircleSegmentListPoints(const QonZVector2& centre, double radius, const QonZList& segments,
                                QonZList* points);
// Appends the circle's four extreme points that lie in the rectangle (right
// and bottom edges excluded), then its crossings with the four edges.
int32_t CircleRectPoints(QonZList* points, const QonZVector2& centre, double radius, const QonZRectD& rect);

// Range of the converter's displacement (mapped point minus point) over a
// rectangle of output coordinates, sampled at its corners, the centre
// lines' crossings and the points where circles about the centre (at the
// radial knots and every 32 pixels) meet its edges. 0, or -1 when memory
// runs out.
struct QonZDisplacementRange {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
};
int16_t DisplacementExtent(const QonZDistortionCnv& converter, const QonZRectD& rect, QonZDisplacementRange* out);
