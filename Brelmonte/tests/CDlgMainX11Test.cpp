// The main dialog on a private Xvfb: the server's picture equals the
// headless one, an XTest click on a cell selects its frame and a wheel notch
// scrolls the list, and client messages another program sends run nothing.
// Skipped, saying so, without Xvfb, import or python3-xlib.
#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "ui/x11/tests/PeerProcess.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "Brelmonte/tests/X11DriverSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

class CDlgMainX11 : public plat_test::XvfbFixture<900, 700> {
protected:
  void SetUp() override {
    plat_test::XvfbFixture<900, 700>::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    h = std::make_unique<cdlgtest::Hosted>(640, 480);
    ASSERT_TRUE(h->created);
    cdlgtest::AddFrames(h->dialog, 60);
    h->dialog.SetDisplayType(25, true, false);
    h->dialog.SetStartListIndex(0, 25, false);
    h->dialog.UpdateDialogControls();
    Settle();
  }
  void TearDown() override {
    if (h) {
      for (int32_t i = 0; i < h->dialog.GetFileCount(); ++i) SetItemSelected(h->dialog.GetFileData(i), false);
      h.reset();
    }
    plat_test::XvfbFixture<900, 700>::TearDown();
  }
  void Settle() {
    for (int i = 0; i < 4; ++i) Pump();
  }
  brelfake::Scope fakes;
  breldraw::Painter painter;
  std::unique_ptr<cdlgtest::Hosted> h;
};

}  // namespace

TEST_F(CDlgMainX11, ScreenshotEqualsTheHeadlessPicture) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  h->top.RecomposeAll();
  Settle();
  EXPECT_EQ(ScreenshotDifference(h->top), 0);
}

TEST_F(CDlgMainX11, XTestClickSelectsACellAndAWheelNotchScrolls) {
  auto* dpy = static_cast<Display*>(backend_->NativeDisplay());
  x11_drive::XTestDriver drive(dpy, backend_.get());
  CDlgMain& d = h->dialog;
  QonZRect cell;
  d.GetKomaRect(&cell, 7);
  const plat::Point at = d.ClientToScreen(plat::Point{cell.left + 10, cell.top + 10});
  drive.Move(at);
  drive.Button(true);
  drive.Button(false);
  drive.Settle();
  Settle();
  EXPECT_EQ(d.GetCurrentIndex(), 7);
  EXPECT_EQ(BrelmonteSelectedCount.load(), 1);
  ASSERT_EQ(d.GetStartListIndex(25), 0);
  drive.Wheel(-120);  // one notch towards the user
  drive.Settle();
  Settle();
  EXPECT_EQ(d.lastWheelSteps, -1);
  EXPECT_EQ(d.GetStartListIndex(25), 5);  // one row on
}

TEST_F(CDlgMainX11, ClientMessagesOfAnotherProgramRunNothing) {
  const std::string python = std::string(QON_TEST_PYTHON);
  if (python.empty() || plat_test::RunAndRead({python, "-c", "import Xlib"}).find("Error") != std::string::npos)
    QON_SKIP_WITHOUT_TOOL("python3 with Xlib", "python3-xlib");
  int status = 0;
  plat_test::RunAndRead({python, "-c", "import Xlib.display"}, &status);
  if (status != 0) QON_SKIP_WITHOUT_TOOL("python3 with Xlib", "python3-xlib");
  CDlgMain& d = h->dialog;
  const int32_t before = h->dialog.appMessages.load();
  // Application message numbers and a function id in every data slot, under
  // several message types, to the dialog's top-level window.
  const std::string script = R"PY(
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display(sys.argv[1])
w = d.create_resource_object('window', int(sys.argv[2], 16))
for name in ('BRELMONTE_APP', 'WM_PROTOCOLS', '_NET_WM_PING', 'Brelmonte_Message@QON'):
    atom = d.intern_atom(name)
    for data in ([0x8000 + 12, 44, 0, 0, 0], [44, 0x8000 + 12, 0, 0, 0], [0x8000 + 10, 0, 0, 0, 0]):
        e = event.ClientMessage(window=w, client_type=atom, data=(32, data))
        w.send_event(e, event_mask=X.NoEventMask, propagate=False)
d.sync()
print('sent')
)PY";
  const std::string out = plat_test::RunAndRead({python, "-c", script, server_->Display(), Id(h->top.Handle())});
  ASSERT_NE(out.find("sent"), std::string::npos) << out;
  Settle();
  Settle();
  EXPECT_EQ(h->dialog.appMessages.load(), before);
  EXPECT_EQ(BrelmonteSelectedCount.load(), 0);  // function 44 would select all
  EXPECT_TRUE(d.IsAlive());
  EXPECT_TRUE(h->top.IsAlive());
}

#endif  // QON_HAVE_X11_BACKEND && QON_HAVE_XTEST
