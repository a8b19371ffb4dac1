// Plane geometry helpers: aspect fitting, segments, circle crossings and the
// converter's displacement range.
#include "QonE/geometry/QonZPlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "codecs/raw/geometry/QonZDistortionCnv.h"

// Fits rectangles to an aspect ratio, intersects lines and segments with circles, and bounds how
// far the distortion converter moves points of a rectangle. The intersection helpers build on each
// other: the infinite line is solved first, the segment version filters its solutions, the list
// version repeats that per segment, and CircleRectPoints applies it to four edges.
// DisplacementExtent collects sample points with these helpers and takes the extremes of their
// displacement.
QonZRectD FitRectToAspectD(const QonZRectD& outer, const QonZRectD& aspect) {
  const double ws = aspect.x2 - aspect.x1, hs = aspect.y2 - aspect.y1;
  // Written as negated comparisons so that NaN sizes are rejected too.
  if (!(ws >= 1e-10) || !(hs >= 1e-10)) return QonZRectD();
  const double wo = outer.x2 - outer.x1, ho = outer.y2 - outer.y1;
  const double ra = ws / hs;
  const double ro = wo / ho;
  QonZRectD r = outer;
  // The wider ratio keeps the full width and loses height: a 2:1 aspect in 300 x 200 gives h =
  // 150, from y = 25 to 175 with the outer top at 0. Equal ratios return the outer rectangle
  // unchanged.
  if (ra > ro) {
    const double h = wo / ra;
    r.y1 = outer.y1 + (ho - h) / 2;
    r.y2 = r.y1 + h;
  } else if (ro > ra) {
    const double w = ho * ra;
    r.x1 = outer.x1 + (wo - w) / 2;
    r.x2 = r.x1 + w;
  }
  return r;
}

QonZFig2LineP::QonZFig2LineP(const QonZVector2& p0, const QonZVector2& p1) {
  // Set leaves everything untouched when it fails, so the origin is stored first for a zero-length
  // segment.
  origin = p0;
  Set(p0, p1);
}

int16_t QonZFig2LineP::Set(const QonZVector2& p0, const QonZVector2& p1) {
  const double d = (p1 - p0).GetLength();
  if (!(d > 0) || !std::isfinite(d)) return -1;
  origin = p0;
  direction = (p1 - p0) / d;
  length = d;
  return 0;
}

bool AppendPoint(QonZList* list, const QonZVector2& p) {
  auto* e = new (std::nothrow) QonZPointListElement(p);
  if (e == nullptr) return false;
  list->AddTail(e);
  return true;
}

bool AppendSegment(QonZList* list, const QonZFig2LineP& s) {
  auto* e = new (std::nothrow) QonZSegmentListElement(s);
  if (e == nullptr) return false;
  list->AddTail(e);
  return true;
}

int32_t LineCircleIntersect(const QonZVector2& centre, double radius, const QonZFig2LineP& line,
                            QonZVector2 points[2], double params[2]) {
  const QonZVector2 w = line.origin - centre;
  const double b = w.x * line.direction.x + w.y * line.direction.y;
  // Discriminant of t * t + 2bt + (|w|^2 - radius^2) = 0; the leading 1 relies on direction being
  // a unit vector. For radius 5 about (0, 0) and a line from (-10, 3) along x, b = -10 and disc =
  // 400 - 336 = 64, so t is 6 and 14, at (-4, 3) and (4, 3).
  const double disc = (2 * b) * (2 * b) - 4 * (w.LengthSquared() - radius * radius);
  if (!(disc >= 0)) return 0;
  // A tangent line gives one point instead of the same point twice.
  if (disc == 0) {
    params[0] = -b;
    points[0] = line.PointAt(params[0]);
    return 1;
  }
  const double root = std::sqrt(disc);
  params[0] = (-2 * b - root) / 2;
  params[1] = (root - 2 * b) / 2;
  points[0] = line.PointAt(params[0]);
  points[1] = line.PointAt(params[1]);
  return 2;
}

int32_t SegmentCircleIntersect(const QonZVector2& centre, double radius, const QonZFig2LineP& segment,
                               QonZVector2 points[2], double params[2]) {
  QonZVector2 p[2];
  double t[2];
  // Solved into local arrays, then packed to the front, so a sole surviving second solution lands
  // in points[0]. Both segment ends count, so a crossing exactly at a shared corner can be
  // reported by both edges.
  const int32_t n = LineCircleIntersect(centre, radius, segment, p, t);
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i)
    if (t[i] >= 0 && t[i] <= segment.length) {
      points[kept] = p[i];
      params[kept] = t[i];
      ++kept;
    }
  return kept;
}

