// Colour-space conversions against textbook formulas written out here.
#include <gtest/gtest.h>

#include <cmath>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZMatrix2.h"

namespace {
// As int16_t this is -1, the general failure status. Collinear primaries are reported as -10101
// instead, so the tests below keep the two codes apart.
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
// CIE constants in their exact rational form.
constexpr double kKappa = 24389.0 / 27.0;
// At this ratio the two branches meet: kKappa * kEpsilon is 8, so RefF gives 24 / 116 = 6 / 29,
// which is also the cube root, and RefL gives 8 from either side. Rounded constants would leave a
// small step here.
constexpr double kEpsilon = 216.0 / 24389.0;

double RefF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double RefL(double t) { return t > kEpsilon ? 116.0 * std::cbrt(t) - 16.0 : kKappa * t; }

// c and n are the XYZ of the colour and of the white; out receives L, a, b.
void RefLab(double* out, const double* c, const double* n) {
  out[0] = RefL(c[1] / n[1]);
  out[1] = 500.0 * (RefF(c[0] / n[0]) - RefF(c[1] / n[1]));
  out[2] = 200.0 * (RefF(c[1] / n[1]) - RefF(c[2] / n[2]));
}
// The lambdas are u' and v'. Both divide by X + 15Y + 3Z, so a black colour would give 0 / 0; the
// colours compared below are all non-zero.
void RefLuv(double* out, const double* c, const double* n) {
  auto u = [](const double* v) { return 4 * v[0] / (v[0] + 15 * v[1] + 3 * v[2]); };
  auto w = [](const double* v) { return 9 * v[1] / (v[0] + 15 * v[1] + 3 * v[2]); };
  out[0] = RefL(c[1] / n[1]);
  out[1] = 13 * out[0] * (u(c) - u(n));
  out[2] = 13 * out[0] * (w(c) - w(n));
}
}  // namespace

