// The picture view's drags and zooms on the headless window layer, with
// input scripted at the drag's pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "QonG/ui/QonGTccbPicView.h"
#include "display/ui/tests/DisplayTestSupport.h"
#include "ui/Cursor.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

// An element with a fixed rectangle that counts the rectangles it renders.
class BoxElement : public QonZBSBase {
public:
  explicit BoxElement(QonZRect bounds) : bounds_(bounds) {}
  // Counts paints and draws nothing, so a test can tell whether a call led to a redraw.
  int16_t Render(QonZList*, const QonZRect&, void*, int32_t) override {
    ++renders;
    return 0;
  }
  void GetRect(QonZRect* out) override { *out = bounds_; }
  void GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) override {
    *out = outer ? outer->TransformRect(bounds_) : bounds_;
  }
  int32_t renders = 0;

private:
  QonZRect bounds_;
};

// A 200 x 100 client window over a 400 x 300 box. The drags run inside the call under test, so
// each test scripts the user through pauseHook, which moves the pointer or changes a key while the
// drag waits.
class QonGTccbPicViewTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_TRUE(window.Create(0, "view", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 200, 100}, {}));
    box = new BoxElement(QonZRect(0, 0, 400, 300));
    ASSERT_EQ(layer.InsertElement(box, -2, nullptr, nullptr, true, 0), 0);
    display = std::make_unique<QonGLayerDisp>(&painter);
    // The window has to exist by now, because the view takes its client rectangle from it here.
    view.Attach(window.Handle(), display.get());
    // Each look at the clock moves it on by 16, so the view sees time pass without any sleep.
    view.clockHook = [this] { return now += 16; };
    plat::SetSwapMouseButtons(false);
  }
  void TearDown() override {
    plat::SetSwapMouseButtons(false);
    plat::ResetKeyStates();
    // A test may have destroyed the window itself. The display holds the address of the base
    // fixture's painter, so it is dropped before the base teardown.
    if (window.IsAlive()) window.DestroyWindow();
    display.reset();
    DisplayTest::TearDown();
  }
  // Takes client coordinates like the drag calls do, while the cursor is set in screen
  // coordinates.
  void MoveTo(int32_t x, int32_t y) {
    plat::Point s = window.ClientToScreen(plat::Point{x, y});
    plat::SetCursorPos(s);
  }
  double Scale() { return display->GetView().GetScale(); }

  // Declared before the window, so it is constructed earlier and destroyed later than the window.
  plat_test::LayerScope scope;
  plat_test::Probe window;
  QonZLayer layer;
  BoxElement* box = nullptr;
  std::unique_ptr<QonGLayerDisp> display;
  QonGDevelopPicView view;
  uint32_t now = 0;
};

TEST_F(QonGTccbPicViewTest, AttachTakesTheClientRectangleAsRenderArea) {
  EXPECT_EQ(view.client, QonZRect(0, 0, 200, 100));
  EXPECT_EQ(display->GetRenderArea(), QonZRect(0, 0, 200, 100));
  // The span between the limits is 2147483646, which still fits in an int32_t.
  EXPECT_EQ(view.scrollLimits, QonZRect(-1073741823, -1073741823, 1073741823, 1073741823));
  EXPECT_EQ(view.smoother.maximumLength, 3);
}

