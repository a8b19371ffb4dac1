// Tests of QonYToolTipCtrl: the application's tooltip control.
#include "QonBasicLibs/QonY/ui/QonYToolTipCtrl.h"

#include <gtest/gtest.h>

#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"

namespace {

// Drives the control with the messages and position requests a tooltip receives, then compares its
// window rectangle, recorded tip rectangle and painted pixels with values worked out
// independently. The screen size is fixed so that placement near the edges can be computed. The
// installed flag, main window and tip rectangle are static and outlive a test, so each test has to
// leave them cleared. TearDown does this for an installed control by destroying it.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 600;
constexpr uint32_t kShow = plat::kSwpShowWindow | plat::kSwpNoActivate;
// Its three lines need more than the 18 pixels of height the requests below offer, which makes the
// control take over size and painting.
const std::string kThreeLines = "first line\nsecond line\nthird";

class QonYToolTipCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    plat::SetScreenMetrics(kScreenW, kScreenH);
    // RelayToolTipMessage does nothing while a button is down, so a state left by another test
    // would upset the results.
    plat::ResetKeyStates();
    ASSERT_TRUE(owner_.Create(0, "owner", plat::kWsPopup | plat::kWsVisible, {0, 0, 400, 300}, {}));
  }
  void TearDown() override {
    // The returned control is destroyed at once, and its kWmDestroy handling clears the installed
    // flag and tip rectangle for the next test. This happens while its owner window still exists.
    plat::ExchangeThreadToolTip(nullptr);
    owner_.DestroyWindow();
  }
  // The size DrawText gives the text in the control's font.
  plat::Size Measured(QonYToolTipCtrl& tip, const std::string& text) {
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectFont(tip.WindowFont());
    // The same open box and flags the control measures with, so the results can be compared
    // exactly.
    plat::Rect box{0, 0, 32767, 32767};
    dc->DrawText(text, &box,
                 plat::kDtCalcRect | plat::kDtNoPrefix | plat::kDtExpandTabs | plat::kDtWordBreak |
                     plat::kDtExternalLeading);
    return {box.Width(), box.Height()};
  }
  void SetPopupPoint(QonYToolTipCtrl& tip, plat::Point p) {
    // The address of the local point is enough, as SendMessage returns only after the control has
    // copied it. The control must still be hidden, or it ignores the point.
    tip.SendMessage(plat::kTtmWindowFromPoint, 0, reinterpret_cast<plat::LParam>(&p));
  }

  plat::Window owner_;
};

TEST_F(QonYToolTipCtrlTest, ATextThatFitsLeavesTheRequestAlone) {
  QonYToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(owner_.Handle(), plat::kTtsAlwaysTip | plat::kTtsNoPrefix));
  tip.SetText("short");
  const int32_t h = Measured(tip, "short").cy;
  ASSERT_GT(h, 0);
  // The height is exactly the measured one. The control takes over only when the text is taller
  // than the request, so this is the limit at which it still stays out.
  tip.SetWindowPos(plat::kHwndTopmost, 30, 40, 120, h, kShow);
  EXPECT_EQ(tip.GetWindowRect(), (plat::Rect{30, 40, 150, 40 + h}));
  EXPECT_FALSE(tip.IsCustomDrawn());
  EXPECT_TRUE(QonYToolTipCtrl::CurrentTipRect().IsEmpty());
}

