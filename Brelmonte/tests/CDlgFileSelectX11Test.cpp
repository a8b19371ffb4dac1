// The program's file dialog on a private Xvfb: "abc" and Return typed
// through XTest into a save dialog of parameter files complete the name to
// "abc.mvd", a second Return accepts it, and import's screenshot equals the
// headless picture. Skipped, saying so, when Xvfb or import is missing.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Brelmonte/CDlgFileSelect.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "browser/tests/FileTreeTestScene.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {

using Dlg = stepped_test::Stepped<CDlgFileSelect>;

class CDlgFileSelectX11 : public plat_test::XvfbFixture<1024, 768> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  void Key(KeySym sym) {
    const KeyCode k = XKeysymToKeycode(Dpy(), sym);
    XTestFakeKeyEvent(Dpy(), k, True, 0);
    XTestFakeKeyEvent(Dpy(), k, False, 0);
    XSync(Dpy(), False);
  }
};

TEST_F(CDlgFileSelectX11, XTestTypingCompletesTheNameAndTheScreenshotEqualsTheHeadlessPicture) {
  qon_test::TreeFixture fixture;
  const std::string work = fixture.data + "/work";
  std::filesystem::create_directories(work);
  QonZListTemplate<QonYPathSpecFileKind> none;
  BrelmonteFileKind mvd(none, "パラメータ(*.mvd)");
  mvd.AddFileKind(QonYPathSpecFileKind(".mvd"));

  Dlg d(1, {}, 0);
  d.SetTreeSource(fixture.Source());
  d.m_startFolder = work;
  d.SetFileKinds({mvd});
  std::string completed;
  long difference = -2;
  int32_t waits = 0;
  std::function<void(Dlg&)> waitForName = [&](Dlg& s) {
    completed = s.TextOf(CDlgFileSelect::kIdName);
    if (completed != "abc.mvd" && ++waits < 200) {
      s.steps.push_back(waitForName);  // the server's events still on their way
      return;
    }
    s.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwAllChildren | plat::kRdwUpdateNow);
    backend_->Sync();
    difference = ScreenshotDifference(s);
    Key(XK_Return);
  };
  d.steps = {[&](Dlg& s) {
               s.GotoControl(s.Control(CDlgFileSelect::kIdName)->Handle());
               XSetInputFocus(Dpy(), backend_->XWindowOf(s.Handle()), RevertToParent, CurrentTime);
               for (KeySym k : {XK_a, XK_b, XK_c, XK_Return}) Key(k);
             },
             waitForName};
  // Enough idle steps for the second Return to arrive.
  for (int32_t i = 0; i < 400; ++i) d.steps.push_back([](Dlg&) {});
  const int32_t result = d.DoModal();
  EXPECT_EQ(completed, "abc.mvd");
  EXPECT_EQ(result, plat::kIdOk);
  EXPECT_EQ(d.GetResultPath(), work + "/abc.mvd");
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  EXPECT_EQ(difference, 0) << "import against the headless picture";
}

}  // namespace

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
