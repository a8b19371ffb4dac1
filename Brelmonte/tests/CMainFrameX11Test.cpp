// The main frame on a private Xvfb: the program's class and the minimum
// size as xprop reads them, F7 through XTest reaching the main dialog as
// key index 6, an XTest click on the open-file button's arrow opening the
// history popup, and import's screenshot equal to the headless picture.
// Skipped, saying so, when Xvfb, xprop or import is not installed.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/CMainFrame.h"
#include "Brelmonte/tests/CMainFrameDouble.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "ui/PopupMenu.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

using frametest::DialogScope;
using frametest::MainDialogDouble;

// A frame that ends every popup as soon as it idles, noting what was open.
class WatchedFrame : public CMainFrame {
public:
  size_t openMenus = 0;
  int32_t firstItems = -1;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmEnterIdle && w == plat::kMsgfMenu) {
      const std::vector<plat::WindowHandle> open = plat::OpenMenuWindows();
      openMenus = std::max(openMenus, open.size());
      if (!open.empty())
        if (auto* p = dynamic_cast<plat::PopupMenuWindow*>(plat::Window::FromHandle(open[0])))
          firstItems = p->GetMenu()->GetMenuItemCount();
      plat::EndMenu();
      return 0;
    }
    return CMainFrame::WindowProc(m, w, l);
  }
};

class CMainFrameX11 : public plat_test::XvfbFixture<1024, 768> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  void Read() {
    XSync(Dpy(), False);
    backend_->ProcessEvents();
    plat::MessageQueue::Current().DispatchPending();
  }
  // The frame with its bars in a fixed state.
  bool Make(CMainFrame& frame) {
    CMainFrameSetup setup;
    setup.installFolder = QON_RESOURCES_DIR;
    frame.SetQuitOnDestroy(false);
    if (!frame.CreateMainFrame(setup)) return false;
    frame.MoveWindow(10, 10, 900, 620, false);
    frame.ShowToolBar(true);
    frame.ShowWindow(plat::kSwShow);
    frame.SetStatusText(1, "/home/user/写真/2024/IMG_0001.CRW");
    Pump();
    return true;
  }
};

TEST_F(CMainFrameX11, XpropShowsTheProgramClassAndTheMinimumSize) {
  if (plat_test::FindOnPath("xprop").empty()) QON_SKIP_WITHOUT_TOOL("xprop", "x11-utils");
  CMainFrame frame;
  ASSERT_TRUE(Make(frame));
  backend_->Sync();
  const std::string props = plat_test::RunAndRead({"xprop", "-display", server_->Display(), "-id", Id(frame.Handle())});
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"brelmonte\""), std::string::npos) << props;
  EXPECT_NE(props.find("program specified minimum size: 800 by 600"), std::string::npos) << props;
  frame.DestroyWindow();
  Pump();
}

TEST_F(CMainFrameX11, XTestKeysAndTheDropDownArrowReachTheFrame) {
  QonGGlobal global;
  bool owned = false;
  QonGGlobal* previous = QonGSwapGlobal(&global, false, &owned);
  for (int i = 2; i >= 0; --i) {
    QonYPathSpecA file;
    ASSERT_EQ(file.SetText(("/p/f" + std::to_string(i) + ".CRW").c_str()), 0);
    AddFileHistory(&global.settings, file);
  }
  {
    WatchedFrame frame;
    ASSERT_TRUE(Make(frame));
    MainDialogDouble d;
    DialogScope scope(&d);
    plat::SetActiveWindow(frame.Handle());
    XSetInputFocus(Dpy(), backend_->XWindowOf(frame.Handle()), RevertToParent, CurrentTime);
    Read();
    const KeyCode f7 = XKeysymToKeycode(Dpy(), XK_F7);
    XTestFakeKeyEvent(Dpy(), f7, True, 0);
    XTestFakeKeyEvent(Dpy(), f7, False, 0);
    Read();
    Read();
    EXPECT_EQ(d.keys, std::vector<int32_t>{6});

    plat::ToolBar& bar = frame.ToolBar();
    const plat::Rect r = bar.GetItemRect(bar.CommandToIndex(32808));
    const plat::Point arrow = bar.ClientToScreen({r.right - 4, (r.top + r.bottom) / 2});
    XTestFakeMotionEvent(Dpy(), -1, arrow.x, arrow.y, 0);
    Read();
    XTestFakeButtonEvent(Dpy(), 1, True, 0);
    Read();
    XTestFakeButtonEvent(Dpy(), 1, False, 0);
    Read();
    EXPECT_EQ(frame.openMenus, 1u) << "the history popup opened";
    EXPECT_EQ(frame.firstItems, 3);
    EXPECT_TRUE(d.calls.empty()) << "ended without a choice";
    frame.DestroyWindow();
    Pump();
  }
  QonGSwapGlobal(previous, owned, &owned);
}

TEST_F(CMainFrameX11, ScreenshotEqualsTheHeadlessPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  CMainFrame frame;
  ASSERT_TRUE(Make(frame));
  frame.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwAllChildren | plat::kRdwUpdateNow);
  Pump();
  EXPECT_EQ(ScreenshotDifference(frame), 0);
  frame.DestroyWindow();
  Pump();
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
