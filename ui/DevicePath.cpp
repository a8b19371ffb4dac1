// Paths of the drawing layer.
#include "ui/DevicePath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plat {

// Drops the old points and sets only the current position; a point is stored once a line or curve
// is added.
void DevicePath::Begin(double x, double y) {
  points_.clear();
  state_ = State::kOpen;
  x_ = x;
  y_ = y;
  figureOpen_ = false;
  figureStart_ = 0;
}

// Succeeds on an open path only. The points stay for later use, but MoveTo, LineTo, BezierTo and
// CloseFigure fail from now on.
bool DevicePath::End() {
  if (state_ != State::kOpen) return false;
  state_ = State::kClosed;
  figureOpen_ = false;
  return true;
}

void DevicePath::Abort() {
  points_.clear();
  // Room for an ordinary path is kept for the next one.
  if (points_.capacity() > (size_t{1} << 20)) points_.shrink_to_fit();
  state_ = State::kNone;
  figureOpen_ = false;
}

// Stores no point, so several moves in a row leave nothing behind; the figure in progress simply
// ends unclosed.
bool DevicePath::MoveTo(double x, double y) {
  if (state_ != State::kOpen) return false;
  x_ = x;
  y_ = y;
  figureOpen_ = false;
  return true;
}

// Writes the pending move as the figure's first point and notes its index, which CloseFigure needs
// to find the way back.
bool DevicePath::StartFigureIfNeeded() {
  if (figureOpen_) return true;
  if (!Room(1)) return false;
  figureStart_ = points_.size();
  points_.push_back(PathPoint{x_, y_, kPtMoveTo});
  figureOpen_ = true;
  return true;
}

bool DevicePath::LineTo(double x, double y) {
  // Room is asked for two points, a possible move and the line's end, before either is stored, so
  // a full path is not left with a lone move point.
  if (state_ != State::kOpen || !Room(2) || !StartFigureIfNeeded()) return false;
  points_.push_back(PathPoint{x, y, kPtLineTo});
  x_ = x;
  y_ = y;
  return true;
}

bool DevicePath::BezierTo(const FlatPoint& c1, const FlatPoint& c2, const FlatPoint& to) {
  // Four points: a possible move and the three of the curve, which must stay together because
  // Flatten reads them as a group.
  if (state_ != State::kOpen || !Room(4) || !StartFigureIfNeeded()) return false;
  points_.push_back(PathPoint{c1.x, c1.y, kPtBezierTo});
  points_.push_back(PathPoint{c2.x, c2.y, kPtBezierTo});
  points_.push_back(PathPoint{to.x, to.y, kPtBezierTo});
  x_ = to.x;
  y_ = to.y;
  return true;
}

// Closing marks the last point instead of adding one, and needs at least one point after the
// figure's start. The position returns to that start, and the next line opens a new figure there.
bool DevicePath::CloseFigure() {
  if (state_ != State::kOpen || !figureOpen_ || points_.size() <= figureStart_ + 1) return false;
  points_.back().type |= kPtCloseFigure;
  x_ = points_[figureStart_].x;
  y_ = points_[figureStart_].y;
  figureOpen_ = false;
  return true;
}

// Number of straight pieces for a cubic, from the larger second difference d of its control
// points. The chord error is at most 0.75 * d / n², so n = sqrt(7.5 * d) keeps it within 0.1 until
// the cap of 1024. Points (0,0), (0,10), (10,10), (10,0) give d = 14.14 and 11 pieces; evenly
// spaced points on a line give 1.
int32_t BezierPieces(const FlatPoint& p0, const FlatPoint& p1, const FlatPoint& p2, const FlatPoint& p3) {
  const double d = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                            std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
  const double n = std::ceil(std::sqrt(7.5 * d));
  if (!(n >= 1)) return 1;  // also NaN
  return n > 1024 ? 1024 : static_cast<int32_t>(n);
}

