// Integer rectangle; right and bottom are exclusive.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"

struct QonZRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  QonZRect() = default;
  QonZRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  void Set(int32_t l, int32_t t, int32_t r, int32_t b) { *this = QonZRect(l, t, r, b); }
  // left = x, top = y, right = x + width, bottom = y + height.
  QonZRect& SetOriginSize(int32_t x, int32_t y, int32_t width, int32_t height) {
    Set(x, y, int32_t(uint32_t(x) + uint32_t(width)), int32_t(uint32_t(y) + uint32_t(height)));
    return *this;
  }
  void Copy(const QonZRect& o) { *this = o; }
  bool operator==(const QonZRect&) const = default;
  bool IsEqual(const QonZRect& o) const { return *this == o; }

  // Empty unless right > left and bottom > top (no overflow on wide rectangles).
  bool IsEmpty() const { return right <= left || bottom <= top; }

  // Differences wrap instead of overflowing on the widest rectangles.
  int32_t Width() const { return int32_t(uint32_t(right) - uint32_t(left)); }
  int32_t Height() const { return int32_t(uint32_t(bottom) - uint32_t(top)); }
  QonZPoint GetSize() const { return {Width(), Height()}; }
  QonZPoint GetTopLeft() const { return {left, top}; }
  QonZPoint BottomRight() const { return {right, bottom}; }
  // Half the size (truncated toward zero) added to the top-left corner.
  QonZPoint GetCenter() const;

  // Moves by p (or by -p) and returns a copy; GetOffsetRect leaves this alone.
  QonZRect Offset(const QonZPoint& p);
  QonZRect OffsetNeg(const QonZPoint& p);
  QonZRect GetOffsetRect(const QonZPoint& p) const { return QonZRect(*this).Offset(p); }

  // Overlap of the two, or (0, 0, 0, 0) when they do not overlap.
  QonZRect Intersect(const QonZRect& o);
  QonZRect operator&(const QonZRect& o) const { return QonZRect(*this).Intersect(o); }
  // True when both are non-empty and overlap.
  static bool Intersects(const QonZRect& a, const QonZRect& b);

  // Bounding box of the two, empty operands included; (0, 0, 0, 0) when empty.
  QonZRect UnionRect(const QonZRect& o);
  QonZRect GetUnionRect(const QonZRect& o) const { return QonZRect(*this).UnionRect(o); }

  // The parts of a outside r: top band, left part, right part, bottom band
  // (0 to 4 pieces). When a and r do not overlap, a copy of a and 1.
  static int SubtractRect(QonZRect out[4], const QonZRect& a, const QonZRect& r);

  // Grows by dx on the left and right and by dy on the top and bottom
  // (negative values shrink).
  void Inflate(int32_t dx, int32_t dy) { Inflate(dx, dy, dx, dy); }
  // Grows each side by its own amount: left -= l, top -= t, right += r,
  // bottom += b.
  void Inflate(int32_t l, int32_t t, int32_t r, int32_t b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
};
