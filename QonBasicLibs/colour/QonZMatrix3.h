// 3x3 matrix of doubles for every linear colour transform, and the small
// operations on 3-vectors (plain arrays of three doubles).
//
// Elements are stored row by row (element j of row k is m[3k + j]). Applying
// a matrix to a vector v gives v0 * row0 + v1 * row1 + v2 * row2, the sum of
// the rows weighted by the components; the product follows the same rule, so
// in column-vector notation the stored rows are the columns.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZVector2.h"

class QonZStringEx2;

class QonZMatrix3 {
public:
  static const QonZMatrix3 Zero;
  static const QonZMatrix3 Identity;

  constexpr QonZMatrix3() : m{} {}
  constexpr QonZMatrix3(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                        double m7, double m8)
      : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

  void SetIdentity() { *this = Identity; }
  void SetRows(const double* a, const double* b, const double* c);
  double GetDeterminant() const;
  // 0 and the inverse in out; -10101 when the determinant is exactly 0 (out
  // unchanged). out must not be this matrix.
  int16_t Invert(QonZMatrix3& out) const;
  // out = v0 * row0 + v1 * row1 + v2 * row2; v and out may be the same array.
  double* MultiplyVector(double* out, const double* v) const;
  // Row k of out = this applied to row k of b; out may be this or b.
  QonZMatrix3& Multiply(QonZMatrix3& out, const QonZMatrix3& b) const;
  // The point (x, y) as a row vector (x, y, 1) through the matrix:
  // x' = x m0 + y m3 + m6, y' = x m1 + y m4 + m7.
  QonZVector2 Transform(const QonZVector2& point) const;
  QonZVector2& TransformInto(QonZVector2& out, const QonZVector2& point) const;
  // out element i = element 8 - i: RGB order turned into BGR on both sides.
  QonZMatrix3& Reversed(QonZMatrix3& out) const;
  static QonZMatrix3 Scale(const QonZMatrix3& a, double s);
  QonZMatrix3 Add(const QonZMatrix3& other);
  // Multiplies every element by 1 / s.
  QonZMatrix3 Divide(const double& s);
  // Diagonal 1 - 2a, others a, a = (1 - s) / 3; s below 0 counts as 0. Returns 0.
  int16_t SetSaturation(double s);
  // Blend of n matrices by inverse squared distance of their points q from
  // p; a point within 1e-10 (squared) of p takes its matrix as it is.
  // 0, or 0xFFFF for n < 1.
  int16_t SetDistanceWeighted(const double* p, const QonZMatrix3* matrices, const double (*q)[2], int32_t n);

  double m[9];
};

inline constexpr QonZMatrix3 QonZMatrix3::Zero{};
inline constexpr QonZMatrix3 QonZMatrix3::Identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

// out = a + b element by element; returns out.
QonZMatrix3& AddMatrices(QonZMatrix3& out, const QonZMatrix3& a, const QonZMatrix3& b);
// The matrix as text, line r showing element r of each stored row. A null
// format gives three lines of "| %8.3f %8.3f %8.3f |\n".
QonZStringEx2& PrintMatrix3x3(const QonZMatrix3& a, QonZStringEx2& out, const char* format);

// 3-vector operations; the first argument is the vector operated on.
void SetVector3(double* v, double x, double y, double z);
double* SubtractVector3(const double* v, double* out, const double* other);
double* AddVector3(const double* v, double* out, const double* other);
// |v - other| <= 1e-10 * |v| (the tolerance comes from v).
bool IsNearVector3(const double* v, const double* other);
double* ScaleVector3(const double* v, double* out, const double& s);
double* ScaleVector3To(double* out, const double* v, const double& s);
// v = v * s, and out receives a copy.
void ScaleVector3Copy(double* v, double* out, const double& s);
// v = v * (1 / s), and out receives a copy.
void DivideVector3Copy(double* v, double* out, const double& s);
