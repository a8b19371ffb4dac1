// A text maker that owns a morphable glyph path and turns it by an angle.
#include "QonBasicLibs/QonY/text/QonYTextRotater.h"

#include <cmath>

#include "QonBasicLibs/QonY/text/QonYRecordBytes.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"

namespace {

// Turns a glyph path about the origin and derives its output measures in pixels. Layout does the
// main work: it may move the path to the origin, notes the size before the turn, rotates the
// points, shifts the result to start at 0 and fills textRect, rotatedOrigin and rotatedCentre. The
// list and handle queries pass the holder's answer through Rotated, which applies the turn but not
// Layout's last shift. The record methods carry the measures and the angle at fixed offsets.
constexpr double kDegree = 0.017453292519943295;
constexpr double kPixelsPerUnit = 0.05;

int32_t Trunc(double v) { return QonZSaturateToInt(std::trunc(v)); }

int32_t Saturate(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Negating INT32_MIN overflows, so it becomes INT32_MAX, one less than the true value.
int32_t Negate(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

}  // namespace

// At 90 degrees (100, 0) becomes (0, 100), apart from rounding; the origin has radius 0 and stays
// put. The trip through polar form can disturb the last digits even at angle 0, which is why
// RotateIfNeeded and Rotated skip it then.
QonZVector2 QonYTextRotater::RotatePoint(const QonZVector2& p) const {
  const double theta = std::atan2(p.y, p.x);
  const double r = std::sqrt(p.x * p.x + p.y * p.y);
  const double a = angle * kDegree;
  return QonZVector2(r * std::cos(theta + a), r * std::sin(theta + a));
}

QonZVector2 QonYTextRotater::RotateIfNeeded(const QonZVector2& p) const { return angle == 0 ? p : RotatePoint(p); }

QonZPoint QonYTextRotater::RotateMirrored(double x, double y) const {
  const QonZVector2 q = RotatePoint(QonZVector2(x, y));
  return QonZPoint(Trunc(q.x), Trunc(-q.y));
}

// Rewrites the path's own points, so a second call at an angle other than 0 turns them again.
void QonYTextRotater::Layout(bool shiftFirst, int32_t fontHeight, const QonZRect* rect) {
  int32_t l, t, r, b;
  if (rect) {
    l = rect->left;
    t = rect->top;
    r = rect->right;
    b = rect->bottom;
  } else {
    // Right and bottom come first in this argument order.
    GetBounds(&r, &b, &l, &t);
  }
  // The turn is about (0, 0), so this puts the frame's top left on the pivot. The far edges move
  // along to keep the size: 100..500 becomes 0..400.
  if (shiftFirst) {
    Offset(Negate(l), Negate(t));
    r = Saturate(int64_t{r} - l);
    b = Saturate(int64_t{b} - t);
    l = t = 0;
  }
  // Taken before the turn; the 64-bit difference cannot overflow for far apart edges.
  sourceWidth = static_cast<double>(int64_t{r} - l);
  sourceHeight = static_cast<double>(int64_t{b} - t);
  outlineBox[0] = outlineBox[1] = 0;
  outlineBox[2] = sourceWidth * kPixelsPerUnit;
  outlineBox[3] = sourceHeight * kPixelsPerUnit;
  QonZVector2 origin(0, 0);
  QonZVector2 centre(sourceWidth * 0.5, sourceHeight * 0.5);
  if (angle != 0) {
    const int32_t n = GetPoints() ? GetCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
      const plat::Point p = GetPoint(i);
      const QonZVector2 q = RotatePoint(QonZVector2(p.x, p.y));
      SetPoint(i, Trunc(q.x), Trunc(q.y));
    }
    // The search starts from 0, not from the first point, so the box includes the origin: x values
    // 50..300 give 0..300. An empty path gives an empty box, and a rect passed in no longer
    // counts.
    l = t = r = b = 0;
    const plat::Point* p = GetPoints();
    for (int32_t i = 0; i < n; ++i) {
      if (p[i].x >= r) r = p[i].x;
      if (p[i].y >= b) b = p[i].y;
      if (p[i].x <= l) l = p[i].x;
      if (p[i].y <= t) t = p[i].y;
    }
    origin = RotatePoint(origin);
    centre = RotatePoint(centre);
  }
  Offset(Negate(l), Negate(t));
  // Follows the shift just made: with l = -200 the path moves right by 200 and the old origin
  // lands at 200 * 0.05 = 10 pixels.
  rotatedOrigin[0] = (origin.x - l) * kPixelsPerUnit;
  rotatedOrigin[1] = (origin.y - t) * kPixelsPerUnit;
  rotatedCentre[0] = (centre.x - l) * kPixelsPerUnit;
  rotatedCentre[1] = (centre.y - t) * kPixelsPerUnit;
  const int64_t w = int64_t{r} - l, h = int64_t{b} - t;
  textRect = QonZRect(0, 0, Saturate(w / 20), Saturate(h / 20));
  if (fontHeight != kDesignHeight && fontHeight > 0) {
    const double s = static_cast<double>(kDesignHeight) / fontHeight;
    // Computed afresh from w, because textRect has already lost its fraction: w = 1015 at
    // fontHeight 3600 gives 101, while doubling the truncated 50 would give 100.
    textRect.right = Trunc(static_cast<double>(w) * s * kPixelsPerUnit);
    textRect.bottom = Trunc(static_cast<double>(h) * s * kPixelsPerUnit);
    sourceWidth *= s;
    sourceHeight *= s;
    outlineBox[2] *= s;
    outlineBox[3] *= s;
    for (int i = 0; i < 2; ++i) {
      rotatedOrigin[i] *= s;
      rotatedCentre[i] *= s;
    }
  }
}

// textRect and angle are not part of these fields and stay as they are.
bool QonYTextRotater::LoadGeometry(const TextLayoutBlock& record) {
  const uint8_t* b = record.bytes;
  sourceWidth = qon_record::GetI32(b + 4);
  sourceHeight = qon_record::GetI32(b + 8);
  for (int i = 0; i < 4; ++i) outlineBox[i] = qon_record::GetF64(b + 16 + 8 * i);
  for (int i = 0; i < 2; ++i) rotatedCentre[i] = qon_record::GetF64(b + 48 + 8 * i);
  for (int i = 0; i < 2; ++i) rotatedOrigin[i] = qon_record::GetF64(b + 64 + 8 * i);
  return true;
}

bool QonYTextRotater::SaveGeometry(TextLayoutBlock* record) const {
  if (!record) return false;
  uint8_t* b = record->bytes;
  // Only whole units are stored, so a fraction left by the font height scaling is dropped.
  qon_record::PutI32(b + 4, Trunc(sourceWidth));
  qon_record::PutI32(b + 8, Trunc(sourceHeight));
  for (int i = 0; i < 4; ++i) qon_record::PutF64(b + 16 + 8 * i, outlineBox[i]);
  for (int i = 0; i < 2; ++i) qon_record::PutF64(b + 48 + 8 * i, rotatedCentre[i]);
  for (int i = 0; i < 2; ++i) qon_record::PutF64(b + 64 + 8 * i, rotatedOrigin[i]);
  return true;
}

void QonYTextRotater::SaveAngle(TextFontBlock* record) const {
  if (record) qon_record::PutF64(record->bytes + 128, angle);
}

// Hands the holder's result through, touching the point only when the query succeeded.
bool QonYTextRotater::Rotated(bool ok, QonZVector2* out) const {
  if (ok && out && angle != 0) *out = RotatePoint(*out);
  return ok;
}

// Turns the points in place and gives the same list back; a null list stays null.
std::unique_ptr<QonZPolygon2> QonYTextRotater::Rotated(std::unique_ptr<QonZPolygon2> list) const {
  if (list && angle != 0)
    for (int32_t i = 0; i < list->GetCount(); ++i) Polygon2SetPoint(*list, i, RotatePoint(list->GetPoint(i)));
  return list;
}

std::unique_ptr<QonZPolygon2> QonYTextRotater::GetGuide() { return Rotated(QonYPathDataHolder::GetGuide()); }

bool QonYTextRotater::GetControlPoint(int32_t i, QonZVector2* out) {
  return Rotated(QonYPathDataHolder::GetControlPoint(i, out), out);
}

bool QonYTextRotater::GetUpperHandle(int32_t i, QonZVector2* out) {
  return Rotated(QonYPathDataHolder::GetUpperHandle(i, out), out);
}

bool QonYTextRotater::GetLowerHandle(int32_t i, QonZVector2* out) {
  return Rotated(QonYPathDataHolder::GetLowerHandle(i, out), out);
}

bool QonYTextRotater::GetInsertHandle(int32_t i, QonZVector2* out) {
  return Rotated(QonYPathDataHolder::GetInsertHandle(i, out), out);
}

std::unique_ptr<QonZPolygon2> QonYTextRotater::GetEdgeA() { return Rotated(QonYPathDataHolder::GetEdgeA()); }

std::unique_ptr<QonZPolygon2> QonYTextRotater::GetEdgeB() { return Rotated(QonYPathDataHolder::GetEdgeB()); }
