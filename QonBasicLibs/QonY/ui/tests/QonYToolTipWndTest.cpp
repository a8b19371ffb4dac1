// Tests of QonYToolTipWnd: an owner-drawn tip.
#include "QonBasicLibs/QonY/ui/QonYToolTipWnd.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/tests/RequiredTool.h"
#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/SystemColors.h"

namespace {

// Drives one tip window through its whole life, next to an owner window that logs the mouse
// messages it receives. The fixture fixes an 800 x 600 screen and a clock that moves only when a
// test advances it, so positions and time limits are exact numbers. A typical test calls Show,
// injects a mouse event or advances the clock, calls Pump so that the queue is worked off, and
// then checks visibility, the mouse capture and the owner's log. Capture, active window and clock
// belong to the platform layer rather than to the fixture, so SetUp and TearDown set and release
// them.
constexpr int32_t kScreenW = 800;
constexpr int32_t kScreenH = 600;

struct Received {
  uint32_t message;
  // In the client coordinates of the window that received the message, while Show and the injected
  // events use screen coordinates.
  plat::Point client;
};

// A top-level window that records the mouse messages it gets.
class RecordingWindow : public plat::Window {
public:
  std::vector<Received> got;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    // Recorded before the base class handles the message, so handling cannot change what the log
    // holds.
    if (message >= plat::kWmMouseFirst && message <= plat::kWmMouseLast)
      got.push_back({message, {plat::XFromLParam(l), plat::YFromLParam(l)}});
    return plat::Window::WindowProc(message, w, l);
  }
};

class QonYToolTipWndTest : public ::testing::Test {
protected:
  void SetUp() override {
    plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf");
    plat::SetScreenMetrics(kScreenW, kScreenH);
    plat::SetMessageClock(&clock_);
    plat::ResetKeyStates();
    ASSERT_TRUE(owner_.Create(0, "owner", plat::kWsPopup | plat::kWsVisible, {100, 50, 500, 450}, {}));
    ASSERT_TRUE(tip_.Create(owner_.Handle()));
    if (!tip_.TipFont())
      QON_SKIP_WITHOUT_TOOL("a font for the tip face (Noto Sans CJK JP or IPAPGothic)",
                            "fonts-noto-cjk fonts-ipafont-gothic");
  }
  void TearDown() override {
    // The tip goes before its owner, since destroying the owner would destroy the tip as well.
    tip_.DestroyWindow();
    owner_.DestroyWindow();
    // The layer holds a pointer to clock_, which dies with the fixture, so it has to be withdrawn
    // here.
    plat::SetMessageClock(nullptr);
  }
  void Pump() { plat::MessageQueue::Current().DispatchPending(); }
  // Measured with the tip's own font, so the expected widths hold for whichever installed face was
  // chosen.
  int32_t TextWidth(const std::string& s) {
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectFont(tip_.TipFont());
    return dc->GetTextExtent(s).cx;
  }

  plat::ManualClock clock_{1000};
  RecordingWindow owner_;
  QonYToolTipWnd tip_;
};

TEST_F(QonYToolTipWndTest, ShowDoesNothingOutsideTheHotRectangle) {
  const plat::Rect hot{200, 100, 300, 150};
  // Right and bottom edges are exclusive: x = 300 is outside a rectangle ending at 300, while
  // 299,149 further down is inside. The last two rows have a point that would do, but an empty
  // text or a rectangle of zero width.
  struct {
    const char* text;
    int32_t x, y;
    plat::Rect hot;
  } cases[] = {
      {"tip", 300, 120, hot},  // right edge
      {"tip", 250, 150, hot},  // bottom edge
      {"tip", 199, 120, hot},
      {"", 250, 120, hot},
      {"tip", 250, 120, plat::Rect{200, 100, 200, 150}},
  };
  for (const auto& c : cases) {
    tip_.Show(c.text, c.x, c.y, c.hot, 1000, false);
    EXPECT_FALSE(tip_.IsVisible()) << c.x << "," << c.y;
    EXPECT_FALSE(tip_.IsCaptured());
    // A refused Show must not take the capture either, or mouse input would go to an invisible
    // window.
    EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
  }
  // The corner just inside shows it.
  tip_.Show("tip", 299, 149, hot, 1000, false);
  EXPECT_TRUE(tip_.IsVisible());
}

