// Menus and the frame window on a private Xvfb: the popup is
// override-redirect and holds the pointer and keyboard grabs (an XTest
// click outside closes it and reaches no window), the frame is managed with
// its minimum size in WM_NORMAL_HINTS and starts maximised in
// _NET_WM_STATE (as xprop reads them), and import's screenshots equal the
// headless pictures. Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "ui/FrameWindow.h"
#include "ui/MessageQueue.h"
#include "ui/PopupMenu.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::Rect;

// A frame whose onIdle callback lets a test act while a menu is open: TrackPopupMenu does not
// return until the menu closes, but the frame still gets kWmEnterIdle in the meantime.
class Frame : public plat::FrameWindow {
public:
  std::function<void()> onIdle;
  std::vector<uint32_t> seen;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmEnterIdle && onIdle) {
      // The callback is moved out and cleared before it runs, so a further idle message, even one
      // that arrives during the call, does not start it again. A moved-from std::function has no
      // specified content, hence the explicit nullptr.
      auto f = std::move(onIdle);
      onIdle = nullptr;
      f();
    }
    if (m == plat::kWmTimer && w == 77) plat::EndMenu();  // a bound if the click never comes
    return plat::FrameWindow::WindowProc(m, w, l);
  }
};

// Notes each message before the base class handles it, so a button message in the list proves that
// a click got through to this window.
class Underneath : public plat::Window {
public:
  std::vector<uint32_t> seen;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    seen.push_back(m);
    return plat::Window::WindowProc(m, w, l);
  }
};

// Builds a fresh bar on each call. One test attaches the whole bar to the frame, the other opens
// submenu 0, File, as a popup with a plain, a checked and a greyed entry around a separator.
plat::MenuPtr BarMenu() {
  plat::MenuPtr file = plat::Menu::Create(), help = plat::Menu::Create();
  file->AppendMenu(plat::kMfString, 101, "&Open...\tCtrl+O");
  file->AppendSeparator();
  file->AppendMenu(plat::kMfChecked, 102, "&Checked");
  file->AppendMenu(plat::kMfGrayed, 103, "&Greyed");
  help->AppendMenu(plat::kMfString, 301, "&About");
  plat::MenuPtr bar = plat::Menu::Create();
  bar->AppendPopup(plat::kMfString, file, "&File");
  bar->AppendPopup(plat::kMfString, help, "&Help");
  return bar;
}

class FrameWindowX11 : public plat_test::XvfbFixture<1024, 768> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
};

TEST_F(FrameWindowX11, ManagedWithItsMinimumSizeStartsMaximisedAndShowsTheHeadlessPicture) {
  // Checked first because most of the test reads xprop's output; import is needed for the last
  // check only and is looked up there.
  if (plat_test::FindOnPath("xprop").empty()) QON_SKIP_WITHOUT_TOOL("xprop", "x11-utils");
  Frame frame;
  ASSERT_TRUE(frame.CreateFrame("メインフレーム", Rect{0, 0, 900, 650}));
  // Minimum size, menu and bars are all set before the window is shown, so the properties and the
  // picture read below include them.
  frame.SetMinTrackSize(plat::Size{800, 600});
  frame.SetMenu(BarMenu());
  plat::ToolBar tools;
  ASSERT_TRUE(tools.Create(plat::kWsChild | plat::kWsVisible | plat::kTbStyleFlat, frame.Handle(), 59392));
  tools.AddButtons({{-1, 1, plat::kTbStateEnabled, plat::kBtnsButton, 0},
                    {-1, 0, 0, plat::kBtnsSep, 0},
                    {-1, 2, plat::kTbStateEnabled | plat::kTbStateChecked, plat::kBtnsCheck, 0}});
  plat::StatusBar status;
  ASSERT_TRUE(status.Create(plat::kWsChild | plat::kWsVisible | plat::kSbarsSizeGrip, frame.Handle(), 59393));
  status.SetParts({200, 400, -1});
  status.SetPartText(0, "準備完了");
  frame.SetToolBar(&tools);
  frame.SetStatusBar(&status);
  frame.ShowWindow(plat::kSwShowMaximized);
  Pump();
  // The UTF-8 locale makes xprop print the title as characters, which the _NET_WM_NAME check below
  // searches for literally.
  std::string props = plat_test::RunAndRead(
      {"env", "LC_ALL=C.UTF-8", "xprop", "-display", server_->Display(), "-id", Id(frame.Handle())});
  EXPECT_NE(props.find("program specified minimum size: 800 by 600"), std::string::npos) << props;
  // A plain text search, so it also fixes the order of the two atoms: vertical first, then
  // horizontal.
  EXPECT_NE(props.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ"),
            std::string::npos)
      << props;
  EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"メインフレーム\""), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << props;
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), backend_->XWindowOf(frame.Handle()), &attrs));
  EXPECT_FALSE(attrs.override_redirect);
  // The whole 1024 by 768 screen of the fixture, not the 900 by 650 the frame was created with.
  EXPECT_EQ(frame.GetWindowRect(), (Rect{0, 0, 1024, 768}));
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  EXPECT_EQ(ScreenshotDifference(frame), 0);
}

