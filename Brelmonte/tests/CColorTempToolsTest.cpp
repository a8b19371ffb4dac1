// The colour-temperature tools: the locus and direction curves at their
// points, and the conversion matrix against a python3 numpy computation
// from the same primaries and white point.
#include "Brelmonte/CColorTempTools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The nine numbers a numpy program prints, empty when it cannot run.
std::vector<double> NumpyMatrix() {
  const std::string folder = std::getenv("QON_TEST_TMP") ? std::getenv("QON_TEST_TMP") : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string script = folder + "/colour_matrix_" + std::to_string(getpid()) + ".py";
  // Shares of the primaries: solve P^T s = c, scaled so that D65 gives 1.
  std::ofstream(script) << "import numpy as np\n"
                           "P = np.array([[0.64, 0.33, 0.03], [0.3, 0.6, 0.1], [0.15, 0.06, 0.79]])\n"
                           "w = np.array([0.3127, 0.329, 0.3583])\n"
                           "A = np.linalg.inv(P.T)\n"
                           "N = A / (A @ w)[:, None]\n"
                           "print(' '.join(repr(float(v)) for v in N.T.flatten()))\n";
  const char* python = QON_TEST_PYTHON;
  std::vector<double> out;
  FILE* p = popen((std::string(python) + " " + script + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  std::string text;
  char buf[1024];
  while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  const int rc = pclose(p);
  std::remove(script.c_str());
  if (rc != 0) return {};
  std::istringstream in(text);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

}  // namespace

TEST(CColorTempTools, LocusAtTabulatedTemperaturesGivesTheTableValues) {
  CColorTempTools tools;
  struct Case {
    double kelvin, x, y;
  } cases[] = {{6500, 0.3135, 0.3237}, {1000, 0.6528, 0.3444}, {3100, 0.43, 0.4016}, {30000, 0.2501, 0.2489}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kelvin);
    EXPECT_NEAR(tools.GetLocusX(c.kelvin), c.x, 1e-9);
    EXPECT_NEAR(tools.GetLocusY(c.kelvin), c.y, 1e-9);
  }
  // Between points the curve lies between its neighbours.
  const double x = tools.GetLocusX(6250);
  EXPECT_LT(x, 0.3221);
  EXPECT_GT(x, 0.3135);
}

TEST(CColorTempTools, DirectionAnglesAtTheEnds) {
  CColorTempTools tools;
  EXPECT_NEAR(tools.GetDirectionAngle(1515), std::atan2(0.1, 0.115) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(tools.GetDirectionAngle(1515), 41.0, 0.05);
  EXPECT_NEAR(tools.GetDirectionAngle(10000), std::atan2(-0.07, 0.135) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(tools.GetDirectionAngle(10000), -27.4, 0.05);
}

TEST(CColorTempTools, MatrixEqualsNumpyAndMapsTheWhitePointToOne) {
  CColorTempTools tools;
  const std::vector<double> want = NumpyMatrix();
  ASSERT_EQ(want.size(), 9u) << QON_TEST_PYTHON " with numpy is needed";
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(tools.m_matrix[r][c], want[size_t(r * 3 + c)], 1e-9) << r << "," << c;
  // Stored row r holds the r-th column of N: the white point w gives
  // N w = (1, 1, 1), that is sum over r of M[r][i] w[r].
  for (int i = 0; i < 3; ++i) {
    double share = 0;
    for (int r = 0; r < 3; ++r) share += tools.m_matrix[r][i] * tools.m_white[r];
    EXPECT_NEAR(share, 1.0, 1e-12) << i;
  }
  EXPECT_NEAR(tools.m_matrix[0][0], 9.850972, 1e-6);
  EXPECT_NEAR(tools.m_matrix[2][2], 3.212679, 1e-6);
  EXPECT_EQ(tools.m_scale, 2.88305125);
}
