// The about box (the version line and its selection, the golden picture)
// and the status bar's picture windows.
#include "Brelmonte/CAboutDlg.h"

#include <gtest/gtest.h>

#include "Brelmonte/QonExpIconStatic.h"
#include "Brelmonte/tests/CMainFrameDouble.h"
#include "ui/ControlMessages.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

// Runs what is waiting in the current message queue, so that a test can see the effect of posted
// messages before it checks.
void Pump() { plat::MessageQueue::Current().DispatchPending(); }

// Offsets in the selection count characters, not bytes: the label is six full-width characters and
// a space, so the version starts at 7, although those seven take 19 bytes in UTF-8.
TEST(CAboutDlg, ClickingIntoTheVersionLineSelectsTheVersionOnly) {
  plat_test::LayerScope scope;
  plat::Window owner;
  ASSERT_TRUE(owner.Create(0, "owner", plat::kWsOverlapped | plat::kWsVisible, plat::Rect{0, 0, 640, 480}, {}));
  CAboutDlg about;
  ASSERT_TRUE(about.Create(owner.Handle()));
  about.ShowWindow(plat::kSwShow);
  EXPECT_EQ(about.Text(), "MORVELIN Vantor");
  plat::Window* edit = about.Control(CAboutDlg::kVersionEdit);
  ASSERT_NE(edit, nullptr);
  const std::string text = edit->Text();
  EXPECT_EQ(text, std::string("バージョン： ") + CAboutDlg::VersionText());
  EXPECT_EQ(CAboutDlg::VersionText(), "1.0.0.0");
  // A click into the line gives it the focus; the posted request selects.
  const plat::Point p = edit->ClientToScreen({4, 4});
  // The click is injected at screen coordinates, hence the ClientToScreen above; the move comes
  // first so that the pointer is over the edit when the button goes down.
  plat::InjectMouseMove(p);
  plat::InjectMouseButton(p, plat::kVkLButton, true);
  plat::InjectMouseButton(p, plat::kVkLButton, false);
  // The selection is made by a posted message, so reading it before this call would not yet show
  // it.
  Pump();
  uint32_t start = 0, end = 0;
  edit->SendMessage(plat::kEmGetSel, plat::WParam(&start), plat::LParam(&end));
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(end, 14u) << "7 label characters and the 7 of 1.0.0.0";
  EXPECT_TRUE(edit->Style() & plat::kEsReadOnly);
  EXPECT_GOLDEN(*about.Compose(), "CAboutDlg_box");
  about.DestroyWindow();
}

// One parent window with three picture controls side by side. Members are destroyed in reverse
// order, so the children go before their parent and the layer scope, declared first, outlives
// every window.
struct Icons {
  Icons() {
    EXPECT_TRUE(parent.Create(0, "p", plat::kWsOverlapped | plat::kWsVisible, plat::Rect{0, 0, 200, 100}, {}));
    EXPECT_TRUE(busy.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{0, 0, 18, 20}, parent.Handle()));
    EXPECT_TRUE(mark.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{30, 0, 90, 20}, parent.Handle()));
    EXPECT_TRUE(color.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{100, 0, 116, 16}, parent.Handle()));
  }
  // Repaints the parent and its children at once, then keeps the composed picture. At() reads that
  // picture, so a change to a control shows there only after another Paint().
  void Paint() {
    parent.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwAllChildren | plat::kRdwUpdateNow);
    Pump();
    image = parent.Compose();
  }
  // Takes a point in the control's own client area and moves it through screen coordinates into
  // the parent's picture. The offset is taken from the window rectangle, not the client area, so
  // it also holds if the parent has a frame.
  plat::ColorRef At(plat::Window& w, int32_t x, int32_t y) {
    const plat::Point s = w.ClientToScreen({x, y});
    const plat::Rect r = parent.GetWindowRect();
    return image->GetPixel(s.x - r.left, s.y - r.top);
  }
  plat_test::LayerScope scope;
  plat::Window parent;
  QonExpIconStatic busy{nullptr, QonExpIconStatic::kBusy};
  QonExpIconStatic mark{nullptr, QonExpIconStatic::kMark};
  QonExpColorStatic color;
  std::shared_ptr<plat::Bitmap> image;
};

TEST(QonExpIconStatic, BusyIconIsBlankUntilTheControllerIsBusy) {
  Icons icons;
  const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
  frametest::MainDialogDouble d;
  icons.color.SetColor(plat::Rgb(0, 128, 255));
  icons.Paint();
  EXPECT_EQ(icons.At(icons.busy, 9, 10), face) << "no main dialog";
  EXPECT_EQ(icons.At(icons.color, 8, 8), plat::Rgb(0, 128, 255));
  // Registered only after the first picture, so the checks above cover the case without a main
  // dialog and those below the case with one.
  frametest::DialogScope scope(&d);
  // The mark control is 60 pixels wide and the mark takes 30 of them: x = 10 must be red and x =
  // 40 must still show the face colour.
  d.markWidth = 30;
  icons.Paint();
  EXPECT_EQ(icons.At(icons.busy, 9, 10), face) << "idle";
  EXPECT_EQ(icons.At(icons.mark, 10, 10), plat::Rgb(220, 0, 0));
  EXPECT_EQ(icons.At(icons.mark, 40, 10), face);
  icons.busy.SetBusy(true);
  icons.Paint();
  EXPECT_EQ(icons.At(icons.busy, 9, 10), plat::Rgb(255, 160, 0));
}

}  // namespace
