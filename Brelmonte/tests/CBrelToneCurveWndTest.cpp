// The tone-curve window over the curve editor on the headless window
// layer: cursors, adding and dragging a point with the mouse polled in the
// drag loop, removing one, leaving the window, and the loop's yield.
#include "Brelmonte/CBrelToneCurveWnd.h"

#include <gtest/gtest.h>

#include <chrono>

#include "Brelmonte/tests/CBrelTestSupport.h"

namespace {
// A window whose drag loop walks the pointer along a path, one step per
// yield, and then lets the button go.
struct ScriptedCurve : CBrelToneCurveWnd {
  std::vector<plat::Point> path;
  size_t step = 0;
  int32_t yields = 0;
  void Yield(plat::Window* w) override {
    CBrelToneCurveWnd::Yield(w);
    ++yields;
    if (step < path.size()) {
      plat::InjectMouseMove(ClientToScreen(path[step++]));
    } else {
      plat::InjectMouseButton(plat::GetCursorPos(), plat::kVkLButton, false);
    }
  }
};

struct Curve {
  plat::WParam w;
  plat::LParam l;
  bool operator==(const Curve&) const = default;
};

class CBrelToneCurveWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "tone", 0, plat::Rect{100, 100, 300, 260}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    parent.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam w, plat::LParam l) -> std::optional<plat::LResult> {
      if (m == CTLM_CURVENOTIFY) got.push_back({w, l});
      return std::nullopt;
    };
    ASSERT_TRUE(curve.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{20, 20, 121, 121}, parent.Handle(), 1100));
    curve.OnCurveSetup(QonZRect(0, 0, 101, 101));
    plat_test::Pump();
    got.clear();
  }
  void TearDown() override {
    curve.DestroyWindow();
    parent.DestroyWindow();
  }
  plat::Point Screen(int32_t x, int32_t y) { return curve.ClientToScreen({x, y}); }
  void MoveTo(int32_t x, int32_t y) {
    plat::InjectMouseMove(Screen(x, y));
    plat_test::Pump();
  }
  static plat::LParam Xy(int32_t x, int32_t y) { return plat::MakeLParam(uint32_t(x), uint32_t(y)); }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  ScriptedCurve curve;
  std::vector<Curve> got;
};
}  // namespace

TEST_F(CBrelToneCurveWndTest, SizeAllCursorOverAPointArrowElsewhere) {
  struct Case {
    int32_t x, y;
    plat::CursorShape want;
  } cases[] = {{0, 100, plat::CursorShape::SizeAll}, {3, 97, plat::CursorShape::SizeAll},
               {50, 50, plat::CursorShape::Arrow},   {100, 0, plat::CursorShape::SizeAll},
               {5, 100, plat::CursorShape::Arrow},   {96, 4, plat::CursorShape::Arrow}};
  for (const Case& c : cases) {
    MoveTo(c.x, c.y);
    EXPECT_EQ(plat::CurrentCursor(), c.want) << c.x << "," << c.y;
  }
  // Every move reports the curve coordinates under the cursor.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Curve{1, Xy(245, 245)}));  // (96, 4): 0.96, 0.96 in 0..255
}

TEST_F(CBrelToneCurveWndTest, LeftPressOnEmptySpaceAddsAPointAndDragsIt) {
  curve.path = {{70, 40}, {80, 20}};
  MoveTo(60, 30);
  got.clear();
  const auto start = std::chrono::steady_clock::now();
  plat::InjectMouseButton(Screen(60, 30), plat::kVkLButton, true);
  plat_test::Pump();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(curve.GetCount(), 3);
  TccbCurvePoint p;
  ASSERT_TRUE(curve.GetPoint(1, &p));
  EXPECT_DOUBLE_EQ(p.x, 0.8);
  EXPECT_DOUBLE_EQ(p.y, 0.8);
  // During the drag: the point's coordinates and a change at every step;
  // one more change after it.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], (Curve{1, Xy(153, 179)}));  // (60, 30): 0.6, 0.7
  EXPECT_EQ(got[1], (Curve{0, 0}));
  bool sawLast = false;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    EXPECT_EQ(got[i].w, 1u);
    EXPECT_EQ(got[i + 1], (Curve{0, 0}));
    sawLast = sawLast || got[i] == Curve{1, Xy(204, 204)};
  }
  EXPECT_TRUE(sawLast);
  EXPECT_EQ(got.size() % 2, 1u);
  EXPECT_EQ(got.back(), (Curve{0, 0}));
  // The loop yields to the layer and sleeps at least 1 ms a step.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), curve.yields);
  EXPECT_GE(curve.yields, 3);
  EXPECT_NE(plat::GetCapture(), curve.Handle());
  EXPECT_FALSE(curve.m_trackMouse);  // the release came through
}