TEST_F(QonYToolTipCtrlTest, ALongTextGrowsAndStaysOnTheScreen) {
  const int32_t hotY = plat::CurrentCursorHotSpot().y;
  // The box size is known only once the text is measured, so each case holds a function that gives
  // the expected corner. The functions capture nothing and so convert to plain pointers, which is
  // why hotY is passed in.
  struct Case {
    plat::Point popup;
    plat::Point request;  // requested top-left
    int32_t requestH;
    // Expected left and top, given the box size (w, h).
    plat::Point (*place)(int32_t w, int32_t h, int32_t hotY);
  };
  const Case cases[] = {
      // Below and right of the point: kept.
      {{100, 100}, {100, 120}, 18, [](int32_t, int32_t, int32_t) { return plat::Point{100, 120}; }},
      // Past the screen bottom: above the point, less the cursor's hot spot.
      {{100, 590}, {100, 595}, 18, [](int32_t, int32_t h, int32_t y) { return plat::Point{100, 590 - h - y}; }},
      // Requested above the point: the requested bottom stays.
      {{100, 300}, {100, 250}, 18, [](int32_t, int32_t h, int32_t) { return plat::Point{100, 268 - h}; }},
      // Left of the point: from the point, shifted to end one pixel inside the screen.
      {{790, 100}, {700, 120}, 18, [](int32_t w, int32_t, int32_t) { return plat::Point{kScreenW - 1 - w, 120}; }},
      {{10, 100}, {5, 120}, 18, [](int32_t, int32_t, int32_t) { return plat::Point{10, 120}; }},
  };
  for (const Case& c : cases) {
    // A new, hidden control for each case, since the popup point is recorded only while the tip is
    // not visible.
    QonYToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(owner_.Handle(), plat::kTtsAlwaysTip | plat::kTtsNoPrefix));
    tip.SetText(kThreeLines);
    plat::Size m = Measured(tip, kThreeLines);
    // Border plus one on each side, as in the control; with a border of 1 the box is 4 pixels
    // wider and higher than the text.
    const int32_t grow = plat::GetSystemMetrics(plat::kSmCxBorder) + 1;
    const int32_t w = m.cx + 2 * grow, h = m.cy + 2 * grow;
    SetPopupPoint(tip, c.popup);
    EXPECT_EQ(tip.LastPopupPoint(), c.popup);
    tip.SetWindowPos(plat::kHwndTopmost, c.request.x, c.request.y, 60, c.requestH, kShow);
    plat::Point at = c.place(w, h, hotY);
    plat::Rect want{at.x, at.y, at.x + w, at.y + h};
    EXPECT_EQ(tip.GetWindowRect(), want) << c.popup.x << "," << c.popup.y;
    EXPECT_EQ(QonYToolTipCtrl::CurrentTipRect(), want);
    EXPECT_TRUE(tip.IsCustomDrawn());
    // A move alone goes to the recorded place.
    tip.SetWindowPos(plat::WindowHandle{}, 3, 4, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder);
    // The request for (3, 4) has no effect while a tip is recorded.
    EXPECT_EQ(tip.GetWindowRect(), want);
    // Hiding empties the tip rectangle.
    tip.SetWindowPos(plat::WindowHandle{}, 0, 0, 0, 0,
                     plat::kSwpHideWindow | plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoZOrder);
    EXPECT_TRUE(QonYToolTipCtrl::CurrentTipRect().IsEmpty());
    tip.DestroyWindow();
  }
}

TEST_F(QonYToolTipCtrlTest, CustomPaintingDrawsTheWrappedText) {
  QonYToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(owner_.Handle(), plat::kTtsAlwaysTip | plat::kTtsNoPrefix));
  tip.SetText(kThreeLines);
  SetPopupPoint(tip, {100, 100});
  tip.SetWindowPos(plat::kHwndTopmost, 100, 120, 60, 18, kShow);
  ASSERT_TRUE(tip.IsCustomDrawn());
  tip.InvalidateRect(nullptr);
  // Paints at once, so the client bitmap is complete before it is compared.
  tip.UpdateWindow();
  plat::Rect r = tip.GetClientRect();
  // Builds the expected picture by hand with the same font, colours, one-pixel inset and flags as
  // PaintCustom. A change to any of them there has to be repeated here.
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateSection(r.Width(), r.Height(), 32));
  const plat::ColorRef back = plat::GetSysColor(plat::kColorInfoBackground);
  dc->FillRect(r, plat::SolidBrush(back));
  dc->SelectFont(tip.WindowFont());
  dc->SetTextColor(plat::GetSysColor(plat::kColorInfoText));
  dc->SetBkColor(back);
  plat::Rect inner{1, 1, r.right - 1, r.bottom - 1};
  dc->DrawText(kThreeLines, &inner,
               plat::kDtNoPrefix | plat::kDtExpandTabs | plat::kDtWordBreak | plat::kDtExternalLeading);
  int32_t differing = 0, inked = 0;
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x) {
      // The mask keeps the 24 colour bits of the window's pixel and drops the byte above them.
      differing += (tip.ClientBitmap()->GetPixel(x, y) & 0xFFFFFF) != dc->GetPixel(x, y);
      inked += dc->GetPixel(x, y) != back;
    }
  EXPECT_EQ(differing, 0);
  // Guards against two blank pictures counting as equal.
  EXPECT_GT(inked, 20);
}

