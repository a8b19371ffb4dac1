// Rectangle morpher: path points, the three curves, mapping and the editor's
// handles, and the path record of the layer streams.
#include "QonBasicLibs/drawing/QonZRectMorpher.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"

namespace {

// Bends a rectangle into a band around a drawn path and saves or loads that path. Rebuild fits a
// spline to the path points, takes the ratio of its length to the rectangle's width as the scale,
// offsets the two other curves from it and sums a height-weighted length table. MapPoint, the
// handles and the polylines then read those curves, so they belong between BeginMorph and
// EndMorph. Changing a point, the rectangle or the mode does not refresh the curves; the outermost
// BeginMorph or an effective DragHandle does.
constexpr double kSpacing = 0.0;
constexpr int32_t kSamples = 50;
constexpr int32_t kPointBytes = 32;

// Stores the bits low byte first whatever the host's byte order, so GetDouble restores exactly the
// same value.
void PutDouble(uint8_t* b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
}

double GetDouble(const uint8_t* b) {
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= uint64_t{b[i]} << (8 * i);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

// Also works when the side runs backwards: 3 between 10 and 0 gives 0.7. Values beyond an end
// clamp to it, but an infinite or NaN quotient gives 0.
double Fraction(double value, double from, double to) {
  const double side = to - from;
  if (!(side != 0)) return 0.0;  // a zero side maps to 0, not NaN
  const double f = (value - from) / side;
  return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

}  // namespace

void OffsetPoints(QonZPolygon2& list, int32_t dx, int32_t dy) {
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const QonZVector2 p = list.GetPoint(i);
    Polygon2SetPoint(list, i, QonZVector2(p.x + dx, p.y + dy));
  }
}

// The use count is not copied, so the first BeginMorph on the copy builds its own curves.
QonZRectMorpher::QonZRectMorpher(const QonZRectMorpher& other)
    : rect_(other.rect_), path_(other.path_), scale_(other.scale_), built_(other.built_), mode_(other.mode_) {}

// An index equal to the count appends: with 3 points, 0 to 3 are accepted and 4 is an error. The
// new point starts with angle 0 and height 1.
int16_t QonZRectMorpher::InsertPathPoint(const QonZVector2& point, int32_t index) {
  if (index < 0 || (index > 0 && index - 1 >= GetPathCount())) return QON_MORPHER_ERR_INDEX;
  QonZTextRelocaterElement e;
  e.value = point;
  path_.insert(path_.begin() + index, e);
  return 0;
}

void QonZRectMorpher::AppendPathPoint(const QonZVector2& point, double angle, double height) {
  path_.push_back({point, angle, height});
}

bool QonZRectMorpher::GetPathPoint(int32_t i, QonZVector2* out) const {
  if (i < 0 || i >= GetPathCount()) return false;
  if (out) *out = path_[i].value;
  return true;
}

double QonZRectMorpher::GetAngle(int32_t i) const { return i >= 0 && i < GetPathCount() ? path_[i].angle : 0.0; }

double QonZRectMorpher::GetHeight(int32_t i) const { return i >= 0 && i < GetPathCount() ? path_[i].height : 1.0; }

void QonZRectMorpher::SetAngle(int32_t i, double value) {
  if (i >= 0 && i < GetPathCount()) path_[i].angle = value;
}

void QonZRectMorpher::SetHeight(int32_t i, double value) {
  if (i >= 0 && i < GetPathCount()) path_[i].height = value;
}

void QonZRectMorpher::SetAllAngles(double value) {
  for (auto& e : path_) e.angle = value;
}

void QonZRectMorpher::SetAllHeights(double value) {
  for (auto& e : path_) e.height = value;
}

// Judges the path alone, not the curves. Three or more points count as morphed even on a straight
// line, while one or two with neutral angle and height do not, even on a slant.
bool QonZRectMorpher::IsMorphed() const {
  if (path_.empty()) return false;
  if (path_.size() > 2) return true;
  for (const auto& e : path_)
    if (e.angle != 0.0 || e.height != 1.0) return true;
  return false;
}

QonZSpline2& QonZRectMorpher::PathCurve() { return mode_ == 0 ? top_ : mode_ == 2 ? bottom_ : middle_; }

const QonZSpline2& QonZRectMorpher::PathCurveC() const { return mode_ == 0 ? top_ : mode_ == 2 ? bottom_ : middle_; }

// Offsets each path point at right angles to the curve, turned by the point's angle. With a path
// running right, angle 0, height 1 and H = 10, w is a quarter turn, so c = 0 and s = 10: in mode 1
// the top point lies at y - 10 and the bottom one at y + 10. In modes 0 and 2 the path is an edge,
// so the others lie one and two half heights to the same side.
bool QonZRectMorpher::BuildCurves() {
  const double H = (rect_.y2 - rect_.y1) * scale_ * 0.5;
  if (H == 0 || !std::isfinite(H)) return false;
  QonZPolygon2 first, second;
  QonZSpline2& path = PathCurve();
  for (int32_t i = 0; i < GetPathCount(); ++i) {
    const double t = path.KnotParam(i);
    if (t < 0) break;
    QonZVector2 P;
    double dx = 0, dy = 0;
    if (!path.Evaluate(t, &P, &dx, &dy)) return false;
    const double w = path_[i].angle + std::atan2(dx, dy);
    const double L = path_[i].height * H;
    const double c = L * std::cos(w), s = L * std::sin(w);
    if (mode_ == 0) {
      first.AddPoint(QonZVector2(P.x - c, P.y + s));
      second.AddPoint(QonZVector2(P.x - 2 * c, P.y + 2 * s));
    } else if (mode_ == 2) {
      first.AddPoint(QonZVector2(P.x + c, P.y - s));
      second.AddPoint(QonZVector2(P.x + 2 * c, P.y - 2 * s));
    } else {
      first.AddPoint(QonZVector2(P.x + c, P.y - s));
      second.AddPoint(QonZVector2(P.x - c, P.y + s));
    }
  }
  QonZSpline2* a = &top_;
  QonZSpline2* b = &bottom_;
  if (mode_ == 2) {
    a = &middle_;
    b = &top_;
  } else if (mode_ == 0) {
    a = &middle_;
    b = &bottom_;
  }
  // Both curves are built before the results are tested, so a failure of the first does not skip
  // the second.
  const bool okA = a->BuildFromList(first, kSpacing, kSamples) > 0;
  const bool okB = b->BuildFromList(second, kSpacing, kSamples) > 0;
  return okA && okB;
}

// Sums the area under the point heights over the middle curve's parameter, one running total per
// knot: heights 1 and 3 over 0 to 0.5 add 0.5 * 4 / 2 = 1. Entry i belongs to path point i.
void QonZRectMorpher::BuildLengthTable() {
  lengthTable_.clear();
  weightedLength_ = 0;
  double previousT = 0, total = 0;
  for (int32_t i = 0; i < GetPathCount(); ++i) {
    const double t = middle_.KnotParam(i);
    if (t < 0) break;
    if (i > 0) total += (t - previousT) * (path_[i].height + path_[i - 1].height) / 2;
    lengthTable_.push_back(total);
    previousT = t;
  }
  if (!lengthTable_.empty()) weightedLength_ = lengthTable_.back();
}

// The order matters: the path curve gives the scale, BuildCurves needs the scale for the band
// height, and the table needs the middle curve. A path of length 300 over width 200 gives 1.5.
// built_ is cleared first, so a failure at any step leaves it 0.
void QonZRectMorpher::Rebuild() {
  built_ = 0;
  QonZPolygon2 points;
  for (const auto& e : path_) points.AddPoint(e.value);
  const bool pathOk = PathCurve().BuildFromList(points, kSpacing, kSamples) > 0;
  const double width = rect_.x2 - rect_.x1;
  if (!(width > 0)) {
    scale_ = 0;
  } else if (pathOk) {
    scale_ = PathCurve().GetLength() / width;
    built_ = BuildCurves() ? 1 : 0;
  }
  BuildLengthTable();
}

void QonZRectMorpher::BeginMorph() {
  if (useCount_++ > 0) return;
  Rebuild();
}

// An unmatched call is ignored. The scale, path and rectangle survive; only what Rebuild can make
// again is dropped.
void QonZRectMorpher::EndMorph() {
  if (useCount_ <= 0) return;
  if (--useCount_ > 0) return;
  top_.Clear();
  middle_.Clear();
  bottom_.Clear();
  lengthTable_.clear();
  weightedLength_ = 0;
  built_ = 0;
}

// Takes the point at the same fraction u on all three curves, then runs a spline through those
// three and reads it at v. Points outside the rectangle land on the band's edge, because Fraction
// clamps.
QonZVector2 QonZRectMorpher::MapPoint(const QonZVector2& q) const {
  const double u = Fraction(q.x, rect_.x1, rect_.x2);
  const double v = Fraction(q.y, rect_.y1, rect_.y2);
  QonZVector2 p[3];
  top_.Evaluate(u, &p[0], nullptr, nullptr);
  middle_.Evaluate(u, &p[1], nullptr, nullptr);
  bottom_.Evaluate(u, &p[2], nullptr, nullptr);
  const double xs[3] = {p[0].x, p[1].x, p[2].x}, ys[3] = {p[0].y, p[1].y, p[2].y};
  QonZSpline2 across;
  QonZVector2 out;
  if (across.BuildFromArrays(3, xs, ys, kSpacing, kSamples) > 0 && across.Evaluate(v, &out, nullptr, nullptr))
    return out;
  // Points the spline refuses (two of them equal, a band of no height): the
  // broken line through them.
  const QonZVector2& a = v <= 0.5 ? p[0] : p[1];
  const QonZVector2& b = v <= 0.5 ? p[1] : p[2];
  // Each half of v is stretched to 0 to 1: v = 0.25 gives 0.5, midway between the top and middle
  // points.
  const double f = v <= 0.5 ? v * 2 : (v - 0.5) * 2;
  return QonZVector2(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}

// Samples the segment at the middle curve's knots, so the result bends where the path does; a
// negative KnotParam ends the loop.
bool QonZRectMorpher::MapSegment(QonZSpline2* curve, const QonZVector2& p0, const QonZVector2& p1) const {
  if (!built_ || !curve) return false;
  QonZPolygon2 points;
  for (int32_t i = 0;; ++i) {
    const double t = middle_.KnotParam(i);
    if (t < 0) break;
    points.AddPoint(MapPoint(QonZVector2((1 - t) * p0.x + t * p1.x, (1 - t) * p0.y + t * p1.y)));
  }
  return curve->BuildFromList(points, kSpacing, kSamples) > 0;
}

// In mode 0 the top curve is the path itself, so its handle would cover the path point; the middle
// curve is used unless alternate is set. GetBottomHandle mirrors this for mode 2.
bool QonZRectMorpher::GetTopHandle(int32_t i, QonZVector2* out, bool alternate) const {
  if (i < 0 || i >= GetPathCount()) return false;
  const double t = PathCurveC().KnotParam(i);
  const QonZSpline2& curve = (mode_ == 0 && !alternate) ? middle_ : top_;
  return t >= 0 && curve.Evaluate(t, out, nullptr, nullptr);
}

bool QonZRectMorpher::GetBottomHandle(int32_t i, QonZVector2* out, bool alternate) const {
  if (i < 0 || i >= GetPathCount()) return false;
  const double t = PathCurveC().KnotParam(i);
  const QonZSpline2& curve = (mode_ == 2 && !alternate) ? middle_ : bottom_;
  return t >= 0 && curve.Evaluate(t, out, nullptr, nullptr);
}

// Halfway in curve parameter, which need not be halfway in length.
bool QonZRectMorpher::GetSegmentMidPoint(int32_t i, QonZVector2* out) const {
  if (i < 0 || i >= GetPathCount() - 1) return false;
  const double a = PathCurveC().KnotParam(i), b = PathCurveC().KnotParam(i + 1);
  if (a < 0 || b < 0) return false;
  return PathCurveC().Evaluate((a + b) / 2, out, nullptr, nullptr);
}

bool QonZRectMorpher::Polyline(QonZSpline2& curve, QonZPolygon2* list) {
  if (!list) return false;
  list->RemoveAll();
  QonZVector2 p;
  if (!curve.FirstSample(&p, nullptr, nullptr)) return true;
  list->AddPoint(p);
  // A spline's walk ends at parameter 1; the bound only guards a broken one.
  for (int32_t n = 0; n < (1 << 20) && curve.NextSample(&p, nullptr, nullptr); ++n) list->AddPoint(p);
  return true;
}

bool QonZRectMorpher::GetPathPolyline(QonZPolygon2* list) { return built_ && Polyline(PathCurve(), list); }

bool QonZRectMorpher::GetUpperPolyline(QonZPolygon2* list) {
  return built_ && Polyline(mode_ == 0 ? middle_ : top_, list);
}

bool QonZRectMorpher::GetLowerPolyline(QonZPolygon2* list) {
  return built_ && Polyline(mode_ == 2 ? middle_ : bottom_, list);
}

// Turns a curve parameter into a share of the height-weighted length, taking height as linear
// between knots. With heights 1, 3, 3 at 0, 0.5 and 1 the table is 0, 1, 2.5, and u = 0.25 gives
// 0.375 / 2.5 = 0.15. Without a usable table u comes back unchanged.
double QonZRectMorpher::LengthFraction(double u) const {
  if (!(weightedLength_ > 0)) return u;
  double previous = 0;
  for (size_t i = 1; i < lengthTable_.size(); ++i) {
    const double t = middle_.KnotParam(static_cast<int32_t>(i));
    if (previous <= u && u <= t) {
      const double d = u - previous;
      const double span = t - previous;
      const double f = span > 0 ? d / span : 0.0;
      const double h1 = path_[i].height, h0 = path_[i - 1].height;
      return (((h1 - h0) * f + 2 * h0) * d / 2 + lengthTable_[i - 1]) / weightedLength_;
    }
    previous = t;
  }
  return u;
}

double QonZRectMorpher::DragHandle(int32_t i, bool alternate, const QonZVector2& p, double* out, uint32_t what) {
  if (out) *out = scale_;
  if (i < 0 || i >= GetPathCount()) return GetAngle(i);
  QonZTextRelocaterElement& e = path_[i];
  bool rebuild = false;
  const double d = std::hypot(p.x - e.value.x, p.y - e.value.y);
  if ((what & 2) && d > 0.1) {
    double h = (rect_.y2 - rect_.y1) * scale_;
    // The height factor is the distance from the path point over the handle's neutral distance,
    // which is halved where the handle is only one half height away. Rectangle height 40 at scale
    // 1.5 in mode 1 gives 30, so a distance of 45 sets 1.5.
    if (mode_ == 1 || (mode_ == 2 && alternate) || (mode_ == 0 && !alternate)) h *= 0.5;
    if (h != 0 && std::isfinite(d / h)) {
      e.height = d / h;
      if (out) *out = e.height;
      rebuild = true;
    }
  }
  if ((what & 1) && (p.x != e.value.x || p.y != e.value.y)) {
    double dx = 0, dy = 0;
    PathCurve().Evaluate(std::max(0.0, PathCurve().KnotParam(i)), nullptr, &dx, &dy);
    // Inverts BuildCurves: the quarter turn taken off here matches the offset's right angle, so a
    // handle dragged straight up from a path running right gives angle 0. The direction must be
    // read before Rebuild replaces the curve.
    const double w0 = std::atan2(dx, dy) - 1.5707963267948966;
    const bool fromPoint = mode_ == 2 || (mode_ == 1 && !alternate);
    const double Dx = fromPoint ? e.value.x - p.x : p.x - e.value.x;
    const double Dy = fromPoint ? e.value.y - p.y : p.y - e.value.y;
    e.angle = std::atan2(Dx, Dy) - w0;
    Rebuild();
    return e.angle;
  }
  if (rebuild) Rebuild();
  return e.angle;
}

// Mode and scale are not stored. Three points take 4 + 3 * 32 = 100 bytes before the rectangle,
// and the first write error stops the record.
int16_t QonZRectMorpher::WriteTo(QonZFileFormat* stream) const {
  if (!stream) return -1;
  uint8_t b[kPointBytes];
  QonZFileFormat::PutUInt32(b, static_cast<uint32_t>(path_.size()));
  int16_t st = stream->WriteData(b, 4);
  for (size_t i = 0; st == 0 && i < path_.size(); ++i) {
    PutDouble(b, path_[i].value.x);
    PutDouble(b + 8, path_[i].value.y);
    PutDouble(b + 16, path_[i].angle);
    PutDouble(b + 24, path_[i].height);
    st = stream->WriteData(b, kPointBytes);
  }
  return st != 0 ? st : WriteRectD32(stream, rect_);
}

// The old path is dropped at once, so a failed read leaves the points read so far with the former
// rectangle. Points are added one by one rather than reserved from the count, so an overlong count
// ends in a read error when the data runs out. Curves are not rebuilt here.
int16_t QonZRectMorpher::ReadFrom(QonZFileFormat* stream) {
  if (!stream) return -1;
  path_.clear();
  uint8_t b[kPointBytes];
  int16_t st = stream->ReadData(b, 4);
  if (st != 0) return st;
  const uint32_t count = stream->GetUInt32(b);
  for (uint32_t i = 0; i < count; ++i) {
    if ((st = stream->ReadData(b, kPointBytes)) != 0) return st;
    QonZTextRelocaterElement e;
    e.value = QonZVector2(GetDouble(b), GetDouble(b + 8));
    e.angle = GetDouble(b + 16);
    e.height = GetDouble(b + 24);
    try {
      path_.push_back(e);
    } catch (...) {
      return 1;
    }
  }
  return ReadRectD32(stream, &rect_);
}
