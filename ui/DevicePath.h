// Paths of the drawing layer: figures of lines and cubic curves recorded by
// a device context between BeginPath and EndPath, and the scanline filler
// and line walker that draw them.
//
// A path keeps its points in device pixels as exact values (the mapping of
// the context at recording time applied, nothing rounded), so that a path
// recorded at one scale and drawn at another loses nothing.
//
// Drawing flattens each cubic into n straight pieces, n = ceil(sqrt(7.5 d))
// held to 1..1024, where d is the larger of |p0 - 2 p1 + p2| and
// |p1 - 2 p2 + p3| in device pixels (the pieces then stray at most 0.1
// pixel from the curve); piece i ends at the curve's point for t = i / n,
// the last one exactly at p3.
//
// Filling: every figure counts as closed. A pixel (x, y) is filled when its
// centre (x + 0.5, y + 0.5) is inside: on the row through the centre, each
// edge that is not horizontal and whose y range [lower y, upper y) holds the
// centre crosses at X = xa + (yc - ya) (xb - xa) / (yb - ya), (xa, ya) its
// end with the smaller y; crossings at X <= x + 0.5 count +1 for edges going
// down, -1 for edges going up. kWinding fills where the sum is not 0,
// kAlternate where it is odd.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/DrawingTypes.h"
#include "ui/GlyphOutline.h"

namespace plat {

// Polygon fill modes.
enum : int32_t {
  kAlternate = 1,
  kWinding = 2,
};

// Most points one path may hold, and most pieces its flattening may give.
constexpr int64_t kMaxPathPoints = int64_t{1} << 24;
constexpr int64_t kMaxFlatPoints = int64_t{1} << 26;

struct PathPoint {
  double x = 0;
  double y = 0;
  uint8_t type = kPtMoveTo;
};

struct FlatPoint {
  double x = 0;
  double y = 0;
};
// Flattened figures; closed[i] says whether figure i had its close mark.
struct FlatFigures {
  std::vector<std::vector<FlatPoint>> figures;
  std::vector<bool> closed;
};

class DevicePath {
public:
  enum class State { kNone, kOpen, kClosed };

  State GetState() const { return state_; }
  bool Recording() const { return state_ == State::kOpen; }
  // Discards any path and starts recording at the given current position.
  void Begin(double x, double y);
  // Open to closed; false when no path is being recorded.
  bool End();
  // Discards the path (recording or not).
  void Abort();

  // While recording: a move starts the next figure there (nothing is stored
  // until a line or curve follows); lines and curves continue the figure
  // from the current position. False when not recording or full.
  bool MoveTo(double x, double y);
  bool LineTo(double x, double y);
  bool BezierTo(const FlatPoint& c1, const FlatPoint& c2, const FlatPoint& to);
  // Marks the figure's last point closed; the next line or curve starts a
  // new figure at this figure's first point (where the closing line ends).
  // False when no figure is open.
  bool CloseFigure();

  const std::vector<PathPoint>& Points() const { return points_; }
  // The figures as polygons; false when they would exceed kMaxFlatPoints.
  bool Flatten(FlatFigures* out) const;

private:
  bool Room(int64_t more) const { return int64_t(points_.size()) + more <= kMaxPathPoints; }
  bool StartFigureIfNeeded();

  State state_ = State::kNone;
  std::vector<PathPoint> points_;
  double x_ = 0, y_ = 0;  // current position
  bool figureOpen_ = false;
  size_t figureStart_ = 0;
};

// The number of pieces a cubic is flattened into (rule above).
int32_t BezierPieces(const FlatPoint& p0, const FlatPoint& p1, const FlatPoint& p2, const FlatPoint& p3);

// Calls span(y, left, right) for each run of pixels left..right-1 of row y
// inside limit whose centres are inside the figures (rule above).
void FillFigures(const FlatFigures& figures, int32_t fillMode, const Rect& limit,
                 const std::function<void(int32_t, int32_t, int32_t)>& span);

// The line walker of lines and shapes: from (x1, y1) toward (x2, y2), one
// point per step along the longer axis, the end point left out. Step i of
// n = max(|dx|, |dy|) lies at the start plus i along the longer axis and
// floor((2 i m + n) / (2 n)) along the other (m its length), both in the
// direction of the end: the exact position rounded, halves away from the
// start. No point for a line of length 0.
void LineDDA(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::function<void(int32_t, int32_t)>& point);

}  // namespace plat
