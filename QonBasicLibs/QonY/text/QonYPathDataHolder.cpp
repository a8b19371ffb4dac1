// A glyph path with a rectangle morpher that bends it into a curved band, plus
// the guide and handle lists an editor draws over the text.
#include "QonBasicLibs/QonY/text/QonYPathDataHolder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYMorphShapeSource.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/drawing/QonZSpline2.h"
#include "ui/DevicePath.h"

namespace {

// Bends a glyph path through the control points of the inherited morpher and keeps the editor's
// lists in step with it. LoadFromDC fills the path and sets the source rectangle; ApplyMorph
// replaces the points by their mapped ones, so a second call starts from the bent path. Normalise
// then moves the result and records the shift. Editor coordinates have that shift subtracted on
// the way into the morpher and added on the way out.
int32_t Trunc(double v) { return QonZSaturateToInt(std::trunc(v)); }

// INT32_MIN has no positive counterpart in 32 bits, so it becomes INT32_MAX.
int32_t Negate(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

// The two lists must be different objects: the target is emptied first, which would leave nothing
// to copy.
void CopyList(QonZPolygon2& to, QonZPolygon2& from) {
  to.RemoveAll();
  for (int32_t i = 0; i < from.GetCount(); ++i) to.AddPoint(from.GetPoint(i));
}

// A morpher use for the lifetime of the object.
class MorphUse {
public:
  explicit MorphUse(QonZRectMorpher* m) : m_(m) { m_->BeginMorph(); }
  // Ending the use in the destructor covers the early returns of the methods as well as
  // exceptions.
  ~MorphUse() { m_->EndMorph(); }
  MorphUse(const MorphUse&) = delete;
  MorphUse& operator=(const MorphUse&) = delete;

private:
  QonZRectMorpher* m_;
};

// Clears the close flag, so that a type of kPtLineTo with kPtCloseFigure still compares equal to
// kPtLineTo.
constexpr uint8_t kTypeMask = static_cast<uint8_t>(~plat::kPtCloseFigure);

}  // namespace

QonYPathDataHolder::QonYPathDataHolder(const QonYPathDataHolder& other)
    : QonYPathData(other),
      QonZRectMorpher(other),
      morphSpacing(other.morphSpacing),
      boundsIncludeOrigin(other.boundsIncludeOrigin),
      originShiftX_(other.originShiftX_),
      originShiftY_(other.originShiftY_) {
  QonYPathDataHolder& o = const_cast<QonYPathDataHolder&>(other);  // the lists' reads move a cursor only
  CopyList(guide_, o.guide_);
  CopyList(upperHandles_, o.upperHandles_);
  CopyList(lowerHandles_, o.lowerHandles_);
  CopyList(insertHandles_, o.insertHandles_);
  // The member is still null here, so this adds the copy's own reference and releases nothing.
  SetShapeSource(other.shapeSource_);
}

QonYPathDataHolder::~QonYPathDataHolder() {
  SetShapeSource(nullptr);
  guide_.RemoveAll();
  upperHandles_.RemoveAll();
  lowerHandles_.RemoveAll();
  insertHandles_.RemoveAll();
}

void QonYPathDataHolder::SetShapeSource(QonYMorphShapeSource* source) {
  if (source == shapeSource_) return;
  // The new reference is taken before the old one is dropped, because Release may delete the old
  // source and anything only it kept alive. A new source starts with no references: it goes to 1
  // here and is deleted when its last holder lets go.
  if (source) source->AddRef();
  if (shapeSource_) shapeSource_->Release();
  shapeSource_ = source;
}

std::unique_ptr<QonZPolygon2> QonYPathDataHolder::CopyOf(QonZPolygon2& list) {
  auto copy = std::make_unique<QonZPolygon2>();
  CopyList(*copy, list);
  return copy;
}

std::unique_ptr<QonZPolygon2> QonYPathDataHolder::GetGuide() { return CopyOf(guide_); }

bool QonYPathDataHolder::GetControlPoint(int32_t i, QonZVector2* out) {
  QonZVector2 p;
  if (!GetPathPoint(i, &p)) return false;
  if (out) *out = QonZVector2(p.x + originShiftX_, p.y + originShiftY_);
  return true;
}

static bool Element(QonZPolygon2& list, int32_t i, QonZVector2* out) {
  if (i < 0 || i >= list.GetCount()) return false;
  if (out) *out = list.GetPoint(i);
  return true;
}

bool QonYPathDataHolder::GetUpperHandle(int32_t i, QonZVector2* out) { return Element(upperHandles_, i, out); }
bool QonYPathDataHolder::GetLowerHandle(int32_t i, QonZVector2* out) { return Element(lowerHandles_, i, out); }
bool QonYPathDataHolder::GetInsertHandle(int32_t i, QonZVector2* out) { return Element(insertHandles_, i, out); }

bool QonYPathDataHolder::InsertControlPoint(int32_t i) {
  MorphUse use(this);
  QonZVector2 p;
  if (!GetSegmentMidPoint(i, &p)) return false;
  // Both means are taken before the insertion, since afterwards index i + 1 names the new point.
  // Heights of 1.0 and 2.0 give the new point 1.5.
  const double height = (GetHeight(i) + GetHeight(i + 1)) / 2;
  const double angle = (GetAngle(i) + GetAngle(i + 1)) / 2;
  if (InsertPathPoint(p, i + 1) != 0) return false;
  SetHeight(i + 1, height);
  SetAngle(i + 1, angle);
  return true;
}

bool QonYPathDataHolder::DeleteControlPoint(int32_t i) {
  MorphUse use(this);
  const int32_t n = GetPathCount();
  if (i < 0 || i >= n) return false;
  if (i == 0 || i == n - 1) {
    SetHeight(i, 1.0);
    SetAngle(i, 0.0);
    return true;
  }
  QonZTextRelocaterList list;
  GetPath(&list);
  list.erase(list.begin() + i);
  SetPath(list);
  return true;
}

bool QonYPathDataHolder::MoveControlPoint(int32_t i, double x, double y) {
  if (i >= 0 && i < GetPathCount()) {
    QonZTextRelocaterList list;
    GetPath(&list);
    list[static_cast<size_t>(i)].value = QonZVector2(x - originShiftX_, y - originShiftY_);
    SetPath(list);
  }
  // The use begins after SetPath, so that its curves do not predate the moved point. An index
  // outside the points changes none of them, but the lists are still rebuilt.
  MorphUse use(this);
  RebuildGuides(originShiftX_, originShiftY_);
  return false;
}

bool QonYPathDataHolder::DragHandle(int32_t i, uint8_t side, double x, double y, uint32_t flags) {
  bool spread = false;
  {
    MorphUse use(this);
    QonZRectMorpher::DragHandle(i, side != 0, QonZVector2(x - originShiftX_, y - originShiftY_), nullptr, flags & 3);
    // Flags 0x8002 copy the height of point i to all points, 0x8001 the angle and 0x8003 both;
    // 0x8000 alone copies nothing. In the copying cases the rebuild waits until this use has
    // ended.
    if ((flags & 0x8000) && i >= 0 && i < GetPathCount()) {
      if (flags & 2) SetAllHeights(GetHeight(i));
      if (flags & 1) SetAllAngles(GetAngle(i));
      spread = (flags & 3) != 0;
    }
    if (!spread) RebuildGuides(originShiftX_, originShiftY_);
  }
  if (spread) {
    // The curves of the first use predate the copied values.
    MorphUse use(this);
    RebuildGuides(originShiftX_, originShiftY_);
  }
  return true;
}

std::unique_ptr<QonZPolygon2> QonYPathDataHolder::GetEdgeA() {
  auto list = std::make_unique<QonZPolygon2>();
  MorphUse use(this);
  if (GetUpperPolyline(list.get())) OffsetPoints(*list, originShiftX_, originShiftY_);
  return list;
}

std::unique_ptr<QonZPolygon2> QonYPathDataHolder::GetEdgeB() {
  auto list = std::make_unique<QonZPolygon2>();
  MorphUse use(this);
  if (GetLowerPolyline(list.get())) OffsetPoints(*list, originShiftX_, originShiftY_);
  return list;
}

int32_t QonYPathDataHolder::GetBounds(int32_t* maxX, int32_t* maxY, int32_t* minX, int32_t* minY) const {
  // The maxima start at 0 and the minima at 32000 or 0, so these are not always the true extent: x
  // values of -50 and -10 give a largest x of 0 and a smallest of -50. Without points the starting
  // values are returned.
  int32_t ax = 0, ay = 0;
  int32_t ix = boundsIncludeOrigin ? 0 : 32000, iy = ix;
  const plat::Point* p = GetPoints();
  const int32_t n = p ? GetCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i].x >= ax) ax = p[i].x;
    if (p[i].y >= ay) ay = p[i].y;
    if (p[i].x <= ix) ix = p[i].x;
    if (p[i].y <= iy) iy = p[i].y;
  }
  if (maxX) *maxX = ax;
  if (maxY) *maxY = ay;
  if (minX) *minX = ix;
  if (minY) *minY = iy;
  return n;
}