TEST_F(QonYToolTipCtrlTest, InstallReplacesTheThreadToolTipOnce) {
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  plat::ToolTipControl* before = plat::ThreadToolTip();
  QonYToolTipCtrl::InstallToolTip(&owner_, 300);
  auto* first = dynamic_cast<QonYToolTipCtrl*>(plat::ThreadToolTip());
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<plat::ToolTipControl*>(first), before);
  EXPECT_TRUE(QonYToolTipCtrl::IsInstalled());
  // InstallToolTip sets the automatic delay, and the initial delay takes that same value.
  EXPECT_EQ(first->DelayTime(plat::kTtdtInitial), 300);
  EXPECT_EQ(first->TipStyles(), plat::kTtsAlwaysTip | plat::kTtsNoPrefix);
  EXPECT_EQ(first->GetOwner(), owner_.Handle());
  // While one is installed the call returns early, so the control stays and the 900 is ignored.
  QonYToolTipCtrl::InstallToolTip(&owner_, 900);
  EXPECT_EQ(plat::ThreadToolTip(), first);
  // Once its control is destroyed, the next install replaces it.
  first->DestroyWindow();
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  QonYToolTipCtrl::InstallToolTip(&owner_, 900);
  ASSERT_NE(plat::ThreadToolTip(), nullptr);
  // The new control is created while the old object still exists, so the two addresses cannot
  // coincide.
  EXPECT_NE(plat::ThreadToolTip(), first);
  EXPECT_EQ(plat::ThreadToolTip()->DelayTime(plat::kTtdtInitial), 900);
}

TEST_F(QonYToolTipCtrlTest, InstallWithoutOwnerTakesTheMainWindow) {
  // The main window is static, so it is cleared first for the case with no owner at all, and again
  // at the end so that no handle to owner_ outlives the test.
  QonYToolTipCtrl::SetMainWindow(plat::WindowHandle{});
  QonYToolTipCtrl::InstallToolTip(nullptr, 300);
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  QonYToolTipCtrl::SetMainWindow(owner_.Handle());
  QonYToolTipCtrl::InstallToolTip(nullptr, 300);
  EXPECT_TRUE(QonYToolTipCtrl::IsInstalled());
  ASSERT_NE(plat::ThreadToolTip(), nullptr);
  EXPECT_EQ(plat::ThreadToolTip()->GetOwner(), owner_.Handle());
  QonYToolTipCtrl::SetMainWindow(plat::WindowHandle{});
}

// Starts with several obstacles and removes them one at a time: the wrong message, a button held
// down, then a child with tooltips of its own. Each refusal thus has a single cause, and the last
// call, with none left, installs.
TEST_F(QonYToolTipCtrlTest, RelayInstallsForTheOwnersTopLevelWindow) {
  plat::Window child;
  ASSERT_TRUE(child.Create(0, "child", plat::kWsChild | plat::kWsVisible, {10, 10, 100, 100}, owner_.Handle()));
  plat::Message m;
  m.window = child.Handle();
  m.message = plat::kWmLButtonDown;  // not a message that relays
  QonYToolTipCtrl::RelayToolTipMessage(m, &owner_, 200);
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  m.message = plat::kWmMouseMove;
  plat::SetKeyDown(plat::kVkLButton, true);  // a button held down
  QonYToolTipCtrl::RelayToolTipMessage(m, &owner_, 200);
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  plat::SetKeyDown(plat::kVkLButton, false);
  child.EnableToolTips(true);  // the walk stops at the child
  QonYToolTipCtrl::RelayToolTipMessage(m, &owner_, 200);
  EXPECT_FALSE(QonYToolTipCtrl::IsInstalled());
  child.EnableToolTips(false);
  QonYToolTipCtrl::RelayToolTipMessage(m, &owner_, 200);
  EXPECT_TRUE(QonYToolTipCtrl::IsInstalled());
  ASSERT_NE(plat::ThreadToolTip(), nullptr);
  // The owner is itself a top-level window, so it becomes the control's owner directly.
  EXPECT_EQ(plat::ThreadToolTip()->GetOwner(), owner_.Handle());
  child.DestroyWindow();
}

}  // namespace