#if QON_HAVE_XTEST
// The checks on the open menu run inside onIdle, while TrackPopupMenu is still busy. They leave
// their results in locals, which are compared after it returns.
TEST_F(FrameWindowX11, PopupIsOverrideRedirectHoldsTheGrabsAndAnOutsideClickReachesNoWindow) {
  Frame frame;
  ASSERT_TRUE(frame.CreateFrame("frame", Rect{0, 0, 640, 480}));
  frame.ShowWindow(plat::kSwShow);
  Underneath below;
  // Covers x 700 to 900 and y 400 to 600. The frame ends at x 640 and the menu opens at 100, 100,
  // so a click at 800, 500 is over this window alone.
  ASSERT_TRUE(below.Create(0, "below", plat::kWsVisible, Rect{700, 400, 900, 600}, {}));
  plat::SetActiveWindow(frame.Handle());
  Pump();
  // Forgets the messages from creation and activation, so what is found later came after this
  // point.
  below.seen.clear();
  Display* d = Dpy();
  bool overrideRedirect = false, viewable = false;
  // Start values that no grab call returns, so the checks fail if the callback never ran. In the
  // same way popupDiff stays at -2 when no screenshot was taken, and its comparison is then left
  // out.
  int pointerGrab = -1, keyboardGrab = -1;
  long popupDiff = -2;
  frame.onIdle = [&] {
    std::vector<plat::WindowHandle> open = plat::OpenMenuWindows();
    // Inside the lambda a failed ASSERT leaves only the lambda. The click is then not sent, and
    // timer 77 closes the menu.
    ASSERT_EQ(open.size(), 1u);
    backend_->Sync();
    XWindowAttributes a;
    if (XGetWindowAttributes(d, backend_->XWindowOf(open[0]), &a)) {
      overrideRedirect = a.override_redirect;
      viewable = a.map_state == IsViewable;
    }
    // Another client cannot take the pointer or the keyboard now.
    if (Display* other = XOpenDisplay(server_->Display().c_str())) {
      // This needs a second connection: AlreadyGrabbed is the answer when another client holds the
      // grab, while the holder itself may grab again.
      pointerGrab = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync,
                                 GrabModeAsync, None, None, CurrentTime);
      keyboardGrab = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
      XCloseDisplay(other);
    }
    // Has to come before the click below, which closes the menu.
    if (!plat_test::FindOnPath("import").empty()) popupDiff = ScreenshotDifference(*plat::Window::FromHandle(open[0]));
    XTestFakeMotionEvent(d, -1, 800, 500, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XSync(d, False);
  };
  // Must be running before TrackPopupMenu is entered. After five seconds the frame's WindowProc
  // calls EndMenu, so a lost click leads to failed checks and not to a hang.
  frame.SetTimer(77, 5000);
  plat::MenuPtr menu = BarMenu()->GetSubMenu(0);
  // With kTpmReturnCmd the result is the chosen command, such as 101 for Open; 0 means the menu
  // closed without a choice.
  EXPECT_EQ(plat::TrackPopupMenu(menu, plat::kTpmReturnCmd, 100, 100, frame.Handle()), 0);
  frame.KillTimer(77);
  EXPECT_TRUE(overrideRedirect);
  EXPECT_TRUE(viewable);
  EXPECT_EQ(pointerGrab, AlreadyGrabbed);
  EXPECT_EQ(keyboardGrab, AlreadyGrabbed);
  if (popupDiff != -2) {
    EXPECT_EQ(popupDiff, 0);  // import saw the headless picture of the menu
  }
  // Delivers whatever is still queued, so a click that leaked through would be in the list before
  // it is searched.
  Pump();
  for (uint32_t m : below.seen) {
    EXPECT_NE(m, plat::kWmLButtonDown);
    EXPECT_NE(m, plat::kWmLButtonUp);
  }
  EXPECT_TRUE(plat::OpenMenuWindows().empty());
  // The grabs went with the menu.
  if (Display* other = XOpenDisplay(server_->Display().c_str())) {
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                           None, CurrentTime),
              GrabSuccess);
    EXPECT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    // Closing the connection releases the two grabs just taken. While they lasted, the click that
    // follows would have gone to this client.
    XCloseDisplay(other);
  }
  // The window below still takes a click once the menu is gone.
  XTestFakeMotionEvent(d, -1, 800, 500, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XSync(d, False);
  Pump();
  // The same point as the earlier click, which shows that the silence then was due to the grab and
  // not to a badly aimed click.
  EXPECT_NE(std::find(below.seen.begin(), below.seen.end(), plat::kWmLButtonDown), below.seen.end());
}
#endif

}  // namespace
