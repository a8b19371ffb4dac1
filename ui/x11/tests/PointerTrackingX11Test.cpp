// Pointer input on a private Xvfb without a window manager: XTest motion
// over a dropped combo list moves its highlight row by row (and the list
// is repainted so its owner sees each change), and after the program moves
// its own top-level windows the layer's screen positions agree with the
// server's (XTranslateCoordinates) and XTest clicks land where the pointer
// is. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <vector>

#include "ui/ComboBox.h"
#include "ui/ListBox.h"
#include "ui/MessageQueue.h"
#include "ui/x11/tests/XvfbFixture.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::Point;
using plat::Rect;

// A top-level window that records its clicks (client coordinates) and the
// list rows current each time a child list is painted.
class Recorder : public plat::Window {
public:
  std::vector<Point> clicks;
  std::vector<int32_t> paintedRows;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmLButtonDown) clicks.push_back({plat::XFromLParam(l), plat::YFromLParam(l)});
    if (m == plat::kWmCtlColorListBox)
      paintedRows.push_back(int32_t(plat::SendMessage(plat::WindowHandle::FromLParam(l), plat::kLbGetCurSel)));
    return plat::Window::WindowProc(m, w, l);
  }
};

class PointerTrackingX11 : public plat_test::XvfbFixture<800, 600> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  // Where the server has the X window's origin on the root.
  Point ServerOrigin(plat::WindowHandle h) {
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(Dpy(), backend_->XWindowOf(h), DefaultRootWindow(Dpy()), 0, 0, &x, &y, &child);
    return {x, y};
  }
#if QON_HAVE_XTEST
  void MoveTo(Point p) {
    XTestFakeMotionEvent(Dpy(), -1, p.x, p.y, 0);
    XSync(Dpy(), False);
    Pump();
  }
  void Click(Point p) {
    MoveTo(p);
    XTestFakeButtonEvent(Dpy(), 1, True, 0);
    XTestFakeButtonEvent(Dpy(), 1, False, 0);
    XSync(Dpy(), False);
    Pump();
  }
#endif
};

#if QON_HAVE_XTEST
TEST_F(PointerTrackingX11, MotionOverADroppedListMovesItsHighlightAndRepaintsItForTheOwner) {
  Recorder host;
  ASSERT_TRUE(host.Create(0, "combo", plat::kWsPopup | plat::kWsVisible, Rect{60, 40, 300, 120}, {}));
  plat::ComboBox combo;
  ASSERT_TRUE(combo.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kCbsDropDownList, Rect{10, 10, 200, 200},
                           host.Handle(), 5));
  for (const char* text : {"zero", "one", "two", "three", "four"})
    combo.SendMessage(plat::kCbAddString, 0, plat::LParam(text));
  combo.SendMessage(plat::kCbSetCurSel, 0);
  plat::SetActiveWindow(host.Handle());
  Pump();
  Rect button = combo.ButtonRect();
  Click(combo.ClientToScreen({button.left + 4, button.top + 4}));
  ASSERT_TRUE(combo.IsDropped());
  plat::ListBox* list = combo.List();
  ASSERT_EQ(ServerOrigin(list->Handle()).y, list->GetWindowRect().top);
  for (int32_t row : {3, 1, 4, 2}) {
    host.paintedRows.clear();
    Rect r = list->ItemRect(row);
    MoveTo(list->ClientToScreen({r.left + 20, (r.top + r.bottom) / 2}));
    EXPECT_EQ(list->CurSel(), row) << "row " << row;
    EXPECT_NE(std::find(host.paintedRows.begin(), host.paintedRows.end(), row), host.paintedRows.end())
        << "list not repainted for row " << row;
  }
  EXPECT_TRUE(combo.IsDropped());
  EXPECT_EQ(combo.SendMessage(plat::kCbGetCurSel), 0);
  Rect r = list->ItemRect(2);
  Click(list->ClientToScreen({r.left + 20, (r.top + r.bottom) / 2}));
  EXPECT_FALSE(combo.IsDropped());
  EXPECT_EQ(combo.SendMessage(plat::kCbGetCurSel), 2);
}

TEST_F(PointerTrackingX11, AfterTheProgramMovesItsWindowsClicksLandUnderThePointer) {
  struct Case {
    const char* name;
    uint32_t style;
  };
  const Case cases[] = {
      {"managed", plat::kWsOverlapped | plat::kWsCaption},
      {"override-redirect", plat::kWsPopup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder w;
    ASSERT_TRUE(w.Create(0, "moved", c.style | plat::kWsVisible, Rect{40, 30, 240, 170}, {}));
    plat::SetActiveWindow(w.Handle());
    Pump();
    // Moves and resizes in a row, before the server's notices come back,
    // then a move alone.
    w.MoveWindow(300, 200, 220, 160, true);
    w.MoveWindow(120, 260, 180, 150, true);
    w.SetWindowPos({}, 350, 90, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
    for (int i = 0; i < 3; ++i) Pump();
    EXPECT_EQ(w.GetWindowRect().left, 350);
    EXPECT_EQ(w.GetWindowRect().top, 90);
    EXPECT_EQ(w.GetWindowRect().Width(), 180);
    EXPECT_EQ(w.GetWindowRect().Height(), 150);
    Point server = ServerOrigin(w.Handle());
    EXPECT_EQ(server.x, 350);
    EXPECT_EQ(server.y, 90);
    XWindowAttributes a{};
    XGetWindowAttributes(Dpy(), backend_->XWindowOf(w.Handle()), &a);
    EXPECT_EQ(a.width, 180);
    EXPECT_EQ(a.height, 150);
    Point origin = w.ClientToScreen({0, 0});
    Point want{25, 40};
    Click({origin.x + want.x, origin.y + want.y});
    ASSERT_EQ(w.clicks.size(), 1u);
    EXPECT_EQ(w.clicks[0].x, want.x);
    EXPECT_EQ(w.clicks[0].y, want.y);
    EXPECT_EQ(w.ScreenToClient({origin.x + want.x, origin.y + want.y}).x, want.x);
  }
}

// Someone else moves a window of ours (xdotool windowmove, or a notice a
// window manager sends): the layer follows the server.
TEST_F(PointerTrackingX11, MovesMadeOutsideTheProgramAreFollowed) {
  Recorder w;
  ASSERT_TRUE(w.Create(0, "outside", plat::kWsOverlapped | plat::kWsCaption | plat::kWsVisible, Rect{40, 30, 240, 170},
                       {}));
  Pump();
  ::Window x = backend_->XWindowOf(w.Handle());
  XMoveWindow(Dpy(), x, 210, 120);
  XSync(Dpy(), False);
  for (int i = 0; i < 2; ++i) Pump();
  EXPECT_EQ(w.GetWindowRect().left, 210);
  EXPECT_EQ(w.GetWindowRect().top, 120);
  // A synthetic notice (what a window manager sends after moving a frame).
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.event = x;
  e.xconfigure.window = x;
  e.xconfigure.x = 260;
  e.xconfigure.y = 150;
  e.xconfigure.width = 200;
  e.xconfigure.height = 140;
  XSendEvent(Dpy(), x, False, StructureNotifyMask, &e);
  XSync(Dpy(), False);
  for (int i = 0; i < 2; ++i) Pump();
  EXPECT_EQ(w.GetWindowRect().left, 260);
  EXPECT_EQ(w.GetWindowRect().top, 150);
}
#endif

}  // namespace