void QonYPathDataHolder::Normalise() {
  int32_t ax, ay, ix, iy;
  GetBounds(&ax, &ay, &ix, &iy);
  // A smallest x of -30 and y of 12 move the path by (30, -12), and that pair replaces the
  // previous origin shift. With boundsIncludeOrigin the smallest y counts as 0 here, and the path
  // moves by (30, 0).
  const int32_t dx = Negate(ix), dy = Negate(iy);
  Offset(dx, dy);
  RebuildGuides(dx, dy);
  originShiftX_ = dx;
  originShiftY_ = dy;
}

bool QonYPathDataHolder::LoadFromDC(const plat::DeviceContext& dc) {
  if (!QonYPathData::LoadFromDC(dc)) return false;
  Normalise();
  const plat::Point* p = GetPoints();
  const int32_t n = GetCount();
  if (!p || n < 1) return true;
  // Seeding from the first point makes the rectangle enclose exactly the points. It is measured
  // after Normalise because GetMorphSourcePoint compares it with the shifted coordinates.
  QonZRectD r(p[0].x, p[0].y, p[0].x, p[0].y);
  for (int32_t i = 1; i < n; ++i) {
    r.x1 = std::min<double>(r.x1, p[i].x);
    r.y1 = std::min<double>(r.y1, p[i].y);
    r.x2 = std::max<double>(r.x2, p[i].x);
    r.y2 = std::max<double>(r.y2, p[i].y);
  }
  SetRect(r);
  return true;
}