// Turns the path into point lists, one per figure, with a closed flag beside each. False means the
// limit was passed, and out then holds only part of the path.
bool DevicePath::Flatten(FlatFigures* out) const {
  out->figures.clear();
  out->closed.clear();
  int64_t total = 0;
  std::vector<FlatPoint>* fig = nullptr;
  for (size_t i = 0; i < points_.size(); ++i) {
    const PathPoint& p = points_[i];
    const uint8_t kind = p.type & ~kPtCloseFigure;
    if (kind == kPtMoveTo || !fig) {
      out->figures.emplace_back();
      out->closed.push_back(false);
      // Taken anew for each figure, since growing the vector can move the earlier ones.
      fig = &out->figures.back();
      fig->push_back(FlatPoint{p.x, p.y});
      ++total;
      if (kind == kPtMoveTo) continue;
    }
    if (kind == kPtBezierTo && i + 2 < points_.size()) {
      const FlatPoint p0 = fig->back();
      const FlatPoint p1{p.x, p.y}, p2{points_[i + 1].x, points_[i + 1].y}, p3{points_[i + 2].x, points_[i + 2].y};
      const int32_t n = BezierPieces(p0, p1, p2, p3);
      total += n;
      // Checked before the curve's points are added, so the list does not grow past the limit
      // first.
      if (total > kMaxFlatPoints) return false;
      // Starts at 1 because p0 is already in the list; the end is added as p3 itself, free of
      // rounding.
      for (int32_t k = 1; k < n; ++k) {
        const double t = double(k) / n, m = 1 - t;
        const double a = m * m * m, b = 3 * m * m * t, c = 3 * m * t * t, e = t * t * t;
        fig->push_back(FlatPoint{a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
      }
      fig->push_back(p3);
      i += 2;
      // i now stands on the curve's last point, the one CloseFigure marks.
      if (points_[i].type & kPtCloseFigure) out->closed.back() = true;
      continue;
    }
    if (++total > kMaxFlatPoints) return false;
    fig->push_back(FlatPoint{p.x, p.y});
    if (p.type & kPtCloseFigure) out->closed.back() = true;
  }
  return true;
}

namespace {

struct Edge {
  double xa, ya, xb, yb;  // (xa, ya) the end with the smaller y
  int32_t dir;            // +1 going down, -1 going up
  // Both rows are included and already held to the limit.
  int64_t firstRow, lastRow;
};

}  // namespace

// Scans row by row, keeping the edges that cross the current row, and calls span(row, left, right)
// with right excluded. Rows come in increasing order, and spans within a row run left to right
// without overlapping.
void FillFigures(const FlatFigures& figures, int32_t fillMode, const Rect& limit,
                 const std::function<void(int32_t, int32_t, int32_t)>& span) {
  if (limit.IsEmpty()) return;
  std::vector<Edge> edges;
  const auto add = [&](const FlatPoint& p, const FlatPoint& q) {
    // A horizontal edge crosses no row centre, and leaving it out keeps the slope division below
    // from dividing by zero.
    if (p.y == q.y || !std::isfinite(p.y) || !std::isfinite(q.y) || !std::isfinite(p.x) || !std::isfinite(q.x))
      return;
    Edge e;
    if (p.y < q.y)
      e = Edge{p.x, p.y, q.x, q.y, +1, 0, 0};
    else
      e = Edge{q.x, q.y, p.x, p.y, -1, 0, 0};
    // Rows whose centre lies in [ya, yb), held to the limit.
    const double first = std::ceil(e.ya - 0.5), last = std::ceil(e.yb - 0.5) - 1;
    // An edge from y 1.0 to 3.0 covers rows 1 and 2. As the lower end is excluded, two edges
    // meeting at a vertex do not both count on one row. Testing as doubles first keeps huge values
    // out of the integer casts.
    if (last < limit.top || first >= limit.bottom || last < first) return;
    e.firstRow = static_cast<int64_t>(std::max<double>(first, limit.top));
    e.lastRow = static_cast<int64_t>(std::min<double>(last, limit.bottom - 1));
    edges.push_back(e);
  };
  for (const auto& f : figures.figures) {
    if (f.size() < 2) continue;
    for (size_t i = 0; i + 1 < f.size(); ++i) add(f[i], f[i + 1]);
    // Filling joins the last point to the first whether or not the figure was marked closed.
    add(f.back(), f.front());
  }
  if (edges.empty()) return;
  // Sorted by first row, so that next only has to move forward as edges become active.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
  std::vector<size_t> active;
  std::vector<std::pair<double, int32_t>> crossings;
  size_t next = 0;
  const int64_t top = edges.front().firstRow;
  for (int64_t row = top; row < limit.bottom; ++row) {
    while (next < edges.size() && edges[next].firstRow <= row) active.push_back(next++);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return edges[i].lastRow < row; }),
                 active.end());
    if (active.empty()) {
      if (next >= edges.size()) break;
      // Jumps over an empty gap between figures; the loop's ++row then lands on the next edge's
      // first row.
      row = edges[next].firstRow - 1;
      continue;
    }
    const double yc = double(row) + 0.5;
    crossings.clear();
    for (size_t i : active) {
      const Edge& e = edges[i];
      crossings.emplace_back(e.xa + (yc - e.ya) * (e.xb - e.xa) / (e.yb - e.ya), e.dir);
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    int64_t winding = 0;
    for (size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].second;
      // Two nested squares drawn in the same direction give windings 1, 2, 1 across a row:
      // kAlternate leaves the inner one empty, the other mode fills it. Each edge adds or
      // subtracts one, so the lowest bit tells whether the number of edges crossed is odd.
      const bool inside = fillMode == kAlternate ? (winding & 1) != 0 : winding != 0;
      if (!inside) continue;
      // Pixels whose centre lies in [x0, x1).
      const double from = std::ceil(crossings[k].first - 0.5), to = std::ceil(crossings[k + 1].first - 0.5);
      const double l = std::max<double>(from, limit.left), r = std::min<double>(to, limit.right);
      if (r > l) span(static_cast<int32_t>(row), static_cast<int32_t>(l), static_cast<int32_t>(r));
    }
  }
}

// Steps along the longer axis and reports each point but the last, so joined lines do not visit
// the shared point twice. Equal ends give no point.
void LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::function<void(int32_t, int32_t)>& point) {
  // Steps times lengths of lines across the whole 32-bit plane need more
  // than 64 bits.
  __extension__ typedef __int128 Wide;
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int64_t n = std::max(adx, ady);
  for (int64_t i = 0; i < n; ++i) {
    int64_t px, py;
    if (adx >= ady) {
      px = x1 + sx * i;
      // Rounds to nearest, halves away from the start: (0,0) to (4,2) gives (0,0), (1,1), (2,1),
      // (3,2). The divisor cannot be zero, as the loop runs only when the longer axis has a
      // length.
      py = y1 + sy * static_cast<int64_t>((Wide{2} * i * ady + adx) / (Wide{2} * adx));
    } else {
      py = y1 + sy * i;
      px = x1 + sx * static_cast<int64_t>((Wide{2} * i * adx + ady) / (Wide{2} * ady));
    }
    point(static_cast<int32_t>(px), static_cast<int32_t>(py));
  }
}

}  // namespace plat