TEST_F(QonYToolTipWndTest, SizeFromTheLines) {
  const plat::Rect hot{200, 100, 300, 150};
  tip_.Show("first line\nsecond, longer line", 250, 120, hot, 1000, false);
  plat::Rect r = tip_.GetWindowRect();
  // Each line takes 14 pixels and the frame adds 2: 2 x 14 + 2 = 30 here, 3 x 14 + 2 = 44 for the
  // three lines below. The width is that of the longest line plus 4.
  EXPECT_EQ(r.Height(), 30);
  EXPECT_EQ(r.Width(), TextWidth("second, longer line") + 4);
  EXPECT_EQ(tip_.Lines(), (std::vector<std::string>{"first line", "second, longer line"}));
  tip_.Show("one\ntwo\nthree", 250, 120, hot, 1000, false);
  EXPECT_EQ(tip_.GetWindowRect().Height(), 44);
}

TEST_F(QonYToolTipWndTest, Placement) {
  const std::string text = "placed";
  const int32_t w = TextWidth(text) + 4;
  const int32_t h = 16;
  // Normally the tip's top is y + 22. When the hot rectangle's height + y + 22 reaches the screen
  // height, the tip goes above the point instead: 60 + 520 + 22 = 602 gives the top 520 - 16 - 2 =
  // 502. With atPoint set neither offset is used, as the last row shows with the same rectangle.
  struct {
    plat::Rect hot;
    int32_t x, y;
    bool atPoint;
    int32_t left, top;
  } cases[] = {
      {{200, 100, 300, 150}, 250, 120, false, 250, 142},                   // 22 below
      {{200, 500, 300, 560}, 250, 520, false, 250, 520 - h - 2},           // 60 + 520 + 22 reaches 600
      {{200, 500, 300, 555}, 250, 520, false, 250, 542},                   // 55 + 520 + 22 < 600
      {{700, 100, 800, 150}, 795, 120, false, kScreenW - w, 142},          // shifted left
      {{200, 100, 300, 150}, 250, 120, true, 250, 120},                    // at the point
      {{200, 500, 300, 560}, 250, 520, true, 250, 520},
  };
  for (const auto& c : cases) {
    tip_.Show(text, c.x, c.y, c.hot, 1000, c.atPoint);
    plat::Rect r = tip_.GetWindowRect();
    EXPECT_EQ(r, (plat::Rect{c.left, c.top, c.left + w, c.top + h})) << c.x << "," << c.y << " " << c.atPoint;
    EXPECT_TRUE(tip_.IsTopmost());
    // Hidden after each row, so that the next one starts from a fresh Show and not from a tip
    // already up.
    tip_.Hide();
  }
}

TEST_F(QonYToolTipWndTest, SecondShowRestartsTheTimerAndKeepsTheCapture) {
  plat::SetActiveWindow(owner_.Handle());
  plat::SetCapture(owner_.Handle());
  const plat::Rect hot{200, 100, 300, 150};
  tip_.Show("tip", 210, 110, hot, 500, false);
  EXPECT_EQ(plat::GetCapture(), tip_.Handle());
  EXPECT_EQ(plat::GetActiveWindow(), owner_.Handle());  // shown without activation
  // The clock starts at 1000, so the first Show would end at 1500. The second comes at 1400 and
  // moves the end to 1900: still visible at 1800, gone at 1950.
  clock_.Advance(400);
  Pump();
  tip_.Show("tip", 260, 130, hot, 500, false);
  EXPECT_EQ(tip_.GetWindowRect().left, 260);
  EXPECT_EQ(tip_.GetWindowRect().top, 152);
  // The tip already holds the capture at the second Show. It must not remember itself as the
  // previous holder, or the owner would not get the capture back at the end.
  EXPECT_EQ(plat::GetCapture(), tip_.Handle());
  clock_.Advance(400);  // 800 ms after the first Show: the restarted timer has not run out
  Pump();
  EXPECT_TRUE(tip_.IsVisible());
  clock_.Advance(150);
  Pump();
  EXPECT_FALSE(tip_.IsVisible());
  EXPECT_EQ(tip_.CurrentText(), "");
  EXPECT_TRUE(tip_.HotRect().IsEmpty());
  // The capture goes back to the window that held it before the first Show.
  EXPECT_EQ(plat::GetCapture(), owner_.Handle());
}

