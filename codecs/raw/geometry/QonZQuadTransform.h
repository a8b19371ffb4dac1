// Four-point (projective) correction between the source side and the
// output side of the distortion converter.
//
// A point (x, y) goes through a 3 x 3 matrix m as the row (x, y, 1) times m:
// X = m00 x + m10 y + m20, Y = m01 x + m11 y + m21, W = m02 x + m12 y + m22,
// matrices stored row by row. A maps the source side to the output side, B
// the output side to the source side. Coordinates on the source side are
// divided by the scale s before B and multiplied by it after A.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZVector2.h"

// Three points of a quad on one line, or a fourth point that makes a
// coefficient of the solve zero.
constexpr int32_t QON_PERSPECTIVE_ERR_SINGULAR = 55435;

class QonZPerspectiveTransform {
public:
  QonZPerspectiveTransform();

  // A takes quad 1 (source side) onto quad 2 (output side), B takes quad 2
  // back onto quad 1. Enabled unless A is exactly the identity. A failed
  // solve answers QON_PERSPECTIVE_ERR_SINGULAR and leaves it disabled.
  int32_t SetFromQuads(const QonZVector2 quad1[4], const QonZVector2 quad2[4]);
  // Stores s and 1 / s and recomputes the integer form.
  void SetScale(double s);
  // Output side to source side (through B); unchanged while disabled.
  QonZVector2 MapForward(const QonZVector2& p) const;
  // Source side to output side (through A); unchanged while disabled.
  QonZVector2 MapInverse(const QonZVector2& p) const;
  // Recomputes the integer form of B (with rows 0 and 1 divided by s),
  // scaled so that 16.16 coordinates up to 32768 in magnitude keep every
  // product and sum within 64 bits and W within 32. Answers 0.
  int16_t Prepare();
  // MapForward in integers: 16.16 in, 16.16 out. While disabled, or where
  // W is not positive-or-negative enough to divide by, the point unchanged.
  void MapForwardFixed(int32_t x, int32_t y, int32_t* outX, int32_t* outY) const;

  bool IsEnabled() const { return enabled_; }
  const double* GetMatrixA() const { return a_; }
  const double* GetMatrixB() const { return b_; }
  double GetScale() const { return s_; }
  const int32_t* GetFixedCoefficients() const { return fixed_; }
  const int64_t* GetFixedConstants() const { return fixedRow2_; }

private:
  double a_[9];
  double b_[9];
  double s_ = 1.0;
  double inverseS_ = 1.0;
  bool enabled_ = false;
  // m00, m01, m02, m10, m11, m12 of the prepared matrix in 16.16.
  int32_t fixed_[6] = {65536, 0, 0, 0, 65536, 0};
  // r20 and r21 in the upper 32 bits, r22 times 2^16.
  int64_t fixedRow2_[3] = {0, 0, 65536};
};

// The matrix taking p0..p3 onto q0..q3 (row-vector convention), or
// QON_PERSPECTIVE_ERR_SINGULAR.
int32_t QuadToQuadMatrix(const QonZVector2 p[4], const QonZVector2 q[4], double out[9]);