QonZVector2 QonYPathDataHolder::GetMorphSourcePoint(int32_t i) const {
  if (!GetPoints() || i < 0 || i >= GetCount()) return QonZVector2();
  const plat::Point q = GetPoint(i);
  QonZVector2 p(q.x, q.y);
  if (morphSpacing) {
    const QonZRectD& r = GetRect();
    const double w = r.x2 - r.x1;
    // A rectangle without width has nothing to re-space along.
    if (w != 0 && std::isfinite(w)) {
      // The x position is turned into a fraction of the width, weighted, and scaled back. In a
      // rectangle from 0 to 200, x 50 is the fraction 0.25; if LengthFraction answers 0.375, x
      // becomes 75. The y value is left alone.
      const double f = LengthFraction((p.x - r.x1) / w);
      p.x = std::trunc(w * f + r.x1);
    }
  }
  return p;
}

void QonYPathDataHolder::RebuildGuides(int32_t dx, int32_t dy) {
  if (AreCurvesBuilt()) GetPathPolyline(&guide_);
  OffsetPoints(guide_, dx, dy);
  const QonZVector2 d(dx, dy);
  QonZVector2 p;
  upperHandles_.RemoveAll();
  // Each of these loops runs until the morpher refuses an index, so no separate count is needed.
  for (int32_t i = 0; GetTopHandle(i, &p, false); ++i) upperHandles_.AddPoint(p + d);
  lowerHandles_.RemoveAll();
  for (int32_t i = 0; GetBottomHandle(i, &p, false); ++i) lowerHandles_.AddPoint(p + d);
  insertHandles_.RemoveAll();
  for (int32_t i = 0; GetSegmentMidPoint(i, &p); ++i) insertHandles_.AddPoint(p + d);
}

