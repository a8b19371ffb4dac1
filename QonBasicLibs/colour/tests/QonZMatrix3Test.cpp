// 3x3 matrices and 3-vectors.
#include <gtest/gtest.h>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {
// A tol of 0 makes EXPECT_NEAR demand exact equality, so callers pass a tolerance only where
// rounding is expected.
void ExpectMatrix(const QonZMatrix3& a, const QonZMatrix3& b, double tol = 0) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}
// Singular, since the outer rows sum to twice the middle one (1 + 7 = 2 * 4), and asymmetric, so a
// swapped row and column order shows up.
const QonZMatrix3 k123{1, 2, 3, 4, 5, 6, 7, 8, 9};
}  // namespace

TEST(Matrix3, InvertUndoesApplyAndRefusesExactlySingular) {
  QonZMatrix3 inv = k123;
  EXPECT_EQ(QonZMatrix3::Identity.Invert(inv), 0);
  ExpectMatrix(inv, QonZMatrix3::Identity);

  QonZMatrix3 zeroRow{1, 2, 3, 0, 0, 0, 7, 8, 9};
  inv = k123;
  // inv holds k123 beforehand so that a refused inversion can be seen to leave its output
  // untouched.
  EXPECT_EQ(zeroRow.Invert(inv), -10101);
  ExpectMatrix(inv, k123);

  // Inverse worked by hand: rows (2,0,0),(0,4,0),(0,0,0.5) with an off-diagonal 1.
  QonZMatrix3 a{2, 1, 0, 0, 4, 0, 0, 0, 0.5};
  ASSERT_EQ(a.Invert(inv), 0);
  ExpectMatrix(inv, QonZMatrix3{0.5, -0.125, 0, 0, 0.25, 0, 0, 0, 2}, 1e-15);
  double v[3] = {3, -1, 2}, w[3];
  // The inner call fills w and its result feeds the outer one, which writes w again, so
  // MultiplyVector must accept one array as input and output.
  inv.MultiplyVector(w, a.MultiplyVector(w, v));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], v[i], 1e-14);

  // The determinant is about 1e-300, tiny but not zero, so a fixed smallness threshold in Invert
  // would wrongly refuse this matrix.
  QonZMatrix3 tiny{1e-100, 0, 0, 0, 1e-100, 0, 0, 0, 1e-100};
  EXPECT_EQ(tiny.Invert(inv), 0);
  EXPECT_NEAR(inv.m[0], 1e100, 1e86);
}

TEST(Matrix3, MultiplyRowRuleReversedAndAliasing) {
  const QonZMatrix3 m{1, 0, 0, 1, 1, 0, 0, 0, 1};
  const QonZMatrix3 b{0, 1, 0, 1, 0, 0, 0, 0, 1};
  QonZMatrix3 out;
  // Rows of b weight the rows of m: b's first row (0,1,0) picks m's second row (1,1,0). The
  // opposite order would put (0,1,0) first.
  ExpectMatrix(m.Multiply(out, b), QonZMatrix3{1, 1, 0, 1, 0, 0, 0, 0, 1});
  ExpectMatrix(QonZMatrix3::Identity.Multiply(out, k123), k123);
  ExpectMatrix(k123.Multiply(out, QonZMatrix3::Identity), k123);
  QonZMatrix3 self = m;
  self.Multiply(self, b);  // out is this
  ExpectMatrix(self, QonZMatrix3{1, 1, 0, 1, 0, 0, 0, 0, 1});

  ExpectMatrix(k123.Reversed(out), QonZMatrix3{9, 8, 7, 6, 5, 4, 3, 2, 1});
  out.Reversed(out);
  ExpectMatrix(out, k123);

  // Sum of rows weighted by the components; in place.
  double v[3] = {1, 0, 2};
  // Row 0 plus twice row 2 gives 1 + 14, 2 + 16 and 3 + 18.
  k123.MultiplyVector(v, v);
  EXPECT_EQ(v[0], 15);
  EXPECT_EQ(v[1], 18);
  EXPECT_EQ(v[2], 21);
  EXPECT_DOUBLE_EQ(QonZMatrix3(2, 0, 0, 0, 3, 0, 1, 0, 4).GetDeterminant(), 24);
}

