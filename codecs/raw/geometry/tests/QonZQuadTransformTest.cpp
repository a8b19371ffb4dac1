// The four-point solve against ImageMagick's perspective coefficients, its
// singular cases and the integer form against the double mapping.
#include <gtest/gtest.h>
#include <stdio.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/raw/geometry/QonZQuadTransform.h"
#include "platform/tests/RequiredTool.h"

namespace {

std::string Figure(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.3g", v);
  return b;
}

// The eight coefficients ImageMagick prints first for a perspective distort
// of these point pairs (source x, y to destination x, y); empty when the
// tool is not there.
std::vector<double> MagickCoefficients(const QonZVector2 src[4], const QonZVector2 dst[4]) {
  std::ostringstream cmd;
  cmd << "convert -size 100x100 xc:white -verbose -distort Perspective '";
  for (int i = 0; i < 4; ++i) cmd << src[i].x << "," << src[i].y << " " << dst[i].x << "," << dst[i].y << " ";
  cmd << "' null: 2>&1";
  FILE* p = popen(cmd.str().c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  const size_t at = out.find("PerspectiveProjection");
  if (at == std::string::npos) return {};
  const size_t q1 = out.find('\'', at), q2 = out.find('\'', q1 + 1);
  if (q1 == std::string::npos || q2 == std::string::npos) return {};
  std::string list = out.substr(q1 + 1, q2 - q1 - 1);
  for (char& c : list)
    if (c == ',') c = ' ';
  std::istringstream in(list);
  std::vector<double> v;
  for (double d; in >> d;) v.push_back(d);
  return v.size() == 8 ? v : std::vector<double>{};
}

}  // namespace

TEST(QonZPerspectiveTransform, SolveAgreesWithImageMagick) {
  const QonZVector2 quads[][2][4] = {
      {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{10, 5}, {90, 10}, {95, 95}, {5, 90}}},
      {{{12, 7}, {630, -4}, {655, 470}, {-8, 488}}, {{0, 0}, {640, 0}, {640, 480}, {0, 480}}},
      {{{3, 2}, {50, 9}, {41, 60}, {1, 33}}, {{0.5, 1.5}, {60, 2}, {70, 80}, {-10, 40}}},
  };
  for (const auto& q : quads) {
    const std::vector<double> c = MagickCoefficients(q[0], q[1]);
    if (c.empty()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
    QonZPerspectiveTransform t;
    ASSERT_EQ(t.SetFromQuads(q[0], q[1]), 0);
    EXPECT_TRUE(t.IsEnabled());
    const double* a = t.GetMatrixA();
    // Row convention: X = a0 x + a3 y + a6, Y = a1 x + a4 y + a7, W = a2 x + a5 y + a8.
    const double ours[8] = {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5]};
    for (int i = 0; i < 8; ++i) {
      const double v = ours[i] / a[8];
      // Six significant digits as printed.
      EXPECT_NEAR(v, c[i], 5e-6 * std::fabs(c[i]) + 1e-12) << "c" << i;
    }
    for (int i = 0; i < 4; ++i) {
      const QonZVector2 back = t.MapForward(q[1][i]), there = t.MapInverse(q[0][i]);
      EXPECT_NEAR(back.x, q[0][i].x, 1e-9);
      EXPECT_NEAR(back.y, q[0][i].y, 1e-9);
      EXPECT_NEAR(there.x, q[1][i].x, 1e-9);
      EXPECT_NEAR(there.y, q[1][i].y, 1e-9);
    }
  }
}

TEST(QonZPerspectiveTransform, IdentityAndSingularQuads) {
  const QonZVector2 square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  QonZPerspectiveTransform t;
  ASSERT_EQ(t.SetFromQuads(square, square), 0);
  const double* a = t.GetMatrixA();
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], id[i], 1e-15);
  const QonZVector2 p = t.MapForward({3.25, -7.5});
  EXPECT_NEAR(p.x, 3.25, 1e-12);
  EXPECT_NEAR(p.y, -7.5, 1e-12);

  const QonZVector2 good[4] = {{0, 0}, {10, 1}, {11, 9}, {-1, 10}};
  struct Case {
    const char* what;
    QonZVector2 q1[4], q2[4];
  };
  const Case cases[] = {
      {"three collinear in quad 1", {{0, 0}, {1, 1}, {2, 2}, {0, 5}}, {{0, 0}, {10, 1}, {11, 9}, {-1, 10}}},
      {"three collinear in quad 2", {{0, 0}, {10, 1}, {11, 9}, {-1, 10}}, {{0, 0}, {5, 0}, {9, 0}, {0, 4}}},
      {"fourth on a line of quad 1", {{0, 0}, {4, 0}, {0, 4}, {8, 0}}, {{0, 0}, {10, 1}, {11, 9}, {-1, 10}}},
      {"fourth on a line of quad 2", {{0, 0}, {10, 1}, {11, 9}, {-1, 10}}, {{0, 0}, {4, 0}, {0, 4}, {2, 2}}},
  };
  for (const Case& c : cases) {
    QonZPerspectiveTransform u;
    ASSERT_EQ(u.SetFromQuads(good, square), 0);
    ASSERT_TRUE(u.IsEnabled());
    EXPECT_EQ(u.SetFromQuads(c.q1, c.q2), QON_PERSPECTIVE_ERR_SINGULAR) << c.what;
    EXPECT_FALSE(u.IsEnabled()) << c.what;
    const QonZVector2 same = u.MapForward({4, 5});
    EXPECT_EQ(same.x, 4);
    EXPECT_EQ(same.y, 5);
  }
}

// The 16.16 path of MapForward against the double one over coordinates up
// to 32768 in magnitude, for several scales.
TEST(QonZPerspectiveTransform, FixedFormAgreesWithDoubles) {
  const QonZVector2 q1[4] = {{0, 0}, {6000, 0}, {6000, 4000}, {0, 4000}};
  const QonZVector2 q2[4] = {{120, 80}, {5900, -40}, {6100, 4050}, {-60, 3900}};
  double worst = 0;
  for (double s : {1.0, 0.5, 2.0, 0.37}) {
    QonZPerspectiveTransform t;
    ASSERT_EQ(t.SetFromQuads(q1, q2), 0);
    t.SetScale(s);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-32768 * std::min(1.0, s), 32767 * std::min(1.0, s));
    for (int i = 0; i < 2000; ++i) {
      const QonZVector2 p(std::floor(d(rng)), std::floor(d(rng)));
      const QonZVector2 want = t.MapForward(p);
      if (std::fabs(want.x) > 32767 || std::fabs(want.y) > 32767) continue;
      int32_t x, y;
      t.MapForwardFixed(int32_t(p.x * 65536), int32_t(p.y * 65536), &x, &y);
      const double d = std::max(std::fabs(x / 65536.0 - want.x), std::fabs(y / 65536.0 - want.y));
      worst = std::max(worst, d / (std::max(std::fabs(want.x), std::fabs(want.y)) + 1));
    }
  }
  // W's constant is kept as a whole number of at most 32000, so the result
  // is good to about 1 / 15000 of its own size (0.4 pixel at 6000).
  EXPECT_LT(worst, 1e-4);
  RecordProperty("LargestRelativeDifference", Figure(worst));
}