TEST_F(QonYToolTipWndTest, LeavingTheHotRectangleHidesAndForwards) {
  const plat::Rect hot{200, 100, 300, 150};
  tip_.Show("tip", 210, 110, hot, 5000, false);
  // The pointer is over the owner's area, but the captured mouse sends the move to the tip, which
  // has to pass it on.
  plat::InjectMouseMove({220, 120});  // still inside
  Pump();
  EXPECT_TRUE(tip_.IsVisible());
  plat::InjectMouseMove({320, 130});
  Pump();
  EXPECT_FALSE(tip_.IsVisible());
  EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
  // Both moves must arrive, the one inside and the one that ends the tip. An ASSERT, because the
  // lines below index the log.
  ASSERT_GE(owner_.got.size(), 2u);
  plat::Point origin = owner_.ClientToScreen({0, 0});
  EXPECT_EQ(owner_.got[0].message, plat::kWmMouseMove);
  EXPECT_EQ(owner_.got[0].client, (plat::Point{220 - origin.x, 120 - origin.y}));
  EXPECT_EQ(owner_.got[1].message, plat::kWmMouseMove);
  EXPECT_EQ(owner_.got[1].client, (plat::Point{320 - origin.x, 130 - origin.y}));
}

TEST_F(QonYToolTipWndTest, ButtonPressesHideAndForward) {
  const plat::Rect hot{200, 100, 300, 150};
  plat::Point origin = owner_.ClientToScreen({0, 0});
  for (int32_t button : {plat::kVkLButton, plat::kVkRButton}) {
    // Emptied for each button, so that front() is the press of this round.
    owner_.got.clear();
    tip_.Show("tip", 210, 110, hot, 5000, false);
    plat::InjectMouseButton({230, 125}, button, true);
    Pump();
    EXPECT_FALSE(tip_.IsVisible());
    ASSERT_FALSE(owner_.got.empty());
    EXPECT_EQ(owner_.got.front().message, button == plat::kVkLButton ? plat::kWmLButtonDown : plat::kWmRButtonDown);
    EXPECT_EQ(owner_.got.front().client, (plat::Point{230 - origin.x, 125 - origin.y}));
    // Releases the button, so that the second round does not start with the first button still
    // down.
    plat::InjectMouseButton({230, 125}, button, false);
    Pump();
  }
}

TEST_F(QonYToolTipWndTest, APressOnTheTipLeavesTheOwnerActive) {
  plat::SetActiveWindow(owner_.Handle());
  tip_.Show("tip", 210, 110, {200, 100, 300, 150}, 5000, true);
  plat::Rect box = tip_.GetWindowRect();
  // Shown with atPoint, the box has its corner at 210,110, so 211,111 lies on the tip itself as
  // well as in the hot rectangle.
  plat::Point onTip{box.left + 1, box.top + 1};
  plat::InjectMouseButton(onTip, plat::kVkLButton, true);
  Pump();
  EXPECT_FALSE(tip_.IsVisible());
  EXPECT_EQ(plat::GetActiveWindow(), owner_.Handle());
  ASSERT_FALSE(owner_.got.empty());
  EXPECT_EQ(owner_.got.back().message, plat::kWmLButtonDown);
  EXPECT_EQ(owner_.got.back().client, owner_.ScreenToClient(onTip));
  plat::InjectMouseButton(onTip, plat::kVkLButton, false);
  Pump();
}

