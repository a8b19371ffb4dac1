// Colour-matrix fitting: generator, normalisation, exact three-sample fits,
// the search's determinism and limits, error measures, the RGB composition.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "QonBasicLibs/colour/QonZColorMatrix.h"
#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"

namespace {
const QonZMatrix3 kTrue(0.8, 0.15, 0.05, 0.1, 0.75, 0.15, 0.1, 0.1, 0.8);  // white stays white

void Fill(QonZColorMatrix& f, const std::vector<QonZColorMatrixSample>& s) {
  f.samples.Alloc(int32_t(s.size()), true);
  for (size_t i = 0; i < s.size(); ++i) *f.samples.At(int32_t(i)) = s[i];
  f.fitted = 0;
}

// Sources spread over the cube; targets by a matrix, with optional noise.
std::vector<QonZColorMatrixSample> Samples(const QonZMatrix3& m, int n, double noise) {
  std::vector<QonZColorMatrixSample> out(n);
  for (int i = 0; i < n; ++i) {
    QonZColorMatrixSample& s = out[i];
    SetVector3(s.source, 20 + (i * i * 37 + 11) % 200, 30 + (i * 91 + 7) % 190, 25 + (i * i * i * 53) % 210);
    m.MultiplyVector(s.target, s.source);
    for (int k = 0; k < 3; ++k) s.target[k] += noise * std::sin(i * 3.1 + k);
    s.weight = 1.0 + (i % 3);
  }
  return out;
}

void ExpectMatrixNear(const QonZMatrix3& a, const QonZMatrix3& b, double tol) {
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(a.m[e], b.m[e], tol) << e;
}
void ExpectWhiteToWhite(const QonZMatrix3& m) {
  const double one[3] = {1, 1, 1};
  double w[3];
  m.MultiplyVector(w, one);
  for (double v : w) EXPECT_NEAR(v, 1.0, 1e-12);
}
}  // namespace

TEST(ThreadRandom, FirstDrawsAndPerThreadState) {
  QonZThreadRandomSeed(0);
  EXPECT_EQ(QonZThreadRandomNext(), 38);
  EXPECT_EQ(QonZThreadRandomNext(), 7719);
  int32_t other = -1;
  std::thread([&other] { other = QonZThreadRandomNext(); }).join();  // a new thread starts at 0
  EXPECT_EQ(other, 38);
  EXPECT_EQ(QonZThreadRandomNext(), 21238);
}

TEST(ColorMatrix, NormalizationModes) {
  const QonZMatrix3 m(1, 0.5, 0, 0, 1, 0.5, 0.5, 0, 2);  // white image (1.5, 1.5, 2.5)
  struct Case {
    int32_t mode;
    double white[3];
  };
  for (const Case& c : {Case{1, {5.5 / 3, 5.5 / 3, 5.5 / 3}}, Case{2, {1.5 * 3 / 5.5, 1.5 * 3 / 5.5, 2.5 * 3 / 5.5}},
                        Case{3, {1, 1, 1}}, Case{0, {1.5, 1.5, 2.5}}, Case{7, {1.5, 1.5, 2.5}}}) {
    QonZMatrix3 out;
    ASSERT_EQ(NormalizeColorMatrix(out, m, c.mode), 0);
    const double one[3] = {1, 1, 1};
    double w[3];
    out.MultiplyVector(w, one);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(w[k], c.white[k], 1e-12) << c.mode;
  }
  QonZMatrix3 bad = m, out = QonZMatrix3::Identity;
  bad.m[4] = -0.5;  // channel 1 of white's image becomes 0
  for (int32_t mode : {1, 2, 3}) EXPECT_EQ(NormalizeColorMatrix(out, bad, mode), int16_t(0xFFFF));
  ExpectMatrixNear(out, QonZMatrix3::Identity, 0);
  EXPECT_EQ(NormalizeColorMatrix(out, bad, 0), 0);
}

TEST(ColorMatrix, ThreeSamplesGiveTheExactFit) {
  QonZColorMatrix f;
  Fill(f, Samples(kTrue, 3, 0));
  QonZMatrix3 out;
  double err = -1;
  ASSERT_EQ(f.Fit(out, &err, nullptr, nullptr, nullptr), 0);
  ExpectMatrixNear(out, kTrue, 1e-9);
  EXPECT_EQ(f.fitted, 1);
  EXPECT_EQ(f.lastImprovement, 0);
  EXPECT_NEAR(err, 0, 1e-6);

  // Linearly dependent sources: nothing to fit, nothing written.
  std::vector<QonZColorMatrixSample> s = Samples(kTrue, 3, 0);
  for (int k = 0; k < 3; ++k) s[2].source[k] = s[0].source[k] + s[1].source[k];
  QonZColorMatrix g;
  Fill(g, s);
  QonZMatrix3 untouched = QonZMatrix3::Identity;
  err = -1;
  EXPECT_EQ(g.Fit(untouched, &err, nullptr, nullptr, nullptr), int16_t(0xFFFF));
  ExpectMatrixNear(untouched, QonZMatrix3::Identity, 0);
  EXPECT_EQ(err, -1);
  EXPECT_EQ(g.fitted, 0);
}

