// The spline graph's spline against SciPy's natural cubic spline over the
// chord-length parameters (parametric_spline_model.py), its even steps,
// refusals and the end of its walk.
#include "Brelmonte/ParametricSpline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/bayer/tests/BayerTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// These tests walk a ParametricSpline from its first point to its last and check the points it
// yields. SetPoints takes either a step length or, with step 0, a number of samples, and returns
// the count of points to expect; NextPoint then hands them out one at a time. WalkAll gathers them
// into a Walk, the same form into which ScipyWalks reads the model's output, so the two can be
// compared index by index.
struct Walk {
  std::vector<double> x, y;
};

// Uses up the spline's walk: once it has reached the end, NextPoint returns 0.
Walk WalkAll(ParametricSpline& s) {
  Walk w;
  double x = 0, y = 0;
  while (s.NextPoint(&x, &y) == 1) {
    w.x.push_back(x);
    w.y.push_back(y);
    // Stops a walk that fails to end; the test then fails on the size instead of hanging.
    if (w.x.size() > 100000) break;
  }
  return w;
}

// SciPy's walks for the requests; false without python3, numpy or scipy.
bool ScipyWalks(const std::string& requests, std::vector<Walk>* out) {
  if (std::system(QON_TEST_PYTHON " -c 'import scipy.interpolate' >/dev/null 2>&1") != 0) return false;
  char folder[] = "/tmp/qon-spline-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string in = std::string(folder) + "/in", res = std::string(folder) + "/out";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the model reads it.
  std::ofstream(in) << requests;
  const std::string model = qontest::SourceRoot() + "/Brelmonte/tests/parametric_spline_model.py";
  const bool ok = std::system((QON_TEST_PYTHON " '" + model + "' < '" + in + "' > '" + res + "'").c_str()) == 0;
  std::ifstream f(res);
  int n = 0;
  // The output is a count followed by that many x y pairs, once per request. The loop ends when no
  // further count can be read.
  while (ok && f >> n) {
    Walk w;
    for (int i = 0; i < n; ++i) {
      double x, y;
      f >> x >> y;
      w.x.push_back(x);
      w.y.push_back(y);
    }
    out->push_back(w);
  }
  // Both files go first, since rmdir removes only an empty folder.
  std::remove(in.c_str());
  std::remove(res.c_str());
  rmdir(folder);
  return ok;
}

struct Points {
  std::vector<double> x, y;
  double step;
  int32_t samples;
};

TEST(ParametricSpline, TheWalkAgreesWithScipy) {
  const std::vector<Points> cases = {
      {{0, 40, 128, 200, 255}, {0, 90, 120, 240, 255}, 0.5, 0},
      {{0, 10, 5, 30}, {0, 20, 60, 10}, 0.5, 0},  // turns back in x
      {{3, 100, 252}, {250, 10, 200}, 0.0, 7},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 7, 1, 9, 2, 8, 3, 7, 4, 6, 5}, 0.25, 0},
  };
  std::string requests;
  for (const Points& p : cases) {
    std::ostringstream s;
    // Seventeen significant digits carry a double through text unchanged, so the model works on
    // the same inputs.
    s.precision(17);
    s << p.step << ' ' << p.samples;
    for (size_t i = 0; i < p.x.size(); ++i) s << ' ' << p.x[i] << ' ' << p.y[i];
    requests += s.str() + "\n";
  }
  std::vector<Walk> want;
  if (!ScipyWalks(requests, &want)) QON_SKIP_WITHOUT_TOOL("python3 with scipy", "python3-scipy");
  ASSERT_EQ(want.size(), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const Points& p = cases[k];
    ParametricSpline s;
    const int32_t n = s.SetPoints(int32_t(p.x.size()), p.x.data(), p.y.data(), p.step, p.samples);
    const Walk got = WalkAll(s);
    // The parameter runs from 0 to 1, so a step of 0.25 gives 4 steps and 5 points; a remainder
    // adds one shorter step through the ceil.
    EXPECT_EQ(n, int32_t(std::ceil(1.0 / s.GetStep())) + 1) << k;
    ASSERT_EQ(got.x.size(), want[k].x.size()) << k;
    for (size_t i = 0; i < got.x.size(); ++i) {
      EXPECT_NEAR(got.x[i], want[k].x[i], 1e-9) << k << " point " << i;
      EXPECT_NEAR(got.y[i], want[k].y[i], 1e-9) << k << " point " << i;
    }
    // The walk starts on the first point and ends on the last.
    EXPECT_EQ(got.x.front(), p.x.front());
    EXPECT_EQ(got.y.front(), p.y.front());
    EXPECT_NEAR(got.x.back(), p.x.back(), 1e-9);
    EXPECT_NEAR(got.y.back(), p.y.back(), 1e-9);
  }
}

