// Matrices blended by the distance of the white balance from their references.
#include "QonBasicLibs/colour/QonZWBMatrixInterpolation.h"

#include <gtest/gtest.h>

TEST(InterpolateMatrixByWB, ExactAtAReferenceAndWeightedBetween) {
  const QonZMatrix3 refs[2] = {QonZMatrix3(1, 2, 3, 4, 5, 6, 7, 8, 10), QonZMatrix3(3, 0, 1, 2, 9, 4, 5, 6, 0)};
  const QonZVector2 at[2] = {{1, 1}, {2, 2}};
  QonZMatrix3 out;
  ASSERT_EQ(InterpolateMatrixByWB(out, {1, 1}, refs, at, 2), 0);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out.m[k], refs[0].m[k]);
  ASSERT_EQ(InterpolateMatrixByWB(out, {1.5, 1.5}, refs, at, 2), 0);
  for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(out.m[k], (refs[0].m[k] + refs[1].m[k]) / 2);
  // Three times nearer the first: weights 9 : 1.
  ASSERT_EQ(InterpolateMatrixByWB(out, {1.25, 1.25}, refs, at, 2), 0);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(out.m[k], (9 * refs[0].m[k] + refs[1].m[k]) / 10, 1e-12);
  // One reference is taken wherever the gains are; none is refused.
  ASSERT_EQ(InterpolateMatrixByWB(out, {5, 0.1}, refs + 1, at, 1), 0);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out.m[k], refs[1].m[k]);
  out = QonZMatrix3::Identity;
  EXPECT_EQ(InterpolateMatrixByWB(out, {1, 1}, refs, at, 0), -1);
  EXPECT_EQ(out.m[1], 0.0);
}