TEST_F(CBrelToneCurveWndTest, RightPressRemovesAPointOnlyOnAPoint) {
  curve.SetPoints({{0, 0}, {0.5, 0.3}, {1, 1}});
  const QonZPoint inner = curve.CurveToWindow({0.5, 0.3});
  auto right = [&](int32_t x, int32_t y) {
    plat::InjectMouseButton(Screen(x, y), plat::kVkRButton, true);
    plat::InjectMouseButton(Screen(x, y), plat::kVkRButton, false);
    plat_test::Pump();
  };
  right(20, 20);  // empty space
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(curve.GetCount(), 3);
  right(inner.x + 1, inner.y - 2);
  EXPECT_EQ(curve.GetCount(), 2);
  EXPECT_EQ(got, std::vector<Curve>{(Curve{0, 0})});
  got.clear();
  right(0, 100);  // an end point stays
  EXPECT_EQ(curve.GetCount(), 2);
}

TEST_F(CBrelToneCurveWndTest, LeavingTheWindowSendsOnceAndReleasesTheCapture) {
  MoveTo(50, 50);
  EXPECT_EQ(plat::GetCapture(), curve.Handle());
  got.clear();
  MoveTo(150, 50);  // outside, still captured
  EXPECT_EQ(got.back(), (Curve{1, plat::LParam(-1)}));
  EXPECT_NE(plat::GetCapture(), curve.Handle());
  const size_t after = got.size();
  MoveTo(160, 60);
  MoveTo(170, 10);
  EXPECT_EQ(got.size(), after);
  int32_t left = 0;
  for (const Curve& c : got) left += c == Curve{1, plat::LParam(-1)};
  EXPECT_EQ(left, 1);
}

TEST_F(CBrelToneCurveWndTest, DisabledEditorRefusesEdits) {
  curve.EnableWindow(false);
  EXPECT_FALSE(curve.IsEnabled());
  EXPECT_EQ(curve.AddPoint(QonZPoint(50, 50), true), -1);
  curve.EnableWindow(true);
  EXPECT_EQ(curve.AddPoint(QonZPoint(50, 50), true), 1);
  EXPECT_EQ(curve.AddPoint(QonZPoint(50, 20), true), -1);  // too close to a point in x
  // The picture shows the points.
  plat_test::Pump();
  curve.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(50, 50), plat::Rgb(0, 0, 160));
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(10, 90), plat::Rgb(0, 0, 0));  // the line below the point
}

TEST(CBrelToneCurveRGBWnd, MarkerColourAddsAPointToEachCurveAndMakesItCurrent) {
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  ASSERT_TRUE(store.Ok());
  plat_test::Probe parent;
  std::vector<Curve> got;
  parent.handler = [&](plat_test::Probe&, uint32_t m, plat::WParam w, plat::LParam l) -> std::optional<plat::LResult> {
    if (m == CTLM_CURVENOTIFY) got.push_back({w, l});
    return std::nullopt;
  };
  ASSERT_TRUE(parent.Create(0, "tone", 0, plat::Rect{100, 100, 400, 400}, plat::WindowHandle{}));
  parent.ShowWindow(plat::kSwShow);
  CBrelToneCurveRGBWnd rgb;
  ASSERT_TRUE(rgb.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{10, 10, 266, 266}, parent.Handle(), 1101));
  rgb.OnCurveSetup(QonZRect(0, 0, 256, 256));
  // The red curve lifted in its middle before the marker comes.
  rgb.SelectCurve(TccbToneCurveRGB::kRed, false);
  rgb.SetPoints({{0, 0}, {0.5, 0.75}, {1, 1}});
  rgb.SelectCurve(TccbToneCurveRGB::kGreen, false);
  rgb.SetMarker(200, 100, 0, true);
  EXPECT_EQ(rgb.m_marker[0], 0);  // blue, green, red, flag
  EXPECT_EQ(rgb.m_marker[2], 200);
  got.clear();
  rgb.AddMarkerPoints();
  struct Case {
    int32_t curve;
    double x, y;
  } cases[] = {
      {TccbToneCurveRGB::kMaster, (0.299 * 200 + 0.587 * 100) / 255, (0.299 * 200 + 0.587 * 100) / 255},
      {TccbToneCurveRGB::kRed, 200.0 / 255, 0.75 + 0.25 * (200.0 / 255 - 0.5) / 0.5},
      {TccbToneCurveRGB::kGreen, 100.0 / 255, 100.0 / 255},
  };
  for (const Case& c : cases) {
    const std::vector<TccbCurvePoint> pts = rgb.GetCurve(c.curve);
    bool found = false;
    for (const TccbCurvePoint& p : pts) found = found || (std::abs(p.x - c.x) < 1e-12 && std::abs(p.y - c.y) < 1e-12);
    EXPECT_TRUE(found) << c.curve;
  }
  EXPECT_EQ(rgb.GetCurve(TccbToneCurveRGB::kRed).size(), 4u);
  // Blue 0 is held at 0.002, which is closer to the end point than the
  // editor's spacing allows: no point.
  EXPECT_EQ(rgb.GetCurve(TccbToneCurveRGB::kBlue).size(), 2u);
  // The green curve is shown: its new point is the current one.
  TccbCurvePoint current;
  ASSERT_TRUE(rgb.GetPoint(rgb.m_currentPoint, &current));
  EXPECT_NEAR(current.x, 100.0 / 255, 1e-12);
  EXPECT_EQ(got.back(), (Curve{0, 0}));
  rgb.DestroyWindow();
  parent.DestroyWindow();
}
