// Integer rectangle operations.
#include "QonBasicLibs/core/QonZRect.h"

#include <algorithm>

// Moves, overlaps, joins and cuts up half-open integer rectangles. The operations that change the
// object also return a copy of it, which lets the const variants in the class work on a temporary.
// SubtractRect relies on Intersects to rule out empty or merely touching operands before it cuts.
QonZPoint QonZRect::GetCenter() const {
  int64_t cx = (int64_t(right) - left) / 2 + left;
  int64_t cy = (int64_t(bottom) - top) / 2 + top;
  return {int32_t(cx), int32_t(cy)};
}

QonZRect QonZRect::Offset(const QonZPoint& p) {
  left += p.x;
  right += p.x;
  top += p.y;
  bottom += p.y;
  return *this;
}

QonZRect QonZRect::OffsetNeg(const QonZPoint& p) {
  left -= p.x;
  right -= p.x;
  top -= p.y;
  bottom -= p.y;
  return *this;
}

QonZRect QonZRect::Intersect(const QonZRect& o) {
  Set(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
  if (IsEmpty()) *this = QonZRect();
  return *this;
}

bool QonZRect::Intersects(const QonZRect& a, const QonZRect& b) {
  return !a.IsEmpty() && !b.IsEmpty() && a.right > b.left && b.right > a.left && a.bottom > b.top &&
         b.bottom > a.top;
}

QonZRect QonZRect::UnionRect(const QonZRect& o) {
  Set(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
  if (IsEmpty()) *this = QonZRect();
  return *this;
}

int QonZRect::SubtractRect(QonZRect out[4], const QonZRect& a, const QonZRect& r) {
  if (!Intersects(a, r)) {
    out[0] = a;
    return 1;
  }
  int n = 0;
  int32_t midTop = std::max(a.top, r.top);
  int32_t midBottom = std::min(a.bottom, r.bottom);
  // The top and bottom bands take a's full width and the side parts only the rows between, so the
  // pieces never overlap: (0, 0, 10, 10) minus (2, 3, 5, 6) gives (0, 0, 10, 3), (0, 3, 2, 6), (5,
  // 3, 10, 6) and (0, 6, 10, 10).
  if (a.top < r.top) out[n++] = QonZRect(a.left, a.top, a.right, r.top);
  if (a.left < r.left) out[n++] = QonZRect(a.left, midTop, r.left, midBottom);
  if (a.right > r.right && a.left < r.right) out[n++] = QonZRect(r.right, midTop, a.right, midBottom);
  if (a.bottom > r.bottom && a.top < r.bottom) out[n++] = QonZRect(a.left, r.bottom, a.right, a.bottom);
  return n;
}