int32_t CircleSegmentListPoints(const QonZVector2& centre, double radius, const QonZList& segments,
                                QonZList* points) {
  points->DeleteAll();
  if (!(radius > 0) || segments.IsEmpty()) return 0;
  int32_t count = 0;
  for (const QonZListElement* e = segments.GetHead(); e != segments.End(); e = e->next) {
    QonZVector2 p[2];
    double t[2];
    // The cast is unchecked: the list must hold nothing but segment elements.
    const int32_t n = SegmentCircleIntersect(centre, radius, static_cast<const QonZSegmentListElement*>(e)->value, p, t);
    for (int32_t i = 0; i < n; ++i)
      if (AppendPoint(points, p[i])) ++count;
  }
  return count;
}

int32_t CircleRectPoints(QonZList* points, const QonZVector2& centre, double radius, const QonZRectD& rect) {
  int32_t count = 0;
  const QonZVector2 extremes[4] = {{centre.x - radius, centre.y},
                                   {centre.x + radius, centre.y},
                                   {centre.x, centre.y - radius},
                                   {centre.x, centre.y + radius}};
  // Half-open test: a point on the left or top edge is taken, one on the right or bottom edge is
  // not.
  for (const QonZVector2& p : extremes)
    if (rect.x1 <= p.x && p.x < rect.x2 && rect.y1 <= p.y && p.y < rect.y2 && AppendPoint(points, p)) ++count;

  QonZList edges;
  // In order around the rectangle, so that (i + 1) & 3 closes the outline from the last corner to
  // the first.
  const QonZVector2 corners[4] = {rect.GetTopLeft(), rect.GetTopRight(), GetSegmentEndPoint(rect),
                                  rect.GetBottomLeft()};
  for (int i = 0; i < 4; ++i) AppendSegment(&edges, QonZFig2LineP(corners[i], corners[(i + 1) & 3]));
  // A separate list is needed because CircleSegmentListPoints clears its output, which would wipe
  // the points already gathered.
  QonZList crossings;
  CircleSegmentListPoints(centre, radius, edges, &crossings);
  // Moves the elements themselves across, so no allocation can fail here.
  while (QonZListElement* e = crossings.RemoveHead()) {
    points->AddTail(e);
    ++count;
  }
  return count;
}

int16_t DisplacementExtent(const QonZDistortionCnv& converter, const QonZRectD& r, QonZDisplacementRange* out) {
  const QonZVector2 c = converter.GetOutputCentre();
  QonZList candidates;
  bool ok = AppendPoint(&candidates, r.GetTopLeft()) && AppendPoint(&candidates, r.GetTopRight()) &&
            AppendPoint(&candidates, GetSegmentEndPoint(r)) && AppendPoint(&candidates, r.GetBottomLeft());
  // The tests are strict because a centre line lying on an edge would only repeat corners.
  if (ok && r.x1 < c.x && c.x < r.x2) ok = AppendPoint(&candidates, {c.x, r.y1}) && AppendPoint(&candidates, {c.x, r.y2});
  if (ok && r.y1 < c.y && c.y < r.y2) ok = AppendPoint(&candidates, {r.x1, c.y}) && AppendPoint(&candidates, {r.x2, c.y});
  if (!ok) return -1;

  // Squared distances from the centre. The centre-line points are among the candidates, so the
  // minimum is that of the nearest edge point, not just the nearest corner.
  double rmin2 = INFINITY, rmax2 = 0;
  for (const QonZListElement* e = candidates.GetHead(); e != candidates.End(); e = e->next) {
    const double d = (static_cast<const QonZPointListElement*>(e)->value - c).LengthSquared();
    rmin2 = std::min(rmin2, d);
    rmax2 = std::max(rmax2, d);
  }
  // With the centre inside, the nearest point is the centre itself.
  if (r.x1 <= c.x && c.x < r.x2 && r.y1 <= c.y && c.y < r.y2) rmin2 = 0;

  if (converter.IsRadial()) {
    const QonZSplineCurve& curve = converter.GetForwardRadialCurve();
    const QonZVector2* k = curve.GetPoints();
    for (int32_t i = 0; i < curve.GetCount(); ++i)
      if (rmin2 <= k[i].x && k[i].x <= rmax2) CircleRectPoints(&candidates, c, std::sqrt(k[i].x), r);
  }
  const double rmax = std::sqrt(rmax2);
  // For rmin = 0 and rmax = 100 the radii are 0, 32, 64 and 96; the farthest point is a corner and
  // already a candidate. Radius 0 has no edge crossings but adds the centre through the extreme
  // points.
  for (double radius = std::sqrt(rmin2); radius <= rmax; radius += 32) CircleRectPoints(&candidates, c, radius, r);

  // Inverted infinities let the first candidate set all four bounds; the corners ensure there is
  // one.
  QonZDisplacementRange range{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const QonZListElement* e = candidates.GetHead(); e != candidates.End(); e = e->next) {
    const QonZVector2 p = static_cast<const QonZPointListElement*>(e)->value;
    const QonZVector2 q = converter.MapToSource(p);
    range.minX = std::min(range.minX, q.x - p.x);
    range.maxX = std::max(range.maxX, q.x - p.x);
    range.minY = std::min(range.minY, q.y - p.y);
    range.maxY = std::max(range.maxY, q.y - p.y);
  }
  *out = range;
  return 0;
}
