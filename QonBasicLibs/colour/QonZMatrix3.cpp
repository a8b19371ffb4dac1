// 3x3 matrix operations and 3-vector helpers.
#include "QonBasicLibs/colour/QonZMatrix3.h"

#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZStringEx2.h"

// Does the 3x3 matrix arithmetic for linear colour transforms, and the 3-vector operations beside
// it. MultiplyVector sets the convention, a sum of the stored rows weighted by the vector's
// components; Multiply applies it row by row, and PrintMatrix3x3 prints the stored rows as columns
// to match. Multiply, Reversed and AddMatrices build their result in a local matrix and copy it
// out last, so an operand may also be the output, whereas Invert writes its output as it goes.
void QonZMatrix3::SetRows(const double* a, const double* b, const double* c) {
  for (int j = 0; j < 3; ++j) {
    m[j] = a[j];
    m[3 + j] = b[j];
    m[6 + j] = c[j];
  }
}

double QonZMatrix3::GetDeterminant() const {
  return m[6] * m[1] * m[5] + m[2] * m[3] * m[7] + m[8] * m[0] * m[4] - m[6] * m[2] * m[4] -
         m[8] * m[1] * m[3] - m[0] * m[7] * m[5];
}

// For the diagonal 2, 4, 5 the determinant is 40; element (0, 0) puts (1, 0, 0) into row 0, which
// gives 20, and 20 / 40 = 0.5.
int16_t QonZMatrix3::Invert(QonZMatrix3& out) const {
  const double d = GetDeterminant();
  if (d == 0.0) return -10101;
  const double r = 1.0 / d;
  // Element (i, j) of the inverse: this matrix with row j replaced by unit
  // vector i (a cofactor), divided by the determinant.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Every element starts again from this matrix, so it must stay unchanged until the last one
      // is written.
      QonZMatrix3 t = *this;
      for (int k = 0; k < 3; ++k) t.m[3 * j + k] = Identity.m[3 * i + k];
      out.m[3 * i + j] = t.GetDeterminant() * r;
    }
  }
  return 0;
}

double* QonZMatrix3::MultiplyVector(double* out, const double* v) const {
  const double v0 = v[0], v1 = v[1], v2 = v[2];
  for (int j = 0; j < 3; ++j) out[j] = v0 * m[j] + v1 * m[3 + j] + v2 * m[6 + j];
  return out;
}

// The product applies b first and this matrix second when it is used on a vector.
QonZMatrix3& QonZMatrix3::Multiply(QonZMatrix3& out, const QonZMatrix3& b) const {
  QonZMatrix3 t;
  for (int k = 0; k < 3; ++k) MultiplyVector(&t.m[3 * k], &b.m[3 * k]);
  out = t;
  return out;
}

QonZVector2 QonZMatrix3::Transform(const QonZVector2& point) const {
  QonZVector2 out;
  return TransformInto(out, point);
}

QonZVector2& QonZMatrix3::TransformInto(QonZVector2& out, const QonZVector2& point) const {
  const double x = point.x, y = point.y;
  // Elements 2, 5 and 8 take no part: the mapping is affine, with (m6, m7) as the translation and
  // no division by a third coordinate.
  out.x = x * m[0] + y * m[3] + m[6];
  out.y = x * m[1] + y * m[4] + m[7];
  return out;
}

QonZMatrix3& QonZMatrix3::Reversed(QonZMatrix3& out) const {
  QonZMatrix3 t;
  for (int i = 0; i < 9; ++i) t.m[i] = m[8 - i];
  out = t;
  return out;
}

QonZMatrix3 QonZMatrix3::Scale(const QonZMatrix3& a, double s) {
  QonZMatrix3 t;
  for (int i = 0; i < 9; ++i) t.m[i] = a.m[i] * s;
  return t;
}

// Changes this matrix in place; the returned value is only a copy, which accumulating callers can
// ignore.
QonZMatrix3 QonZMatrix3::Add(const QonZMatrix3& other) {
  for (int i = 0; i < 9; ++i) m[i] += other.m[i];
  return *this;
}