TEST(ColorMatrix, SearchIsDeterministicAndKeepsWhite) {
  QonZColorMatrix f;
  f.generationLimit = 300;
  Fill(f, Samples(kTrue, 12, 2.0));
  std::unique_ptr<QonZColorMatrix> g(f.Clone());
  ASSERT_NE(g, nullptr);
  QonZMatrix3 a, b;
  double ea, eb;
  ASSERT_EQ(f.Fit(a, &ea, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(g->Fit(b, &eb, nullptr, nullptr, nullptr), 0);
  ExpectMatrixNear(a, b, 0);
  EXPECT_EQ(ea, eb);
  ExpectWhiteToWhite(a);
  ExpectMatrixNear(a, kTrue, 0.02);

  // Never worse than the best seed, which a time limit of 0 returns.
  QonZColorMatrix seedOnly(f);
  seedOnly.fitted = 0;
  seedOnly.timeLimit = 0;
  QonZMatrix3 c;
  double ec;
  ASSERT_EQ(seedOnly.Fit(c, &ec, nullptr, nullptr, nullptr), 0);
  EXPECT_LE(ea, ec);
  const std::vector<QonZColorMatrixSample> s = Samples(kTrue, 12, 2.0);
  double bestSeed = INFINITY;
  for (int i = 0; i < 12; ++i)
    for (int j = i + 1; j < 12; ++j)
      for (int k = j + 1; k < 12; ++k) {
        QonZMatrix3 m;
        if (f.FitThreeSamples(m, s[i], s[j], s[k]) == 0)
          bestSeed = std::min(bestSeed, f.GetMeanError(m, s.data(), 12, nullptr, nullptr));
      }
  EXPECT_DOUBLE_EQ(ec * ec, bestSeed);

  // A fitted fitter reuses its result; a metric change clears the flag.
  f.samples.Alloc(0, true);
  EXPECT_EQ(f.Fit(b, nullptr, nullptr, nullptr, nullptr), 0);
  const double w[3] = {0.3333333333333333 * (1 + 1e-12), 0.3333333333333333, 0.33333333333333337};
  f.SetMetric(0, w);
  EXPECT_EQ(f.fitted, 1);
  f.SetMetric(0, nullptr);
  EXPECT_EQ(f.fitted, 0);
  EXPECT_EQ(f.weights[0] + f.weights[1] + f.weights[2], 3.0);
  f.fitted = 1;
  f.SetMetric(2, nullptr);
  EXPECT_EQ(f.fitted, 0);
}

TEST(ColorMatrix, RefusesWhatCannotBeFitted) {
  struct Case {
    const char* what;
    int samples;
    double weight;
    int32_t measure;
    int32_t population;
  };
  for (const Case& c : {Case{"two samples", 2, 1, 0, 7}, Case{"weights sum to 0", 5, 0, 0, 7},
                        Case{"measure 3 without matrix", 5, 1, 3, 7}, Case{"no population", 5, 1, 0, 0}}) {
    QonZColorMatrix f;
    std::vector<QonZColorMatrixSample> s = Samples(kTrue, c.samples, 1.0);
    for (auto& x : s) x.weight = c.weight;
    Fill(f, s);
    f.measure = c.measure;
    f.population = c.population;
    QonZMatrix3 out;
    EXPECT_EQ(f.Fit(out, nullptr, nullptr, nullptr, nullptr), int16_t(0xFFFF)) << c.what;
  }
  QonZColorMatrix f;
  const std::vector<QonZColorMatrixSample> s = Samples(kTrue, 3, 0);
  std::vector<QonZColorMatrixSample> zero = s;
  for (auto& x : zero) x.weight = 0;
  EXPECT_TRUE(std::isinf(f.GetMeanError(kTrue, zero.data(), 3, nullptr, nullptr)));
}

TEST(ColorMatrix, ErrorMeasures) {
  QonZColorMatrix f;
  const double w[3] = {1, 2, 3};
  f.SetMetric(0, w);
  const double p[3] = {10, 20, 30}, t[3] = {12, 17, 30};
  EXPECT_DOUBLE_EQ(f.GetError(p, t, nullptr, nullptr), 64.0);  // (2 + 6)^2
  EXPECT_DOUBLE_EQ(f.GetDistance(p, t), 8.0);

  // Measure 1 adds 7650 |hue difference|, wrapped into -0.5 .. 0.5.
  f.SetMetric(1, w);
  const double red[3] = {0, 0, 1}, blue[3] = {1, 0, 0}, cyan[3] = {1, 1, 0};
  // Hue of red 0, blue 2/3: -2/3 wraps to 1/3.
  EXPECT_NEAR(f.GetDistance(red, blue), 1 + 3 + 7650 / 3.0, 1e-9);
  // Red minus cyan is exactly -0.5 and stays.
  EXPECT_NEAR(f.GetDistance(red, cyan), 1 + 2 + 3 + 7650 * 0.5, 1e-9);
  EXPECT_EQ(f.GetDistance(red, red), 0.0);

  // Measure 2: a black prediction has the chromaticity (1/3, 1/3).
  f.SetMetric(2, w);
  const double black[3] = {0, 0, 0}, grey[3] = {5, 5, 5}, r2[3] = {0, 0, 4};
  EXPECT_NEAR(f.GetError(black, grey, nullptr, nullptr), 0, 1e-15);
  EXPECT_NEAR(f.GetError(black, r2, nullptr, nullptr), 4.0 / 9 + 4.0 / 9, 1e-12);

  // Predictions are clamped to 0 .. clamp limit before they are compared.
  f.SetMetric(0, nullptr);
  QonZColorMatrixSample s;
  SetVector3(s.source, -3, 300, 100);
  SetVector3(s.target, 0, 255, 100);
  s.weight = 1;
  EXPECT_EQ(f.GetMeanError(QonZMatrix3::Identity, &s, 1, nullptr, nullptr), 0.0);

  // Measure 7 weights by the target's (a, b) quadrant; the stored weights stay.
  const double white[3] = {95.047, 100, 108.883};
  const QonZMatrix3 id = QonZMatrix3::Identity;
  struct Case {
    double a, b, w1, w2;
  };
  for (const Case& c : {Case{0, 5, 0.25, 1}, Case{0, 0, 0.25, 6.25}, Case{4, 5, 1, 1}, Case{-4, -5, 2.25, 0.16}}) {
    const double lab[3] = {50, c.a, c.b}, lab2[3] = {50, c.a + 3, c.b + 4};
    double xt[3], xp[3];
    LabToXYZ(xt, lab, white);
    LabToXYZ(xp, lab2, white);
    const double ww[3] = {1, 10, 100};
    f.SetMetric(7, ww);
    const double dC = std::hypot(c.a + 3, c.b + 4) - std::hypot(c.a, c.b);
    const double want = 10 * c.w1 * dC * dC + 100 * c.w2 * (25 - dC * dC);
    EXPECT_NEAR(f.GetError(xp, xt, white, &id), want, 1e-6 * (1 + want)) << c.a << " " << c.b;
    EXPECT_EQ(f.weights[1], 10);
  }
}

// With an RGB-to-XYZ matrix the fit ends in the target RGB space, from XYZ
// scaled so that the white has equal components (the form of an xyY chart's
// targets, in system order Z, Y, X): an identity fit takes equal components
// to sRGB white and the sRGB red primary to pure red.
TEST(ColorMatrix, ComposesWithTheTargetRgbSpace) {
  QonZColorMatrix f;
  Fill(f, Samples(QonZMatrix3::Identity, 3, 0));
  QonZMatrix3 out;
  const double whiteXyz[3] = {0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};
  ASSERT_EQ(f.Fit(out, nullptr, whiteXyz, &QonZMatrix3::Identity, nullptr), 0);
  const double equal[3] = {0.7, 0.7, 0.7};
  double bgr[3];
  out.MultiplyVector(bgr, equal);
  for (double v : bgr) EXPECT_NEAR(v, 0.7, 1e-9);
  const double redXyz[3] = {0.64 / 0.33, 1.0, 0.03 / 0.33};
  const double redZyx[3] = {redXyz[2] / whiteXyz[2], redXyz[1] / whiteXyz[1], redXyz[0] / whiteXyz[0]};
  out.MultiplyVector(bgr, redZyx);
  EXPECT_NEAR(bgr[0], 0, 1e-9);
  EXPECT_NEAR(bgr[1], 0, 1e-9);
  EXPECT_GT(bgr[2], 1.0);
  // Other target primaries: the Adobe RGB green primary comes out pure green.
  QonZVector2 adobe[3], w;
  GetAdobeRGBChromaticities(adobe, &w);
  f.Fit(out, nullptr, whiteXyz, &QonZMatrix3::Identity, adobe);
  const double gx = adobe[1].x, gy = adobe[1].y;
  const double greenZyx[3] = {(1 - gx - gy) / gy / whiteXyz[2], 1.0, gx / gy / whiteXyz[0]};
  out.MultiplyVector(bgr, greenZyx);
  EXPECT_NEAR(bgr[0], 0, 1e-9);
  EXPECT_NEAR(bgr[2], 0, 1e-9);
}
