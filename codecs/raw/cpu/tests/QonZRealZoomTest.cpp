// The six-sample spline evaluator of the zoom kernels: its arrays, the fit
// worked by hand from the elimination, and both evaluations.
#include <gtest/gtest.h>

#include "codecs/raw/cpu/QonZAreaBase.h"

namespace {

TEST(QonZRealZoom, AllocateAndClear) {
  QonZAreaBase area;
  EXPECT_EQ(area.zoom.flag, 0);
  ASSERT_TRUE(area.zoom.Allocate());
  EXPECT_EQ(area.zoom.flag, 1);
  EXPECT_NE(area.zoom.First(), nullptr);
  EXPECT_NE(area.zoom.Second(), nullptr);
  const int32_t s[6] = {1, 2, 3, 4, 5, 6};
  area.zoom.samples = s;
  area.zoom.Clear();
  EXPECT_EQ(area.zoom.flag, 0);
  EXPECT_EQ(area.zoom.samples, nullptr);
  EXPECT_EQ(area.zoom.First(), nullptr);
  EXPECT_EQ(area.zoom.Second(), nullptr);
}

TEST(QonZRealZoom, FitAndEvaluate) {
  // D = 1280, 23040, -21760, 1280, 26880; M1 = 21760; M2 = -50240;
  // M3 = 1280 + 13345 + 21760 = 36385; M4 = 64 x 15936 div 239 = 4267;
  // M3 = 64 x 32118 div 239 = 8600; M2 = 4 x -58840 div 15 = -15690.
  QonZRealZoom z;
  ASSERT_TRUE(z.Allocate());
  const int32_t s[6] = {10, 20, 200, 30, 40, 250};
  z.samples = s;
  z.Fit();
  EXPECT_EQ(z.First()[0], 1280);
  EXPECT_EQ(z.First()[4], 26880);
  EXPECT_EQ(z.Second()[0], 21760);
  EXPECT_EQ(z.Second()[3], 4267);
  EXPECT_EQ(z.Second()[2], 8600);
  EXPECT_EQ(z.Second()[1], -15690);
  EXPECT_EQ(z.words[0], 24290);     // a
  EXPECT_EQ(z.words[1], -6024960);  // b
  EXPECT_EQ(z.words[2], 130560);    // c
  // Evaluate at 0 is s2; the curve falls toward s3.
  EXPECT_EQ(z.Evaluate(0), 200);
  EXPECT_EQ(z.Evaluate(256), 182);
  EXPECT_EQ(z.Evaluate(512), 136);
  EXPECT_EQ(z.Evaluate(1023), 32);
  EXPECT_EQ(z.EvaluateWide(512), 136);

  // 16-bit samples take the wide form; undershoot below 0 becomes 0.
  const int32_t wide[6] = {0, 4087, 0, 4087, 0, 4087};
  z.samples = wide;
  z.Fit();
  EXPECT_EQ(z.EvaluateWide(0), 0);
  EXPECT_EQ(z.EvaluateWide(256), 672);
  EXPECT_EQ(z.EvaluateWide(1023), 4083);
  const int32_t under[6] = {255, 255, 0, 0, 255, 255};
  z.samples = under;
  z.Fit();
  for (int32_t f = 0; f < 1024; f += 31) EXPECT_GE(z.Evaluate(f), 0);
  z.samples = nullptr;
}

}  // namespace