bool QonYPathDataHolder::ApplyMorph() {
  if (!IsMorphed()) {
    while (GetPathCount() < 2) AppendPathPoint(QonZVector2(0, 0), 0.0, 1.0);
    int32_t ax, ay, ix, iy;
    GetBounds(&ax, &ay, &ix, &iy);
    // The difference is taken in 64 bits so that it cannot overflow. A path with its minima at 0,
    // 300 wide and 100 high, gets its control points at (0, 50) and (300, 50).
    const int32_t midY = static_cast<int32_t>((int64_t{ay} - iy) / 2);
    QonZTextRelocaterList list;
    GetPath(&list);
    list[0].value = QonZVector2(ix, midY);
    list[1].value = QonZVector2(static_cast<double>(int64_t{ax} - ix), midY);
    SetPath(list);
  }
  if (shapeSource_ && GetPathCount() >= 2) {
    QonZTextRelocaterList list;
    GetPath(&list);
    QonZRectD rect = GetRect();
    // The source works on local copies: when it answers false, whatever it wrote to them is
    // dropped, and changes to the rectangle are never taken over.
    if (shapeSource_->Reshape(&list, &rect)) SetPath(list);
  }
  MorphUse use(this);
  // Asked a second time, since the default points or the shape source may have changed the answer.
  if (!IsMorphed()) {
    Normalise();
    return false;
  }
  std::vector<plat::Point> points;
  std::vector<uint8_t> types;
  try {
    const int32_t n = GetCount();
    const uint8_t* t = GetTypes();
    for (int32_t i = 0; t && i < n; ++i) {
      const uint8_t kind = t[i] & kTypeMask;
      if (kind == plat::kPtLineTo) {
        QonZSpline2 curve;
        // A straight line has to become a curve, so it is mapped as a whole from the previous
        // point to this one and replaced by short lines between samples.
        if (!MapSegment(&curve, GetMorphSourcePoint(i - 1), GetMorphSourcePoint(i))) continue;
        QonZVector2 p;
        // The first sample only starts the walk and is not stored, because the line's start is the
        // end of what came before.
        if (!curve.FirstSample(&p, nullptr, nullptr)) continue;
        // A spline's walk ends at parameter 1; the bound only guards a broken one.
        for (int32_t k = 0; k < (1 << 20) && curve.NextSample(&p, nullptr, nullptr); ++k) {
          points.push_back(plat::Point{Trunc(p.x), Trunc(p.y)});
          types.push_back(plat::kPtLineTo);
        }
        // Only the last sample closes the figure; the flag on an earlier one would end it too
        // soon. If the walk stored nothing, the entry before gets the flag.
        if ((t[i] & plat::kPtCloseFigure) && !types.empty()) types.back() |= plat::kPtCloseFigure;
      } else if (kind == plat::kPtMoveTo || kind == plat::kPtBezierTo) {
        // Move and Bezier points are mapped one for one, so runs of three Bezier points stay whole
        // and keep their type bytes.
        const QonZVector2 p = MapPoint(GetMorphSourcePoint(i));
        points.push_back(plat::Point{Trunc(p.x), Trunc(p.y)});
        types.push_back(t[i]);
      }
    }
  } catch (const std::bad_alloc&) {
    // The bent points have gone only into local vectors so far, so the old path is still intact.
    return false;
  }
  if (points.size() > static_cast<size_t>(INT32_MAX)) return false;
  QonYPathData bent;
  if (!points.empty()) {
    if (!bent.Allocate(static_cast<int32_t>(points.size()))) return false;
    std::copy(points.begin(), points.end(), bent.GetPoints());
    std::copy(types.begin(), types.end(), bent.GetTypes());
  }
  // From here on the old path is gone; when no point came out, the path becomes empty.
  TakeFrom(bent);
  // The use is still held, so the guide can be refilled from the curves that bent the path.
  Normalise();
  return true;
}
