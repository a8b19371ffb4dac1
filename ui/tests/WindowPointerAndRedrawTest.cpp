// The pointer over windows (WM_SETCURSOR, made cursors, mouse leave and
// hover) and redrawing (RedrawWindow, WM_SETREDRAW, LockWindowUpdate,
// ScrollWindowEx).
#include <gtest/gtest.h>

#include "ui/Cursor.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

void Pump() { MessageQueue::Current().DispatchPending(); }

TEST(Window, SetCursorAsksTheParentFirstWithTheHitTest) {
  LayerScope scope;
  Probe top, child;
  ASSERT_TRUE(top.Create(0, "top", kWsBorder | kWsVisible, Rect{0, 0, 200, 200}, {}));
  ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{20, 20, 80, 80}, top.Handle()));
  child.SetClassCursor(CursorShape::IBeam);
  bool parentTakes = false;
  top.handler = [&](Probe&, uint32_t m, WParam, LParam) -> std::optional<LResult> {
    if (m == kWmSetCursor && parentTakes) {
      SetCursor(CursorShape::SizeAll);
      return 1;
    }
    return std::nullopt;
  };
  struct Case {
    const char* what;
    Point at;
    bool parentTakes;
    Probe* window;
    int32_t hit;
    CursorShape shape;
  } cases[] = {
      {"over the child", {40, 40}, false, &child, kHtClient, CursorShape::IBeam},
      {"over the parent's client", {150, 150}, false, &top, kHtClient, CursorShape::Arrow},
      {"on the parent's border", {0, 100}, false, &top, kHtBorder, CursorShape::Arrow},
      {"the parent decides", {40, 40}, true, &child, kHtClient, CursorShape::SizeAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    parentTakes = c.parentTakes;
    SetCursor(CursorShape::Cross);
    c.window->seen.clear();
    InjectMouseMove(c.at);
    Pump();
    const plat_test::Seen* s = c.window->Last(kWmSetCursor);
    ASSERT_TRUE(s);
    EXPECT_EQ(WindowHandle{uint64_t(s->w)}, c.window->Handle());
    EXPECT_EQ(int16_t(LoWord(uintptr_t(s->l))), c.hit);
    EXPECT_EQ(HiWord(uintptr_t(s->l)), kWmMouseMove);
    EXPECT_EQ(CurrentCursor(), c.shape);
    // Before the mouse message itself.
    auto order = c.window->Numbers({kWmSetCursor, kWmMouseMove});
    EXPECT_EQ(order, (std::vector<uint32_t>{kWmSetCursor, kWmMouseMove}));
  }
  // A made cursor keeps its own hot spot.
  IconInfo info;
  info.isIcon = false;
  info.hotX = 3;
  info.hotY = 9;
  info.colour = Bitmap::CreateSection(16, 16, 32);
  info.mask = Bitmap::CreateSection(16, 16, 1);
  CursorShape made = CreateCursor(Icon::Create(info));
  EXPECT_GE(int32_t(made), kCustomCursorFirst);
  ASSERT_TRUE(CustomCursorIcon(made));
  EXPECT_EQ(CursorHotSpot(made).x, 3);
  EXPECT_EQ(CursorHotSpot(made).y, 9);
  EXPECT_FALSE(CustomCursorIcon(CursorShape::No));
  SetCursor(CursorShape::Arrow);
}

TEST(Window, TrackMouseEventReportsLeaveAndHover) {
  LayerScope scope;
  Probe a, b;
  ASSERT_TRUE(a.Create(0, "a", kWsVisible, Rect{0, 0, 100, 100}, {}));
  ASSERT_TRUE(b.Create(0, "b", kWsVisible, Rect{100, 0, 200, 100}, {}));
  InjectMouseMove({50, 50});
  Pump();
  ASSERT_TRUE(TrackMouseEvent({kTmeLeave | kTmeHover, a.Handle(), 300}));
  // Small moves stay in the hover box; a larger one starts the time again.
  scope.clock.Advance(200);
  InjectMouseMove({51, 51});
  InjectMouseMove({55, 50});
  Pump();
  scope.clock.Advance(250);
  Pump();
  EXPECT_TRUE(a.Numbers({kWmMouseHover}).empty());
  scope.clock.Advance(60);
  Pump();
  ASSERT_EQ(a.Numbers({kWmMouseHover}).size(), 1u);
  EXPECT_EQ(XFromLParam(a.Last(kWmMouseHover)->l), 55);
  // Hover reported once; leave still tracked.
  scope.clock.Advance(1000);
  Pump();
  EXPECT_EQ(a.Numbers({kWmMouseHover}).size(), 1u);
  InjectMouseMove({150, 50});
  InjectMouseMove({40, 50});
  InjectMouseMove({150, 50});
  Pump();
  EXPECT_EQ(a.Numbers({kWmMouseLeave}).size(), 1u);
  EXPECT_TRUE(b.Numbers({kWmMouseLeave}).empty());
  // Tracking a window not under the pointer reports the leave at once;
  // a cancelled one reports nothing.
  TrackMouseEvent({kTmeLeave, a.Handle()});
  Pump();
  EXPECT_EQ(a.Numbers({kWmMouseLeave}).size(), 2u);
  TrackMouseEvent({kTmeLeave, b.Handle()});
  TrackMouseEvent({kTmeLeave | kTmeCancel, b.Handle()});
  InjectMouseMove({50, 50});
  InjectMouseLeave();
  Pump();
  EXPECT_TRUE(b.Numbers({kWmMouseLeave}).empty());
}