QonZMatrix3 QonZMatrix3::Divide(const double& s) {
  // Taken before the loop, so s may refer to an element of this matrix. s must not be 0.
  const double r = 1.0 / s;
  for (double& e : m) e *= r;
  return *this;
}

int16_t QonZMatrix3::SetSaturation(double s) {
  if (s < 0) s = 0;
  // Each row sums to 1, so equal channels stay equal. s = 1 gives the identity, s = 0 gives 1/3
  // everywhere (the mean of the channels), and s = 2 gives 5/3 on the diagonal and -1/3 elsewhere.
  const double a = (1.0 - s) * 0.3333333333333333;
  for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0 - 2.0 * a : a;
  return 0;
}

int16_t QonZMatrix3::SetDistanceWeighted(const double* p, const QonZMatrix3* matrices, const double (*q)[2],
                                         int32_t n) {
  if (n == 1) {
    *this = matrices[0];
    return 0;
  }
  if (n < 1) return static_cast<int16_t>(0xFFFF);
  std::unique_ptr<double[]> w(new (std::nothrow) double[n]);
  if (!w) return static_cast<int16_t>(0xFFFF);
  double sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double dx = q[i][0] - p[0], dy = q[i][1] - p[1];
    const double d2 = dx * dx + dy * dy;
    // Also keeps the weight below from dividing by 0.
    if (d2 <= 1e-10) {
      *this = matrices[i];
      return 0;
    }
    w[i] = 1.0 / d2;
    sum += w[i];
  }
  QonZMatrix3 acc = Zero;
  // Squared distances 1 and 4 give weights 1 and 0.25 with sum 1.25, so the matrices count 0.8 and
  // 0.2.
  for (int32_t i = 0; i < n; ++i) acc.Add(Scale(matrices[i], w[i]));
  *this = Scale(acc, 1.0 / sum);
  return 0;
}

QonZMatrix3& AddMatrices(QonZMatrix3& out, const QonZMatrix3& a, const QonZMatrix3& b) {
  QonZMatrix3 t;
  for (int k = 0; k < 3; ++k) AddVector3(&a.m[3 * k], &t.m[3 * k], &b.m[3 * k]);
  out = t;
  return out;
}

QonZStringEx2& PrintMatrix3x3(const QonZMatrix3& a, QonZStringEx2& out, const char* format) {
  if (!format) format = "| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n";
  const double* m = a.m;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // A caller's format must take nine doubles in this order, column by column of the storage.
  out.Format(format, m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]);
#pragma GCC diagnostic pop
  return out;
}

void SetVector3(double* v, double x, double y, double z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

double* SubtractVector3(const double* v, double* out, const double* other) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] - other[i];
  return out;
}

double* AddVector3(const double* v, double* out, const double* other) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] + other[i];
  return out;
}

bool IsNearVector3(const double* v, const double* other) {
  double d[3];
  SubtractVector3(v, d, other);
  // hypot keeps tiny lengths from underflowing to 0.
  const double tol = std::hypot(v[0], v[1], v[2]) * 1e-10;
  // A zero v has tolerance 0, so only an exactly equal vector passes; the comparison must
  // therefore include equality.
  return std::hypot(d[0], d[1], d[2]) <= tol;
}

double* ScaleVector3(const double* v, double* out, const double& s) { return ScaleVector3To(out, v, s); }

double* ScaleVector3To(double* out, const double* v, const double& s) {
  // Copied first because s may refer to an element of out.
  const double k = s;
  for (int i = 0; i < 3; ++i) out[i] = v[i] * k;
  return out;
}

void ScaleVector3Copy(double* v, double* out, const double& s) {
  ScaleVector3To(v, v, s);
  for (int i = 0; i < 3; ++i) out[i] = v[i];
}

void DivideVector3Copy(double* v, double* out, const double& s) {
  const double r = 1.0 / s;
  ScaleVector3Copy(v, out, r);
}