TEST(Matrix3, SaturationTable) {
  struct Case {
    double s, diag, off;
  };
  // The diagonal is (1 + 2s) / 3 and the rest (1 - s) / 3, so s = 2 gives 5/3 and -1/3. A negative
  // s gives the result of s = 0.
  const Case cases[] = {{1, 1, 0}, {0, 1.0 / 3, 1.0 / 3}, {-0.5, 1.0 / 3, 1.0 / 3}, {2, 5.0 / 3, -1.0 / 3}};
  for (const auto& c : cases) {
    QonZMatrix3 a;
    EXPECT_EQ(a.SetSaturation(c.s), 0);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], i % 4 == 0 ? c.diag : c.off, 1e-15) << c.s;
  }
}

TEST(Matrix3, DistanceWeightedBlend) {
  const QonZMatrix3 ms[3] = {QonZMatrix3::Identity, k123, QonZMatrix3::Scale(QonZMatrix3::Identity, 3)};
  const double q[3][2] = {{0, 0}, {1, 0}, {0, 2}};
  QonZMatrix3 r;
  const double onQ1[2] = {1, 0};
  // The distance to q[1] is zero here, so an inverse-distance weight would divide by zero; the
  // reference matrix must come back exactly.
  EXPECT_EQ(r.SetDistanceWeighted(onQ1, ms, q, 3), 0);
  ExpectMatrix(r, k123);
  const double mid[2] = {0.5, 0};  // equal distance from q0 and q1
  EXPECT_EQ(r.SetDistanceWeighted(mid, ms, q, 2), 0);
  QonZMatrix3 mean = QonZMatrix3::Identity;
  mean.Add(k123);
  mean.Divide(2);
  ExpectMatrix(r, mean, 1e-14);
  EXPECT_EQ(r.SetDistanceWeighted(mid, ms, q, 0), static_cast<int16_t>(0xFFFF));
  // A single reference is returned unchanged although mid lies 0.5 away from q[0].
  EXPECT_EQ(r.SetDistanceWeighted(mid, ms + 2, q, 1), 0);
  ExpectMatrix(r, ms[2]);
}

TEST(Matrix3, PrintShowsStoredRowsAsColumns) {
  QonZStringEx2 s;
  PrintMatrix3x3(k123, s, nullptr);
  EXPECT_STREQ(s.GetString(),
               "|    1.000    4.000    7.000 |\n|    2.000    5.000    8.000 |\n|    3.000    6.000    9.000 |\n");
  // The second call replaces the text in s, and a caller's format receives the values in the same
  // transposed order.
  PrintMatrix3x3(k123, s, "%.0f%.0f%.0f%.0f%.0f%.0f%.0f%.0f%.0f");
  EXPECT_STREQ(s.GetString(), "147258369");
}

TEST(Vector3, OperationsAndTolerantEquality) {
  double a[3], b[3], out[3], copy[3];
  SetVector3(a, 1, 0, 0);
  SetVector3(b, 1, 0, 1e-11);
  EXPECT_TRUE(IsNearVector3(a, b));
  SetVector3(b, 1, 0, 1e-9);
  EXPECT_FALSE(IsNearVector3(a, b));
  double z[3] = {0, 0, 0}, zz[3] = {0, 0, 1e-300};
  // The tolerance vanishes for a zero vector, so even 1e-300 counts as a difference.
  EXPECT_FALSE(IsNearVector3(z, zz));
  EXPECT_TRUE(IsNearVector3(z, z));

  SetVector3(a, 1, 2, 3);
  SetVector3(b, 4, 6, 8);
  SubtractVector3(b, out, a);
  EXPECT_EQ(out[2], 5);
  AddVector3(b, out, a);
  EXPECT_EQ(out[1], 8);
  ScaleVector3(a, out, 2.0);
  EXPECT_EQ(out[2], 6);
  ScaleVector3To(out, b, 0.5);
  EXPECT_EQ(out[0], 2);
  // Unlike ScaleVector3, this form scales its source in place as well as filling copy, so a[1]
  // goes from 2 to 6.
  ScaleVector3Copy(a, copy, 3.0);
  EXPECT_EQ(a[1], 6);
  EXPECT_EQ(copy[1], 6);
  DivideVector3Copy(b, copy, 2.0);
  EXPECT_EQ(b[2], 4);
  EXPECT_EQ(copy[0], 2);

  QonZMatrix3 sum;
  AddMatrices(sum, k123, QonZMatrix3::Identity);
  ExpectMatrix(sum, QonZMatrix3{2, 2, 3, 4, 6, 6, 7, 8, 10});
}
