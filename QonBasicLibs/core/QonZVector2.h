// Two-dimensional vector of doubles.
#pragma once

#include <cmath>

struct QonZVector2 {
  double x = 0;
  double y = 0;

  QonZVector2() = default;
  QonZVector2(double ax, double ay) : x(ax), y(ay) {}

  QonZVector2 operator+(const QonZVector2& o) const { return {x + o.x, y + o.y}; }
  QonZVector2 operator-(const QonZVector2& o) const { return {x - o.x, y - o.y}; }
  QonZVector2 operator-() const { return {-x, -y}; }
  QonZVector2 operator*(double f) const { return {x * f, y * f}; }
  // Division multiplies by the reciprocal.
  QonZVector2 operator/(double f) const {
    double r = 1.0 / f;
    return {x * r, y * r};
  }
  QonZVector2 DivideInPlace(double f) {
    *this = *this / f;
    return *this;
  }
  // out = a - b; returns out.
  static QonZVector2& Difference(QonZVector2& out, const QonZVector2& a, const QonZVector2& b) {
    out = a - b;
    return out;
  }

  double GetLength() const { return std::sqrt(x * x + y * y); }
  double LengthSquared() const { return x * x + y * y; }
  // Rotation by an angle in radians.
  QonZVector2 Rotate(double a) const {
    double c = std::cos(a), s = std::sin(a);
    return {x * c - y * s, x * s + y * c};
  }
  // Replaces the vector by its rotation.
  QonZVector2& RotateSelf(double a) {
    *this = Rotate(a);
    return *this;
  }
  // Multiplies both coordinates in place; the result is also copied to out.
  QonZVector2& Scale(double f, QonZVector2* out = nullptr) {
    x *= f;
    y *= f;
    if (out) *out = *this;
    return *this;
  }
  // True when the distance to other is at most this length times 1e-10.
  bool IsNearVector2(const QonZVector2& o) const { return (*this - o).GetLength() <= GetLength() * 1e-10; }
};