TEST(ColorSpace, BuiltInTablesAndSRGBMatrix) {
  QonZVector2 p[3], w, ill(9, 9);
  EXPECT_EQ(GetStandardIlluminant(ill, 5), 0);
  EXPECT_EQ(ill.x, 0.3128);
  EXPECT_EQ(ill.y, 0.3292);
  // Indices outside the table must fail and leave the 9 in place.
  for (int bad : {7, -1}) {
    ill = {9, 9};
    EXPECT_EQ(GetStandardIlluminant(ill, bad), kFail);
    EXPECT_EQ(ill.x, 9);
  }
  EXPECT_EQ(GetAdobeRGBChromaticities(p, &w), 0);
  EXPECT_EQ(p[1].x, 0.21);
  double luma[3];
  GetLumaWeights(luma);
  // Luma weights come in blue, green, red order, whereas the primaries above are red, green, blue.
  EXPECT_EQ(luma[0], 0.0722);
  EXPECT_EQ(luma[2], 0.2126);

  EXPECT_EQ(GetSRGBChromaticities(p, &w), 0);
  QonZMatrix3 m, inv;
  ASSERT_EQ(BuildRGBToXYZMatrix(m, p, w), 0);
  const double one[3] = {1, 1, 1};
  double xyz[3];
  m.MultiplyVector(xyz, one);
  // RGB (1, 1, 1) maps to three times the white's chromaticity: 3 * 0.3127 = 0.9381, 3 * 0.3290 =
  // 0.987 and 3 * 0.3583 = 1.0749.
  EXPECT_NEAR(xyz[0], 0.9381, 5e-5);
  EXPECT_NEAR(xyz[1], 0.987, 5e-5);
  EXPECT_NEAR(xyz[2], 1.0749, 5e-5);
  // The familiar sRGB matrix (white Y = 1), here scaled by 3 * 0.3290; row k
  // is primary k.
  const double ref[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  // The tolerance allows for reference entries rounded to four decimals.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], ref[i] * 0.987, 2e-4) << i;
  ASSERT_EQ(BuildXYZToRGBMatrix(inv, p, w), 0);
  double back[3];
  inv.MultiplyVector(back, xyz);
  for (double b : back) EXPECT_NEAR(b, 1.0, 1e-12);

  // sRGB to Adobe RGB: the red primaries coincide, so red stays pure (at
  // another strength, since the greens differ); the white stays white.
  QonZVector2 a[3];
  GetAdobeRGBChromaticities(a, nullptr);
  ASSERT_EQ(BuildRGBToRGBMatrix(m, p, w, a, w), 0);
  const double red[3] = {1, 0, 0};
  m.MultiplyVector(back, red);
  EXPECT_GT(back[0], 0.5);
  EXPECT_NEAR(back[1], 0, 1e-12);
  EXPECT_NEAR(back[2], 0, 1e-12);
  m.MultiplyVector(back, one);
  for (double b : back) EXPECT_NEAR(b, 1.0, 1e-12);
}

TEST(ColorSpace, ChromaticityRGBRoundTripAndCollinearPrimaries) {
  QonZVector2 p[3], w;
  GetSRGBChromaticities(p, &w);
  double rgb[3];
  ASSERT_EQ(SRGBChromaticityToRGB(rgb, w), 0);
  // The white gives thirds, not ones, because (x, y, z) sums to 1 while RGB (1, 1, 1) stands for
  // three times that.
  for (double c : rgb) EXPECT_NEAR(c, 1.0 / 3, 1e-12);
  for (const QonZVector2 c : {QonZVector2(0.4, 0.35), QonZVector2(0.25, 0.3), QonZVector2(0.5, 0.4)}) {
    QonZVector2 back;
    ASSERT_EQ(SRGBChromaticityToRGB(rgb, c), 0);
    ASSERT_EQ(SRGBToChromaticity(back, rgb), 0);
    EXPECT_NEAR(back.x, c.x, 1e-12);
    EXPECT_NEAR(back.y, c.y, 1e-12);
    ASSERT_EQ(AdobeRGBChromaticityToRGB(rgb, c), 0);
  }
  // All three points have y = 0.25, so they span no triangle and the primaries' matrix has no
  // inverse. The coordinates are exact in binary, so rounding cannot hide this.
  const QonZVector2 line[3] = {{0.25, 0.25}, {0.5, 0.25}, {0.75, 0.25}};
  QonZMatrix3 m;
  EXPECT_EQ(ChromaticityToRGB(rgb, w, line, w), -10101);
  EXPECT_EQ(BuildRGBToXYZMatrix(m, line, w), -10101);
  QonZVector2 out;
  EXPECT_EQ(RGBToChromaticity(out, rgb, line, w), -10101);
  // Rows of the identity are the primaries themselves.
  const double rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  QonZVector2 prim[3];
  ASSERT_EQ(SRGBTriplesToChromaticities(prim, rows), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(prim[k].x, p[k].x, 1e-12);
    EXPECT_NEAR(prim[k].y, p[k].y, 1e-12);
  }
}

TEST(ColorSpace, ChromaticityXyYAndUVPrimeEdges) {
  QonZVector2 c;
  const double black[3] = {0, 0, 0};
  XYZToChromaticity(c, black);
  // The components sum to 0, so x and y cannot be formed by division; equal thirds are the agreed
  // answer.
  EXPECT_DOUBLE_EQ(c.x, 1.0 / 3);
  double out[3] = {7, 7, 7};
  // With y = 0 the conversion cannot divide by y. Y = 0 is still plain black and succeeds, but Y =
  // 0.5 has no XYZ and must fail without writing.
  const double y0[3] = {0.3, 0, 0}, y0Bright[3] = {0.3, 0, 0.5};
  EXPECT_EQ(xyYToXYZ(out, y0), 0);
  EXPECT_EQ(out[0], 0);
  out[0] = 7;
  EXPECT_EQ(xyYToXYZ(out, y0Bright), kFail);
  EXPECT_EQ(out[0], 7);
  const double xyz[3] = {0.2, 0.3, 0.4};
  double xyY[3], uvY[3], again[3];
  XYZToxyY(xyY, xyz);
  EXPECT_DOUBLE_EQ(xyY[0], 2.0 / 9);
  xyYToXYZ(again, xyY);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(again[k], xyz[k], 1e-15);
  ASSERT_EQ(XYZToUVPrimeY(uvY, xyz), 0);
  EXPECT_NEAR(uvY[0], 4 * 0.2 / (0.2 + 15 * 0.3 + 3 * 0.4), 1e-15);
  EXPECT_NEAR(uvY[1], 9 * 0.3 / (0.2 + 15 * 0.3 + 3 * 0.4), 1e-15);
  ASSERT_EQ(UVPrimeYToXYZ(again, uvY), 0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(again[k], xyz[k], 1e-15);
  EXPECT_EQ(ChromaticityToUVPrime(c, {1.5, 0}), kFail);  // -2x + 12y + 3 = 0
  EXPECT_EQ(UVPrimeToChromaticity(c, {0, 0.75}), kFail);  // 3u - 8v + 6 = 0
}

TEST(ColorSpace, LabAndLuvAgreeWithTextbookFormulas) {
  const double white[3] = {0.9505, 1.0, 1.089};
  // The fifth colour is the white itself, and the seventh is the only one whose ratios (about
  // 0.0042, 0.005 and 0.0055) all lie below kEpsilon, so it alone exercises the linear branch.
  const double colours[][3] = {{0.4124, 0.2126, 0.0193}, {0.3576, 0.7152, 0.1192}, {0.1805, 0.0722, 0.9505},
                               {0.2, 0.3, 0.4},          {0.9505, 1.0, 1.089},     {0.05, 0.04, 0.03},
                               {0.004, 0.005, 0.006},    {0.6, 0.5, 0.1}};
  for (const auto& c : colours) {
    double lab[3], luv[3], refLab[3], refLuv[3], back[3];
    ASSERT_EQ(XYZToLab(lab, c, white), 0);
    ASSERT_EQ(XYZToLuv(luv, c, white), 0);
    RefLab(refLab, c, white);
    RefLuv(refLuv, c, white);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lab[k], refLab[k], 1e-6) << k;
      EXPECT_NEAR(luv[k], refLuv[k], 1e-6) << k;
    }
    ASSERT_EQ(LabToXYZ(back, lab, white), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 1e-9);
    ASSERT_EQ(LuvToXYZ(back, luv, white), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], c[k], 1e-9);
  }
  // A negative L yields black with a success status, not a negative XYZ; back starts at ones to
  // prove that the zeros were written.
  const double dark[3] = {-5, 10, 10};
  double back[3] = {1, 1, 1};
  EXPECT_EQ(LuvToXYZ(back, dark, white), 0);
  for (double b : back) EXPECT_EQ(b, 0);
}

