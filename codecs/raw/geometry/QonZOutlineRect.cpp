// Rectangle search inside a mapped outline: bounding box, diagonal rays
// from a centre, cutting by outline points and the hill climb of the centre.
#include <algorithm>
#include <cmath>

#include "codecs/raw/geometry/QonZDistortionCnv.h"

namespace {

bool Degenerate(const QonZRectD& r) {
  const double w = r.x2 - r.x1, h = r.y2 - r.y1;
  return !(w > 1e-10) || !(h > 1e-10);
}

// Area of the largest rectangle of aspect a inside a w x h box.
double Score(const QonZRectD& r, double a) {
  const double w = r.x2 - r.x1, h = r.y2 - r.y1;
  return w > h * a ? h * h * a : w * w / a;
}

std::vector<QonZOutlineEdge> EdgesOf(const QonZVector2* p, int32_t n) {
  std::vector<QonZOutlineEdge> e;
  e.reserve(n > 0 ? n : 0);
  for (int32_t i = 0; i + 1 < n; ++i) {
    const QonZVector2 d = p[i + 1] - p[i];
    const double len = d.GetLength();
    // A repeated point makes no edge.
    if (!(len > 0)) continue;
    e.push_back({p[i], d / len, len});
  }
  return e;
}

// Point in the closed outline, by counting crossings of a ray to the right.
bool InsideOutline(const QonZVector2* p, int32_t n, const QonZVector2& c) {
  bool in = false;
  for (int32_t i = 0, j = n - 1; i < n; j = i++) {
    if ((p[i].y > c.y) != (p[j].y > c.y) && c.x < (p[j].x - p[i].x) * (c.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
      in = !in;
  }
  return in;
}

}  // namespace

int16_t BoundingBoxOfPoints(const QonZVector2* points, int32_t count, QonZRectD* out) {
  if (count < 2) return -1;
  QonZRectD r(points[0].x, points[0].y, points[0].x, points[0].y);
  for (int32_t i = 1; i < count; ++i) {
    r.x1 = std::min(r.x1, points[i].x);
    r.y1 = std::min(r.y1, points[i].y);
    r.x2 = std::max(r.x2, points[i].x);
    r.y2 = std::max(r.y2, points[i].y);
  }
  if (Degenerate(r)) return -1;
  *out = r;
  return 0;
}

int IntersectLines(const QonZRay& l1, const QonZRay& l2, double* t1, double* t2, QonZVector2* point) {
  const QonZVector2 d1 = l1.direction, d2 = l2.direction, w = l2.point - l1.point;
  const double det = d1.x * d2.y - d1.y * d2.x;
  if (det == 0) {
    // Parallel: only coinciding lines meet, at line 2's point.
    if (w.x * d1.y - w.y * d1.x != 0) return 0;
    const bool alongX = std::fabs(d1.x) >= std::fabs(d1.y);
    const double c = alongX ? d1.x : d1.y;
    if (c == 0) return 0;
    *t1 = (alongX ? w.x : w.y) / c;
    *t2 = 0;
  } else {
    *t1 = (w.x * d2.y - w.y * d2.x) / det;
    *t2 = (w.x * d1.y - w.y * d1.x) / det;
  }
  *point = l1.point + d1 * *t1;
  return 1;
}

QonZRectD InscribedRectAtCentre(const std::vector<QonZOutlineEdge>& edges, const QonZVector2& c, double a) {
  // Up-right, up-left, down-right, down-left (y grows downwards).
  const QonZVector2 dirs[4] = {{a, -1}, {-a, -1}, {a, 1}, {-a, 1}};
  QonZVector2 corner[4];
  for (int k = 0; k < 4; ++k) {
    QonZRay ray;
    ray.point = c;
    ray.direction = dirs[k] / dirs[k].GetLength();
    double best = 1000000.0;
    for (const QonZOutlineEdge& e : edges) {
      QonZRay line;
      line.point = e.start;
      line.direction = e.direction;
      double t1, t2;
      QonZVector2 at;
      if (IntersectLines(ray, line, &t1, &t2, &at) && t1 >= 0 && t1 < best && t2 >= 0 && t2 <= e.length) best = t1;
    }
    corner[k] = c + ray.direction * best;
  }
  return {std::max(corner[1].x, corner[3].x), std::max(corner[0].y, corner[1].y),
          std::min(corner[0].x, corner[2].x), std::min(corner[2].y, corner[3].y)};
}

int16_t ShrinkBoxToOutline(QonZRectD* box, const QonZVector2* points, int32_t count) {
  if (count < 2) return -1;
  QonZRectD& b = *box;
  for (int32_t i = 0; i < count; ++i) {
    const double x = points[i].x, y = points[i].y;
    if (!(b.x1 <= x && x < b.x2 && b.y1 <= y && y < b.y2)) continue;
    const double w = b.x2 - b.x1, h = b.y2 - b.y1;
    const double k1 = (y - b.y1) * w, k2 = (b.y2 - y) * w, k3 = (x - b.x1) * h, k4 = (b.x2 - x) * h;
    if (k1 >= k2 && k1 >= k3 && k1 >= k4)
      b.y2 = y;
    else if (k2 >= k1 && k2 >= k3 && k2 >= k4)
      b.y1 = y;
    else if (k3 >= k1 && k3 >= k2 && k3 >= k4)
      b.x2 = x;
    else
      b.x1 = x;
  }
  return 0;
}

int16_t LargestAspectRectInOutline(const QonZVector2* points, int32_t count, double aspect,
                                   const QonZVector2& startCentre, QonZRectD* out) {
  QonZRectD bounds;
  if (count < 2 || BoundingBoxOfPoints(points, count, &bounds) != 0) return -1;
  const std::vector<QonZOutlineEdge> edges = EdgesOf(points, count);
  // A box at a centre, or false when it is degenerate or cannot be cut.
  auto boxAt = [&](const QonZVector2& c, QonZRectD* box) {
    *box = InscribedRectAtCentre(edges, c, aspect);
    if (Degenerate(*box)) return false;
    return ShrinkBoxToOutline(box, points, count) == 0;
  };
  // From a centre outside the outline (a rectangle away from the image
  // centre) the rays would reach the far side of the outline, or nothing,
  // and span a box outside it: start from the middle of the outline then.
  QonZVector2 centre = startCentre;
  if (!InsideOutline(points, count, centre)) centre = bounds.GetCenter();
  QonZRectD current;
  if (!boxAt(centre, &current)) return -1;
  const double dx = 0.005 * (current.x2 - current.x1), dy = 0.005 * (current.y2 - current.y1);
  QonZRectD best = current;
  // Each round gains at least 0.5 %, so the climb ends; the cap only guards
  // against outlines made of NaNs or infinities.
  for (int round = 0; round < 100000; ++round) {
    const double previous = Score(current, aspect);
    double bestScore = previous;
    QonZVector2 bestCentre = centre;
    const QonZVector2 moves[4] = {{0, -dy}, {0, dy}, {-dx, 0}, {dx, 0}};
    for (const QonZVector2& m : moves) {
      QonZRectD box;
      if (!boxAt(centre + m, &box)) continue;
      const double s = Score(box, aspect);
      if (s > bestScore) {
        bestScore = s;
        best = box;
        bestCentre = centre + m;
      }
    }
    if (!(bestScore >= 1.005 * previous)) break;
    centre = bestCentre;
    current = best;
  }
  *out = best;
  return 0;
}