// The hook checks the scale for the pointer's present place, then moves on to the next place.
// After the last one it releases the right button, which ends DragZoom.
TEST_F(QonGTccbPicViewTest, DragZoomFollowsTheFourthPowerAndABackDragChangesNothing) {
  const QonZPoint start(100, 50);
  // Offsets from the start point, not from the previous move. The last one returns to the start,
  // which is what makes the final scale 1 and the changed flag false.
  struct Move {
    int32_t dx, dy;
  } moves[] = {{64, 0}, {128, 128}, {0, 40}, {-300, 0}, {-100, -200}, {30, -60}, {0, 0}};
  size_t next = 0;
  int32_t checked = 0;
  int32_t waits = 0;
  Move at{0, 0};
  view.pauseHook = [&] {
    // A move of (64, 0) gives t = 320 and a scale of 1.25 to the fourth, 2.44140625. A move of
    // (-300, 0) gives -44, held at 0, so the wanted scale becomes kMinZoom.
    double t = std::clamp(256.0 + at.dx + at.dy, 0.0, 8192.0);
    double want = std::clamp(std::pow(t / 256.0, 4.0), QonGTccbPicView::kMinZoom, QonGTccbPicView::kMaxZoom);
    // The smoothed pointer may need a few more passes to reach the pointer.
    if (std::fabs(Scale() - want) > want * 1e-9 && ++waits < 50) return;
    // Reached when the scale fits or at the fiftieth wait, so a scale that never arrives fails
    // here instead of keeping the drag going for ever.
    EXPECT_NEAR(Scale(), want, want * 1e-9) << at.dx << "," << at.dy;
    waits = 0;
    ++checked;
    if (next < std::size(moves)) {
      at = moves[next++];
      MoveTo(start.x + at.dx, start.y + at.dy);
    } else {
      plat::SetKeyDown(plat::kVkRButton, false);
    }
  };
  MoveTo(start.x, start.y);
  plat::SetKeyDown(plat::kVkRButton, true);
  // Starts as true so that the false expected below must have been written by the call.
  bool changed = true;
  EXPECT_EQ(view.DragZoom(screen.get(), start.x, start.y, &layer, 1, &changed), 0);
  // Seven moves and the check at the start point before the first move make eight.
  EXPECT_EQ(checked, static_cast<int32_t>(std::size(moves)) + 1);
  EXPECT_FALSE(changed);
  EXPECT_DOUBLE_EQ(Scale(), 1.0);
  EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
  EXPECT_EQ(layer.GetRenderMode(), 1000);
}

TEST_F(QonGTccbPicViewTest, ZoomAtKeepsTheImagePointUnderTheDestination) {
  struct Case {
    double scale;
    QonZPoint point;
    bool hasDestination;
    QonZPoint destination;
  } cases[] = {{2.0, {50, 40}, true, {120, 60}}, {0.37, {10, 90}, false, {}}, {7.5, {199, 0}, true, {3, 99}}};
  for (const Case& c : cases) {
    ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(1.5, QonZVector2(-20.25, 7.5))), 0);
    QonZScaleOffset before = display->GetView();
    // The image point under c.point is worked out with the old view. Sending it through the new
    // view afterwards shows where the zoom has put it.
    QonZVector2 image = before.InverseTransformPoint(QonZVector2(c.point.x, c.point.y));
    EXPECT_EQ(view.ZoomAt(screen.get(), &layer, c.scale, &c.point, c.hasDestination ? &c.destination : nullptr,
                          false),
              0);
    QonZVector2 now = display->GetView().Transform(image);
    QonZPoint want = c.hasDestination ? c.destination : c.point;
    // One pixel of difference is allowed for the position, while the scale has to be met exactly.
    EXPECT_NEAR(now.x, want.x, 1.0);
    EXPECT_NEAR(now.y, want.y, 1.0);
    EXPECT_DOUBLE_EQ(Scale(), c.scale);
  }
}

// A refused scale must leave no trace: scale and offset stay as they were and nothing is painted.
TEST_F(QonGTccbPicViewTest, ZoomAtRefusesScalesThatAreNotPositiveAndFinite) {
  ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset(2.0, QonZVector2(5, 6))), 0);
  const double bad[] = {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()};
  for (double s : bad) {
    box->renders = 0;
    EXPECT_EQ(view.ZoomAt(screen.get(), &layer, s, nullptr, nullptr, true), QON_ZSCALEOFFSET_ERR_SCALE) << s;
    EXPECT_DOUBLE_EQ(Scale(), 2.0);
    EXPECT_EQ(display->GetView().GetIntOffset(), QonZPoint(5, 6));
    EXPECT_EQ(box->renders, 0);
  }
}

TEST_F(QonGTccbPicViewTest, SameScaleWithTheScrollFlagScrollsAndScrollByCentres) {
  const QonZPoint p(10, 10), d(30, 50);
  EXPECT_EQ(view.ZoomAt(screen.get(), &layer, 1.0, &p, &d, true), 0);
  // The view moves by destination minus point: (30 - 10, 50 - 10) = (20, 40).
  EXPECT_EQ(display->GetView().GetIntOffset(), QonZPoint(20, 40));
  // Without the flag it only redraws.
  EXPECT_EQ(view.ZoomAt(screen.get(), &layer, 1.0, &p, &d, false), 0);
  // The same points would have moved it on to (40, 80) had the call scrolled again.
  EXPECT_EQ(display->GetView().GetIntOffset(), QonZPoint(20, 40));

  // With no distance given, the layer's bounding box is centred on (100, 50), the middle of the
  // client rectangle.
  EXPECT_EQ(view.ScrollBy(screen.get(), &layer, nullptr), 0);
  QonZRect b;
  QonZScaleOffset v = display->GetView();
  layer.GetBoundingRect(&b, &v);
  EXPECT_EQ((b.left + b.right) / 2, 100);
  EXPECT_EQ((b.top + b.bottom) / 2, 50);
}