TEST_F(QonYToolTipWndTest, CaptureIsGivenBackOnlyToALiveWindow) {
  plat::Window other;
  ASSERT_TRUE(other.Create(0, "other", plat::kWsPopup | plat::kWsVisible, {0, 0, 50, 50}, {}));
  plat::SetCapture(other.Handle());
  tip_.Show("tip", 210, 110, {200, 100, 300, 150}, 5000, false);
  // The window remembered for the capture dies while the tip is up. Hide then has to leave the
  // capture free instead of handing it to a dead handle.
  other.DestroyWindow();
  tip_.Hide();
  EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
  // Destroying the owner takes the tip with it; nothing reaches the dead owner.
  tip_.Show("tip", 210, 110, {200, 100, 300, 150}, 5000, false);
  owner_.DestroyWindow();
  EXPECT_FALSE(tip_.IsAlive());
  EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
  // Show on a destroyed tip must not take the capture.
  tip_.Show("tip", 210, 110, {200, 100, 300, 150}, 5000, false);
  EXPECT_EQ(plat::GetCapture(), plat::WindowHandle{});
}

TEST_F(QonYToolTipWndTest, PaintedLinesMatchTextOut) {
  const std::string lines[] = {"一行目 first", "second line"};
  tip_.Show(lines[0] + "\n" + lines[1], 210, 110, {200, 100, 300, 150}, 5000, false);
  Pump();
  plat::Rect r = tip_.GetClientRect();
  ASSERT_EQ(r.Height(), 30);
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateSection(r.Width(), r.Height(), 32));
  dc->FillRect(r, plat::SolidBrush(plat::GetSysColor(plat::kColorInfoBackground)));
  // With the null brush Rectangle draws just the outline and leaves the background filled above.
  // The text comes last, in transparent mode, so its cells do not paint over that background.
  dc->SelectBrush(plat::NullBrush());
  dc->Rectangle(r.left, r.top, r.right, r.bottom);
  dc->SelectFont(tip_.TipFont());
  dc->SetTextColor(plat::GetSysColor(plat::kColorInfoText));
  dc->SetBkMode(plat::kTransparent);
  dc->TextOut(2, 2, lines[0]);
  dc->TextOut(2, 16, lines[1]);
  const auto& shown = tip_.ClientBitmap();
  ASSERT_TRUE(shown);
  int32_t differing = 0, inked = 0;
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x) {
      plat::ColorRef want = dc->GetPixel(x, y);
      // The mask drops the top byte of the tip's pixel, so the comparison covers colour alone.
      differing += (shown->GetPixel(x, y) & 0xFFFFFF) != want;
      inked += want != plat::GetSysColor(plat::kColorInfoBackground);
    }
  EXPECT_EQ(differing, 0);
  // A border one pixel wide covers 2w + 2h - 4 pixels, so passing this limit needs glyph pixels
  // too. Without it, two equally blank bitmaps would count as a match.
  EXPECT_GT(inked, 2 * r.Width() + 2 * r.Height());  // the border and some glyph pixels
  // The face resolves through our fontconfig file to a Japanese font.
  EXPECT_TRUE(tip_.TipFont()->FamilyName() == "Noto Sans CJK JP" || tip_.TipFont()->FamilyName() == "IPAPGothic")
      << tip_.TipFont()->FamilyName();
  // Description keeps the face that was asked for, while FamilyName names the font found for it.
  EXPECT_EQ(tip_.TipFont()->Description().faceName, "ＭＳ Ｐゴシック");
  EXPECT_EQ(tip_.TipFont()->Description().height, 12);
  EXPECT_EQ(tip_.TipFont()->Description().charSet, 128);
}

TEST_F(QonYToolTipWndTest, PopupGivesTheActivationBack) {
  plat::SetActiveWindow(owner_.Handle());
  QonYPopupWnd popup;
  ASSERT_TRUE(popup.Create(owner_.Handle(), {10, 10, 60, 40}, "popup", plat::kWsPopup | plat::kWsVisible));
  // Activating the popup by hand must end with the owner active again.
  plat::SetActiveWindow(popup.Handle());
  EXPECT_EQ(plat::GetActiveWindow(), owner_.Handle());
  EXPECT_EQ(popup.Owner(), owner_.Handle());
}

}  // namespace
