// Integer point.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZVector2.h"

// Integer coordinate pair starting at (0, 0), with componentwise arithmetic that returns new
// points; for example (5, 2) - (3, 7) gives (2, -5). Conversion to a vector is exact, since a
// double holds every int32_t value.
struct QonZPoint {
  int32_t x = 0;
  int32_t y = 0;

  QonZPoint() = default;
  QonZPoint(int32_t ax, int32_t ay) : x(ax), y(ay) {}

  void SetPoint(int32_t ax, int32_t ay) {
    x = ax;
    y = ay;
  }
  QonZPoint operator-(const QonZPoint& o) const { return {x - o.x, y - o.y}; }
  QonZPoint Negate() const { return {-x, -y}; }
  QonZVector2 ToVector2() const { return {double(x), double(y)}; }
  bool operator==(const QonZPoint&) const = default;
};

// Copies x and y; returns the destination.
inline QonZPoint* QonZCopyPoint(QonZPoint* dst, const QonZPoint* src) {
  dst->x = src->x;
  dst->y = src->y;
  return dst;
}