TEST(ColorSpace, SmallHelpers) {
  QonZVector2 out;
  // Radius 2 at angle 0 around the centre (1, 1) gives (1, 3): the angle is measured from the y
  // axis, not the x axis.
  PolarToPoint(out, {2, 0}, {1, 1});
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_DOUBLE_EQ(out.y, 3);
  QonZMatrix2 m2;
  m2.m[0] = 1, m2.m[1] = 2, m2.m[2] = 3, m2.m[3] = 4;
  // The vector acts as a row from the left: 1 * 1 + 10 * 3 = 31 and 1 * 2 + 10 * 4 = 42. This is
  // why row k of an RGB matrix holds primary k.
  m2.MultiplyVector(out, {1, 10});
  EXPECT_EQ(out.x, 31);
  EXPECT_EQ(out.y, 42);
  QonZMatrix3 a{1, 0, 0, 1, 1, 0, 0, 0, 1}, b{0, 1, 0, 1, 0, 0, 0, 0, 1}, r;
  MultiplyMatrices(r, a, b);
  EXPECT_EQ(r.m[1], 1);
  EXPECT_EQ(r.m[3], 1);
  double v[3] = {1, 2, 3};
  // Output and input are the same array here. The row convention gives 1 * 1 + 2 * 1 + 3 * 0 = 3;
  // a column vector would give 1.
  MultiplyMatrixVector(v, a, v);
  EXPECT_EQ(v[0], 3);
}