TEST(ParametricSpline, CollinearEvenPointsGiveEqualStepsOnTheLine) {
  const double x[] = {0, 3, 6, 9, 12}, y[] = {0, 4, 8, 12, 16};  // length 20
  ParametricSpline s;
  // Each segment is a 3-4-5 triangle's long side, so the length is 4 x 5 = 20; steps of 0.5 make
  // 40 intervals and 41 points.
  ASSERT_EQ(s.SetPoints(5, x, y, 0.5, 0), 41);
  const Walk w = WalkAll(s);
  ASSERT_EQ(w.x.size(), 41u);
  for (size_t i = 0; i < w.x.size(); ++i) {
    EXPECT_NEAR(w.y[i], w.x[i] * 4 / 3, 1e-9) << i;
    if (i) {
      EXPECT_NEAR(std::hypot(w.x[i] - w.x[i - 1], w.y[i] - w.y[i - 1]), 0.5, 1e-9) << i;
    }
  }
}

TEST(ParametricSpline, StepZeroWithFiveSamplesGivesQuarters) {
  const double x[] = {0, 50, 255}, y[] = {0, 100, 255};
  ParametricSpline s;
  // Five samples include both ends, leaving four intervals of 0.25.
  ASSERT_EQ(s.SetPoints(3, x, y, 0.0, 5), 5);
  EXPECT_EQ(s.GetStep(), 0.25);
  // The parameters the walk reaches are those of x(u) at 0, .25, .5, .75, 1.
  const Walk w = WalkAll(s);
  ASSERT_EQ(w.x.size(), 5u);
  EXPECT_EQ(w.x.front(), 0.0);
  EXPECT_NEAR(w.x.back(), 255.0, 1e-9);
  EXPECT_EQ(s.GetParameter(2), 1.0);
}

TEST(ParametricSpline, AShorterLastStepEndsAtParameterOne) {
  const double x[] = {0, 1, 3}, y[] = {0, 1, 0};
  ParametricSpline s;
  const int32_t n = s.SetPoints(3, x, y, 0.7, 0);
  const double step = s.GetStep();
  ASSERT_GT(n, 0);
  // Makes sure the data really leaves a remainder; otherwise the shorter last step would go
  // untested.
  EXPECT_NE(std::fmod(1.0, step), 0.0);
  // The chords measure about 1.414 + 2.236 = 3.650, so 0.7 along them is a parameter step of about
  // 0.192. Five steps reach 0.959 and a sixth ends at 1, which makes 7 points.
  EXPECT_EQ(n, int32_t(std::ceil(1.0 / step)) + 1);
  const Walk w = WalkAll(s);
  EXPECT_EQ(int32_t(w.x.size()), n);
  EXPECT_NEAR(w.x.back(), 3.0, 1e-12);
  EXPECT_NEAR(w.y.back(), 0.0, 1e-12);
  // After the end nothing more, nothing written.
  double a = 123, b = 456;
  EXPECT_EQ(s.NextPoint(&a, &b), 0);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(b, 456);
}

TEST(ParametricSpline, Refusals) {
  const double x3[] = {0, 1, 2}, y3[] = {0, 1, 0};
  // Points 0 and 1 coincide, as do 2 and 3, so four points leave a single segment with length.
  const double xs[] = {0, 0, 1, 1}, ys[] = {0, 0, 1, 1};  // one real segment
  const double xm[] = {0, 1, 1, 2}, ym[] = {0, 1, 1, 0};  // a zero-length middle segment
  struct Case {
    const char* what;
    int32_t n;
    const double *x, *y;
    double step;
    int32_t samples;
  };
  // The first case passes three-point arrays with a count of 2, so the count alone causes the
  // refusal.
  for (const Case& c : {Case{"two points", 2, x3, y3, 0.5, 0}, Case{"negative step", 3, x3, y3, -0.5, 0},
                        Case{"negative count", 3, x3, y3, 0.5, -1}, Case{"step 0, two samples", 3, x3, y3, 0.0, 2},
                        Case{"one real segment", 4, xs, ys, 0.5, 0},
                        Case{"zero-length segment", 4, xm, ym, 0.5, 0}}) {
    ParametricSpline s;
    EXPECT_EQ(s.SetPoints(c.n, c.x, c.y, c.step, c.samples), 0) << c.what;
    double a = 7, b = 8;
    // A refused SetPoints leaves nothing to walk, and the caller's value stays as it was.
    EXPECT_EQ(s.NextPoint(&a, &b), 0) << c.what;
    EXPECT_EQ(a, 7) << c.what;
  }
  // A spline that was given no points at all also ends at once.
  ParametricSpline fresh;
  double a = 1, b = 2;
  EXPECT_EQ(fresh.NextPoint(&a, &b), 0);
}

}  // namespace