// Mode 0 takes the primary button, 1 the secondary and 2 either one. Swapping the mouse buttons
// exchanges which key counts as primary.
TEST_F(QonGTccbPicViewTest, DragScrollHonoursButtonsAndSwappedButtons) {
  struct Case {
    const char* name;
    bool swapped;
    int32_t mode;
    int32_t button;
    bool scrolls;
  } cases[] = {
      {"left as primary", false, 0, plat::kVkLButton, true},
      {"right is not primary", false, 0, plat::kVkRButton, false},
      {"right as primary when swapped", true, 0, plat::kVkRButton, true},
      {"left as secondary when swapped", true, 1, plat::kVkLButton, true},
      {"either", false, 2, plat::kVkRButton, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case whose button starts no drag may leave that key down, as only the hook releases it, so
    // each case begins with the keys cleared.
    plat::ResetKeyStates();
    plat::SetSwapMouseButtons(c.swapped);
    ASSERT_EQ(display->LayerZoomUpdate(QonZScaleOffset()), 0);
    int32_t pauses = 0;
    // The first pause moves the pointer and any later one releases the button, so the drag sees
    // the move before its end.
    view.pauseHook = [&] {
      if (pauses++ == 0) {
        MoveTo(70, 80);
      } else {
        plat::SetKeyDown(c.button, false);
      }
    };
    MoveTo(50, 50);
    plat::SetKeyDown(c.button, true);
    bool changed = false;
    EXPECT_EQ(view.DragScroll(screen.get(), 50, 50, &layer, c.mode, &changed), 0);
    EXPECT_EQ(changed, c.scrolls);
    // From (50, 50) to (70, 80) the picture follows the pointer by (20, 30).
    EXPECT_EQ(display->GetView().GetIntOffset(), c.scrolls ? QonZPoint(20, 30) : QonZPoint(0, 0));
  }
}

TEST_F(QonGTccbPicViewTest, WaitingLeftDoubleClickSkipsTheDragButRedraws) {
  MoveTo(50, 50);
  plat::SetKeyDown(plat::kVkLButton, true);
  ASSERT_TRUE(window.PostMessage(plat::kWmLButtonDblClk, 0, 0));
  view.pauseHook = [&] {
    // Releasing the button as well lets a drag that wrongly runs come to an end, so the test fails
    // rather than hangs.
    ADD_FAILURE() << "the drag ran";
    plat::SetKeyDown(plat::kVkLButton, false);
  };
  MoveTo(90, 90);
  // Cleared just before the call, so the count below comes from DragScroll alone.
  box->renders = 0;
  bool changed = true;
  EXPECT_EQ(view.DragScroll(screen.get(), 50, 50, &layer, 0, &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_GT(box->renders, 0);
}

// The button stays down throughout, so only the loss of the capture or of the window can end the
// drag. A third pause means that it went on.
TEST_F(QonGTccbPicViewTest, LostCaptureOrAGoneWindowEndsTheDrag) {
  struct Case {
    const char* name;
    bool destroy;
  } cases[] = {{"capture lost", false}, {"window gone", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that destroyed the window leaves none for the next, which then gets a new one and
    // attaches the view to it.
    if (!window.IsAlive()) {
      ASSERT_TRUE(window.Create(0, "view", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 200, 100}, {}));
      view.Attach(window.Handle(), display.get());
    }
    int32_t pauses = 0;
    view.pauseHook = [&] {
      ++pauses;
      if (pauses == 1) {
        MoveTo(60, 60);
      } else if (pauses == 2) {
        if (c.destroy) {
          window.DestroyWindow();
        } else {
          plat::ReleaseCapture();
        }
      } else {
        ADD_FAILURE() << "the drag went on";
        plat::SetKeyDown(plat::kVkLButton, false);
      }
    };
    MoveTo(50, 50);
    plat::SetKeyDown(plat::kVkLButton, true);
    // The changed flag may be null when the caller has no use for it.
    EXPECT_EQ(view.DragScroll(screen.get(), 50, 50, &layer, 0, nullptr), 0);
    EXPECT_EQ(pauses, 2);
    plat::SetKeyDown(plat::kVkLButton, false);
  }
}

}  // namespace
