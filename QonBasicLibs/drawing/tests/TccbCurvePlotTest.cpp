// Tone curves rendered into tiled images.
#include "QonBasicLibs/drawing/TccbCurvePlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "QonBasicLibs/drawing/tests/TccbHostFixture.h"

namespace {
constexpr uint32_t kInk = 0xFF2040C0;

class TccbCurvePlotTest : public TccbHostTest {
protected:
  std::set<std::pair<int32_t, int32_t>> Inked(QonZTccb* t, const QonZRect& area) {
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.right; ++x)
        if (Get(t, x, y) == kInk) s.insert({x, y});
    return s;
  }
};
}  // namespace

TEST_F(TccbCurvePlotTest, DefaultCurveIsTheDiagonal) {
  TccbCurvePlot plot;
  ASSERT_EQ(plot.GetCount(), 2);
  EXPECT_EQ(plot.GetPen(), QonZPoint(0, 0));
  EXPECT_EQ(plot.GetFrame(), QonZRect(0, 0, 0, 0));
  QonZTccb* t = plot.MakeUpCurveOnTccb(false, QonZRect(0, 0, 256, 256), kInk);
  ASSERT_NE(t, nullptr);
  const auto inked = Inked(t, QonZRect(-2, -2, 259, 259));
  EXPECT_EQ(inked.size(), 257u);
  for (int32_t k = 0; k <= 256; ++k) EXPECT_TRUE(inked.count({k, 256 - k})) << k;
  EXPECT_EQ(plot.GetPen(), QonZPoint(256, 0));
  EXPECT_EQ(plot.GetFrame(), QonZRect(0, 0, 256, 256));
  Delete(t);
}

TEST_F(TccbCurvePlotTest, MapPointAndFrame) {
  TccbCurvePlot plot;
  QonZTccb* t = plot.MakeUpCurveOnTccb(true, QonZRect(10, 20, 110, 220), kInk);
  ASSERT_NE(t, nullptr);
  struct Case {
    double x, y;
    QonZPoint want;
  } cases[] = {
      {0.5, 0.5, {60, 120}}, {0, 0, {10, 220}}, {1, 1, {110, 20}}, {0.333, 0.9999, {43, 20}}, {-0.01, 1.2, {9, -20}},
  };
  for (const Case& c : cases) EXPECT_EQ(plot.MapPoint(QonZVector2(c.x, c.y)), c.want) << c.x << "," << c.y;
  Delete(t);
}

TEST_F(TccbCurvePlotTest, ThreePointsSampledPerColumnAndJoined) {
  TccbCurvePlot plot;
  QonZSplineCurve curve;
  const QonZVector2 pts[3] = {{0.2, 0.3}, {0.5, 0.4}, {0.8, 0.9}};
  ASSERT_EQ(curve.SetPoints(pts, 3, false), 0);
  ASSERT_EQ(plot.SetCurve(curve), 0);
  const QonZRect r(0, 0, 50, 40);
  QonZTccb* t = plot.MakeUpCurveOnTccb(false, r, kInk);
  ASSERT_NE(t, nullptr);
  const auto inked = Inked(t, QonZRect(-1, -1, 52, 42));
  const QonZPoint p0 = plot.MapPoint(pts[0]), pn = plot.MapPoint(pts[2]);  // (10, 28), (40, 4)
  EXPECT_EQ(p0, QonZPoint(10, 28));
  EXPECT_EQ(pn, QonZPoint(40, 4));
  // Flat to the left edge at the first point's height.
  for (int32_t x = 0; x <= 10; ++x) EXPECT_TRUE(inked.count({x, 28})) << x;
  // Each sampled column holds its linear value.
  for (int32_t x = p0.x; x < pn.x; ++x) {
    const double v = curve.EvaluateLinear(double(x) / 50, false);
    const int32_t y = std::clamp(40 - int32_t(std::trunc(40 * v)), 0, 39);
    EXPECT_TRUE(inked.count({x, y})) << x;
  }
  // The last column (39, value 0.8667: row 6) runs up to the row next to the
  // last point's, then the last line goes to the right edge at the last
  // point's height (5 on the way, truncated); the line drawing leaves that
  // end unset when the last point lies left of the edge.
  EXPECT_TRUE(inked.count({39, 6}));
  for (int32_t x = 39; x < 50; ++x) EXPECT_TRUE(inked.count({x, 5})) << x;
  EXPECT_FALSE(inked.count({50, 4}));
  EXPECT_FALSE(inked.count({39, 4}));
  // One connected polyline: every inked pixel has an inked neighbour.
  for (const auto& p : inked) {
    bool joined = false;
    for (int dy = -1; dy <= 1 && !joined; ++dy)
      for (int dx = -1; dx <= 1 && !joined; ++dx)
        joined = (dx || dy) && inked.count({p.first + dx, p.second + dy});
    EXPECT_TRUE(joined) << p.first << "," << p.second;
  }
  Delete(t);
}

TEST_F(TccbCurvePlotTest, EmptyCurveGivesAnEmptyImage) {
  TccbCurvePlot plot;
  QonZSplineCurve none;
  plot.SetCurve(none);
  EXPECT_EQ(plot.GetCount(), 0);
  QonZTccb* t = plot.MakeUpCurveOnTccb(true, QonZRect(0, 0, 20, 20), kInk);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(Inked(t, QonZRect(-1, -1, 22, 22)).empty());
  Delete(t);
}
