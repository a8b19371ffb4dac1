// The folder picker on a private Xvfb: a click through XTest selects a
// folder of the desktop, the Right key expands it and a second one goes to
// its child, Return confirms, and import's screenshot equals the headless
// picture. Skipped, saying so, when Xvfb or import is missing.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Brelmonte/CDlgFolderSelect.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "platform/tests/TempFolder.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;
using Picker = stepped_test::Stepped<CDlgFolderSelect>;

class CDlgFolderSelectX11 : public plat_test::XvfbFixture<1024, 768> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  void Key(KeySym sym) {
    const KeyCode k = XKeysymToKeycode(Dpy(), sym);
    XTestFakeKeyEvent(Dpy(), k, True, 0);
    XTestFakeKeyEvent(Dpy(), k, False, 0);
    XSync(Dpy(), False);
  }
  void Click(plat::Point screen) {
    XTestFakeMotionEvent(Dpy(), -1, screen.x, screen.y, 0);
    XTestFakeButtonEvent(Dpy(), 1, True, 0);
    XTestFakeButtonEvent(Dpy(), 1, False, 0);
    XSync(Dpy(), False);
  }
};

TEST_F(CDlgFolderSelectX11, XTestExpandsAndSelectsAFolderAndOkReturnsIt) {
  qon_test::TempFolder tmp;
  const std::string desktop = tmp.File("home/Desktop");
  fs::create_directories(desktop + "/Alpha/sub");
  fs::create_directories(desktop + "/beta");
  QonFolderTreeCtrl::Source source;
  source.desktop = desktop;
  source.home = source.pictures = source.documents = tmp.File("home");
  source.mountInfoGiven = true;

  Picker d(false, -1, false, {});
  d.SetTreeSource(source);
  d.SetPathText(desktop + "/beta");
  std::string reached;
  long difference = -2;
  int32_t waits = 0, phase = 0;
  auto selected = [](Picker& s) { return s.Tree()->GetSelectedPath(); };
  // Polls until the server's events have arrived, one phase at a time.
  std::function<void(Picker&)> poll = [&](Picker& s) {
    if (phase == 0 && selected(s) == desktop + "/Alpha") {
      Key(XK_Right);  // expands
      Key(XK_Right);  // its first child
      phase = 1;
    } else if (phase == 1 && selected(s) == desktop + "/Alpha/sub") {
      reached = selected(s);
      s.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwAllChildren | plat::kRdwUpdateNow);
      backend_->Sync();
      difference = ScreenshotDifference(s);
      Key(XK_Return);
      phase = 2;
    }
    if (phase < 2 && ++waits < 400) s.steps.push_back(poll);
  };
  d.steps = {[&](Picker& s) {
               QonFolderTreeCtrl& t = *s.Tree();
               const plat::TreeItem alpha = t.FindChild(t.DesktopItem(), desktop + "/Alpha");
               plat::Rect r;
               ASSERT_TRUE(t.GetItemRect(alpha, &r, true));
               XSetInputFocus(Dpy(), backend_->XWindowOf(s.Handle()), RevertToParent, CurrentTime);
               Click(t.ClientToScreen({r.left + 4, (r.top + r.bottom) / 2}));
             },
             poll};
  for (int32_t i = 0; i < 400; ++i) d.steps.push_back([](Picker&) {});
  const int32_t result = d.DoModal();
  EXPECT_EQ(reached, desktop + "/Alpha/sub");
  EXPECT_EQ(result, plat::kIdOk);
  EXPECT_EQ(d.GetResultPath(), desktop + "/Alpha/sub");
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  EXPECT_EQ(difference, 0) << "import against the headless picture";
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