TEST(Window, RedrawSetRedrawAndLockWindowUpdate) {
  LayerScope scope;
  Probe top, child;
  ASSERT_TRUE(top.Create(0, "top", kWsVisible, Rect{0, 0, 200, 200}, {}));
  ASSERT_TRUE(child.Create(0, "", kWsChild | kWsVisible, Rect{20, 20, 80, 80}, top.Handle()));
  Pump();
  auto paints = [](const Probe& p) { return p.Numbers({kWmPaint}).size(); };
  // Invalidate with the children and paint now: both paint, no Pump.
  Rect part{0, 0, 50, 50};
  top.RedrawWindow(&part, nullptr, kRdwInvalidate | kRdwAllChildren | kRdwUpdateNow);
  EXPECT_EQ(paints(top), 2u);
  EXPECT_EQ(paints(child), 2u);
  Rect u;
  EXPECT_FALSE(child.GetUpdateRect(&u));
  // Without kRdwAllChildren the child is left alone; validation empties.
  top.RedrawWindow(nullptr, nullptr, kRdwInvalidate);
  EXPECT_FALSE(child.GetUpdateRect(&u));
  top.RedrawWindow(nullptr, nullptr, kRdwValidate);
  EXPECT_FALSE(top.GetUpdateRect(&u));
  // WM_SETREDRAW off holds the painting of the window and its children.
  top.SendMessage(kWmSetRedraw, 0);
  top.InvalidateRect(nullptr);
  child.InvalidateRect(nullptr);
  Pump();
  EXPECT_EQ(paints(top), 2u);
  EXPECT_EQ(paints(child), 2u);
  top.SendMessage(kWmSetRedraw, 1);
  Pump();
  EXPECT_EQ(paints(top), 3u);
  EXPECT_EQ(paints(child), 3u);
  // A locked window paints nothing and its drawing goes nowhere; the
  // unlock repaints it with its children.
  ASSERT_TRUE(LockWindowUpdate(top.Handle()));
  EXPECT_FALSE(LockWindowUpdate(child.Handle()));
  child.InvalidateRect(nullptr);
  Pump();
  EXPECT_EQ(paints(child), 3u);
  ColorRef before = child.ClientBitmap()->GetPixel(5, 5);
  auto dc = child.GetDC();
  dc->FillRect(Rect{0, 0, 60, 60}, SolidBrush(before ^ 0xFFFFFF));
  child.ReleaseDC(std::move(dc));
  EXPECT_EQ(child.ClientBitmap()->GetPixel(5, 5), before);
  ASSERT_TRUE(LockWindowUpdate({}));
  Pump();
  EXPECT_EQ(paints(top), 4u);
  EXPECT_EQ(paints(child), 4u);
}

TEST(Window, ScrollWindowExMovesPixelsAndInvalidatesTheUncovered) {
  LayerScope scope;
  Probe w, inside, outside;
  ASSERT_TRUE(w.Create(0, "w", kWsVisible, Rect{0, 0, 100, 80}, {}));
  ASSERT_TRUE(inside.Create(0, "", kWsChild | kWsVisible, Rect{10, 10, 20, 20}, w.Handle()));
  ASSERT_TRUE(outside.Create(0, "", kWsChild | kWsVisible, Rect{70, 60, 90, 75}, w.Handle()));
  Pump();
  auto dc = w.GetDC();
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) dc->SetPixel(x, y, Rgb(uint32_t(x), uint32_t(y), 9));
  w.ReleaseDC(std::move(dc));
  Rect area{0, 0, 60, 50};
  Rect pending{30, 5, 40, 15};
  w.InvalidateRect(&pending, false);
  Region uncovered;
  Rect bounds;
  EXPECT_TRUE(w.ScrollWindowEx(0, 10, &area, nullptr, &uncovered, &bounds, kSwInvalidate | kSwScrollChildren));
  // Pixels moved down by 10 inside the area, untouched outside.
  EXPECT_EQ(w.ClientBitmap()->GetPixel(5, 25), Rgb(5, 15, 9));
  EXPECT_EQ(w.ClientBitmap()->GetPixel(70, 25), Rgb(70, 25, 9));
  EXPECT_EQ(bounds.left, 0);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.right, 60);
  EXPECT_EQ(bounds.bottom, 10);
  // The update region: the uncovered strip and the pending part moved.
  Region expect;
  expect.Union(Rect{0, 0, 60, 10});
  expect.Union(Rect{30, 15, 40, 25});
  EXPECT_EQ(w.UpdateRegion().Bounds().bottom, expect.Bounds().bottom);
  EXPECT_TRUE(w.UpdateRegion().Contains(35, 20));
  EXPECT_FALSE(w.UpdateRegion().Contains(35, 8 + 20));
  EXPECT_TRUE(w.UpdateRegion().Contains(59, 9));
  EXPECT_FALSE(w.UpdateRegion().Contains(35, 12));
  // Children inside the area move with it.
  EXPECT_EQ(inside.GetWindowRect().top, 20);
  EXPECT_EQ(outside.GetWindowRect().top, 60);
}

}  // namespace
