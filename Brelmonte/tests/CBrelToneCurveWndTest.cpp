// The tone-curve window over the tone-curve surface on the headless window
// layer: cursors and readout, adding and dragging a point with the mouse
// polled in the drag loop, removing one, leaving the window, the loop's
// yield, the disabled window and the painted picture. The window is
// 101 x 101: its plot area is (11, 0, 101, 90).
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
  void Idle(plat::Window* w) override {
    CBrelToneCurveWnd::Idle(w);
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
    curve.CreateSurface();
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
  } cases[] = {{11, 90, plat::CursorShape::SizeAll}, {13, 92, plat::CursorShape::SizeAll},
               {14, 90, plat::CursorShape::Arrow},   {99, 1, plat::CursorShape::SizeAll},
               {96, 4, plat::CursorShape::Arrow},    {56, 45, plat::CursorShape::Arrow}};
  for (const Case& c : cases) {
    MoveTo(c.x, c.y);
    EXPECT_EQ(plat::CurrentCursor(), c.want) << c.x << "," << c.y;
  }
  // Every move reports the levels under the cursor: (56, 45) is input 0.5
  // and the identity's output there.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Curve{1, Xy(127, 127)}));
}

TEST_F(CBrelToneCurveWndTest, LeftPressOnEmptySpaceAddsAPointAndDragsIt) {
  curve.path = {{65, 27}, {74, 18}};
  MoveTo(56, 36);
  got.clear();
  const auto start = std::chrono::steady_clock::now();
  plat::InjectMouseButton(Screen(56, 36), plat::kVkLButton, true);
  plat_test::Pump();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(curve.GetPointCount(), 3);
  TccbCurvePoint p;
  ASSERT_TRUE(curve.GetPoint(1, &p));
  EXPECT_DOUBLE_EQ(p.x, 0.7);
  EXPECT_DOUBLE_EQ(p.y, 0.8);
  EXPECT_EQ(curve.GetSelected(), 1);
  // During the drag: the point's levels and a change at every step; one
  // more change after it.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0], (Curve{1, Xy(127, 153)}));  // (56, 36): 0.5, 0.6
  EXPECT_EQ(got[1], (Curve{0, 0}));
  bool sawLast = false;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    EXPECT_EQ(got[i].w, 1u);
    EXPECT_EQ(got[i + 1], (Curve{0, 0}));
    sawLast = sawLast || got[i] == Curve{1, Xy(178, 204)};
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
  QonZSplineCurve three;
  const QonZVector2 pts[3] = {{0, 0}, {0.5, 0.3}, {1, 1}};
  three.SetPoints(pts, 3, false);
  ASSERT_EQ(curve.SetCurve(&three, true), 0);
  QonZPoint inner;
  curve.CurveToScreen(&inner, 0.5, 0.3);
  EXPECT_EQ(inner, QonZPoint(56, 63));
  auto right = [&](int32_t x, int32_t y) {
    plat::InjectMouseButton(Screen(x, y), plat::kVkRButton, true);
    plat::InjectMouseButton(Screen(x, y), plat::kVkRButton, false);
    plat_test::Pump();
  };
  right(30, 20);  // empty space
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(curve.GetPointCount(), 3);
  right(inner.x + 1, inner.y - 2);
  EXPECT_EQ(curve.GetPointCount(), 2);
  EXPECT_EQ(got, std::vector<Curve>{(Curve{0, 0})});
  got.clear();
  right(11, 90);  // a curve keeps two points
  EXPECT_EQ(curve.GetPointCount(), 2);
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

TEST_F(CBrelToneCurveWndTest, DisabledWindowTakesNoEditsAndPaintsGrey) {
  auto click = [&](int32_t x, int32_t y) {
    curve.path.clear();
    curve.step = 0;
    plat::InjectMouseButton(Screen(x, y), plat::kVkLButton, true);
    plat::InjectMouseButton(Screen(x, y), plat::kVkLButton, false);
    plat_test::Pump();
  };
  curve.EnableWindow(false);
  EXPECT_FALSE(curve.IsEnabled());
  click(56, 45);
  EXPECT_EQ(curve.GetPointCount(), 2);
  curve.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(70, 20), plat::Rgb(128, 128, 128));
  curve.EnableWindow(true);
  click(56, 45);
  EXPECT_EQ(curve.GetPointCount(), 3);
  // The picture: the white background, the selected marker's light edge.
  curve.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(70, 20), plat::Rgb(255, 255, 255));
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(56 - 3, 45 - 3), plat::Rgb(255, 0, 0));
  EXPECT_EQ(curve.ClientBitmap()->GetPixel(5, 0), plat::Rgb(160, 160, 160));  // the output bar's frame
}

TEST(CBrelToneCurveRGBWnd, IndicatorAddsAPointToEachCurveAndDragsTheShownOne) {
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
  ASSERT_TRUE(rgb.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{10, 10, 276, 276}, parent.Handle(), 1101));
  rgb.CreateSurface();  // plot area 255 x 255
  QonZSplineCurve lifted;
  const QonZVector2 pts[3] = {{0, 0}, {0.5, 0.75}, {1, 1}};
  lifted.SetPoints(pts, 3, false);
  rgb.SetCurve(&lifted, TccbToneCurveRGB::kRed, false);
  rgb.SetChannel(TccbToneCurveRGB::kGreen, false);
  const uint8_t bgr[3] = {40, 100, 200};
  rgb.SetIndicator(bgr, true, false);
  got.clear();
  rgb.AddIndicatorPoints();
  struct Case {
    int32_t channel;
    double x;
  } cases[] = {{TccbToneCurveRGB::kMaster, (0.299 * 200 + 0.587 * 100 + 0.114 * 40) / 255},
               {TccbToneCurveRGB::kRed, 200.0 / 255}, {TccbToneCurveRGB::kGreen, 100.0 / 255},
               {TccbToneCurveRGB::kBlue, 40.0 / 255}};
  for (const Case& c : cases) {
    QonZSplineCurve curve;
    rgb.GetCurve(&curve, c.channel);
    ASSERT_EQ(curve.GetCount(), c.channel == TccbToneCurveRGB::kRed ? 4 : 3) << c.channel;
    const QonZVector2 added = curve.GetPoints()[c.channel == TccbToneCurveRGB::kRed && c.x > 0.5 ? 2 : 1];
    EXPECT_NEAR(added.x, c.x, 1.0 / 255) << c.channel;  // at the pixel under the indicator
  }
  // The green curve is shown: its new point is the selected one, and the
  // window told its parent.
  EXPECT_EQ(rgb.GetSelected(), 1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), (Curve{0, 0}));
  rgb.DestroyWindow();
  parent.DestroyWindow();
}
