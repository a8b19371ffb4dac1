// The toolbar headless: geometry of buttons, separators, drop-downs and
// hidden buttons; clicks, check and check-group buttons; TBN_DROPDOWN and
// the parent's popup at the button; hot tracking; tooltips by
// TTN_NEEDTEXT; a golden image.
#include "ui/ToolBar.h"

#include <gtest/gtest.h>

#include "ui/PopupMenu.h"
#include "ui/SystemColors.h"
#include "ui/ToolTipControl.h"
#include "ui/tests/GoldenImage.h"
#include "ui/tests/WindowTestUtil.h"

namespace {

using namespace plat;
using plat_test::LayerScope;
using plat_test::Probe;

// Drives a flat toolbar with injected pointer input and control messages, and checks it by what
// its parent receives. Bar builds ten buttons, which the tests address by index through At and
// Click, while commands and notifications carry the command id. Tests inject input, pump the queue
// and only then look at the result. The parent's handler plays the program's part: it opens the
// popup for a drop-down button and supplies the tooltip texts.
void Pump() { MessageQueue::Current().DispatchPending(); }

// Five 16 x 15 images: coloured squares inside a grey (transparent) edge.
std::shared_ptr<Bitmap> Strip() {
  // Five images of 16 pixels side by side make 80. Image i covers columns i * 16 to i * 16 + 15,
  // so image 3 starts at 48.
  auto b = Bitmap::CreateSection(80, 15, 32);
  const ColorRef colours[] = {0x0000C0, 0x00A000, 0xC00000, 0x00A0A0, 0x800080};
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t y = 0; y < 15; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        // Leaves a coloured square of 12 by 11 pixels, columns 2 to 13 and rows 2 to 12.
        bool edge = x < 2 || x > 13 || y < 2 || y > 12;
        b->SetPixel(i * 16 + x, y, edge ? 0xC0C0C0 : colours[i]);
      }
  return b;
}

struct Bar {
  // Declared first, so it is set up before the windows and destroyed after them.
  LayerScope scope;
  Probe parent;
  ToolBar bar;
  Bar() {
    EXPECT_TRUE(parent.Create(0, "parent", kWsVisible, Rect{0, 0, 400, 200}, {}));
    EXPECT_TRUE(bar.Create(kWsChild | kWsVisible | kTbStyleFlat, parent.Handle(), 59392));
    bar.SetImageStrip(Strip(), Size{16, 15});
    bar.SetExtendedStyle(kTbStyleExDrawDdArrows);
    // Each entry starts with the image index, command id, state and style. Index and id differ:
    // index 6 has id 14. The geometry and click tests depend on this order.
    bar.AddButtons({
        {0, 10, kTbStateEnabled, kBtnsButton, 0},       // 0 plain
        {-1, 0, 0, kBtnsSep, 0},                        // 1
        {1, 11, kTbStateEnabled, kBtnsCheck, 0},        // 2 check
        {2, 12, kTbStateEnabled, kBtnsCheckGroup, 0},   // 3 group
        {3, 13, kTbStateEnabled | kTbStateChecked, kBtnsCheckGroup, 0},  // 4 group
        {-1, 0, 0, kBtnsSep, 0},                        // 5
        {4, 14, kTbStateEnabled, kBtnsDropDown, 0},     // 6 drop-down with arrow part
        {0, 15, kTbStateEnabled | kTbStateHidden, kBtnsButton, 0},  // 7 hidden
        {1, 16, kTbStateEnabled, kBtnsWholeDropDown | kBtnsDropDown, 0},  // 8
        {2, 17, 0, kBtnsButton, 0},                     // 9 disabled
    });
    // Forgets the messages of the setup, so Commands() lists only what a test causes.
    parent.seen.clear();
  }
  // The centre of a button in screen coordinates, moved sideways by dx to reach one side of it. A
  // hidden button has an empty rectangle and gives no useful point.
  Point At(int32_t index, int32_t dx = 0) {
    Rect r = bar.GetItemRect(index);
    return bar.ClientToScreen(Point{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2});
  }
  // The press is pumped before the release is injected, so the toolbar has dealt with it by then.
  // For a drop-down button that first pump runs the parent's whole popup.
  void Click(int32_t index, int32_t dx = 0) {
    Point p = At(index, dx);
    InjectMouseMove(p);
    InjectMouseButton(p, kVkLButton, true);
    Pump();
    InjectMouseButton(p, kVkLButton, false);
    Pump();
  }
  std::vector<uint32_t> Commands() const {
    std::vector<uint32_t> out;
    for (const auto& s : parent.seen)
      if (s.message == kWmCommand) out.push_back(LoWord(s.w));
    return out;
  }
};

TEST(ToolBar, ButtonGeometry) {
  Bar b;
  EXPECT_EQ(b.bar.GetWindowRect().Height(), 15 + ToolBar::kButtonExtraY + 2 * ToolBar::kPad);
  // Each rectangle starts where the one before ends. Plain buttons are 23 wide, separators 8, the
  // button with an arrow part 35 and the whole drop-down 29. The hidden button takes no room, so
  // index 8 starts at 145, where index 6 ends.
  struct Case {
    int32_t index;
    Rect rect;
  } cases[] = {
      {0, {2, 2, 25, 24}},   {1, {25, 2, 33, 24}},  {2, {33, 2, 56, 24}},  {3, {56, 2, 79, 24}},
      {4, {79, 2, 102, 24}}, {5, {102, 2, 110, 24}}, {6, {110, 2, 145, 24}},  // 23 + the 12-pixel arrow
      {7, {0, 0, 0, 0}},     {8, {145, 2, 174, 24}}, {9, {174, 2, 197, 24}},
  };
  for (const Case& c : cases) {
    Rect r;
    LResult ok = b.bar.SendMessage(kTbGetItemRect, WParam(c.index), reinterpret_cast<LParam>(&r));
    EXPECT_EQ(r, c.rect) << c.index;
    EXPECT_EQ(ok, c.rect.IsEmpty() ? 0 : 1) << c.index;
  }
  // Separators and the hidden button count too.
  EXPECT_EQ(b.bar.SendMessage(kTbButtonCount), 10);
  EXPECT_EQ(b.bar.SendMessage(kTbCommandToIndex, 14), 6);
  // Unhiding a button makes room for it.
  b.bar.SendMessage(kTbHideButton, 15, 0);
  EXPECT_EQ(b.bar.GetItemRect(8).left, 145 + 23);
}

TEST(ToolBar, ClicksCheckAndGroupButtons) {
  Bar b;
  b.Click(0);
  b.Click(2);
  EXPECT_EQ(b.bar.SendMessage(kTbIsButtonChecked, 11), 1);
  b.Click(2);
  EXPECT_EQ(b.bar.SendMessage(kTbIsButtonChecked, 11), 0);
  b.Click(3);
  EXPECT_EQ(b.bar.GetState(12) & kTbStateChecked, kTbStateChecked);
  // Button 13 started out checked; checking 12 in the same group clears it.
  EXPECT_EQ(b.bar.GetState(13) & kTbStateChecked, 0);
  b.Click(9);  // disabled
  // The check button sends its command both when it is set and when it is cleared; the disabled
  // button sends none.
  EXPECT_EQ(b.Commands(), (std::vector<uint32_t>{10, 11, 11, 12}));
  EXPECT_EQ(b.parent.Last(kWmCommand)->l, b.bar.Handle().ToLParam());
  // A press moved off the button before the release gives nothing.
  Point p = b.At(0);
  InjectMouseButton(p, kVkLButton, true);
  Pump();
  // The press takes the capture, so the toolbar still gets the release 100 pixels further down. It
  // gives the capture back even though no command follows.
  EXPECT_EQ(GetCapture(), b.bar.Handle());
  InjectMouseMove(Point{p.x, p.y + 100});
  InjectMouseButton(Point{p.x, p.y + 100}, kVkLButton, false);
  Pump();
  EXPECT_EQ(b.Commands().size(), 4u);
  EXPECT_EQ(GetCapture(), WindowHandle{});
  // TB_SETSTATE / TB_GETSTATE.
  EXPECT_EQ(b.bar.SendMessage(kTbSetState, 17, kTbStateEnabled), 1);
  b.Click(9);
  EXPECT_EQ(b.Commands().back(), 17u);
  // An unknown command id answers -1, which no combination of state bits gives.
  EXPECT_EQ(b.bar.SendMessage(kTbGetState, 999), -1);
}

// The arrow part (or a whole drop-down button) sends TBN_DROPDOWN at the
// press and no command; the parent opens its popup at the button's lower
// left corner and gets the chosen entry back.
TEST(ToolBar, DropDownNotifiesThenTheParentsPopupOpensAtTheButton) {
  Bar b;
  std::vector<ToolBarNotify> drops;
  Rect popupRect;
  int32_t chosen = -1;
  // Runs inside the pump that follows the press. TrackPopupMenu returns only once the popup has
  // closed, so drops, chosen and popupRect are all set when Click returns.
  b.parent.handler = [&](Probe& p, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m == kWmNotify && reinterpret_cast<NotifyHeader*>(l)->code == kTbnDropDown) {
      auto* n = reinterpret_cast<ToolBarNotify*>(l);
      drops.push_back(*n);
      MenuPtr menu = Menu::Create();
      menu->AppendMenu(kMfString, 1, "first");
      menu->AppendMenu(kMfString, 2, "second");
      Point at = b.bar.ClientToScreen(Point{n->rect.left, n->rect.bottom});
      // With these flags the chosen id comes back as the result and the owner gets no command,
      // which is why Commands() stays empty below.
      chosen = TrackPopupMenu(menu, kTpmReturnCmd | kTpmNoNotify | kTpmRightButton, at.x, at.y, p.Handle());
      return kTbDdRetDefault;
    }
    // Sent while the open menu waits for input, the one moment the test can act, as its own code
    // is held up in Click. The first Down selects "first", the second "second", and Return picks
    // it, giving 2.
    if (m == kWmEnterIdle) {
      popupRect = Window::FromHandle(OpenMenuWindows().at(0))->GetWindowRect();
      InjectKey(kVkDown, true);
      InjectKey(kVkDown, true);
      InjectKey(kVkReturn, true);
    }
    return std::nullopt;
  };
  Rect arrow = b.bar.GetItemRect(6);
  // The button is 35 wide, so this is 17 - 3 = 14 right of the centre at 127: x = 141, inside the
  // arrow's 133 to 145.
  b.Click(6, arrow.Width() / 2 - 3);  // on the arrow part
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].item, 14);
  EXPECT_EQ(drops[0].rect, arrow);
  EXPECT_EQ(drops[0].header.from, b.bar.Handle());
  EXPECT_EQ(drops[0].header.idFrom, 59392u);
  EXPECT_EQ(chosen, 2);
  Point corner = b.bar.ClientToScreen(Point{arrow.left, arrow.bottom});
  EXPECT_EQ(popupRect.left, corner.x);
  EXPECT_EQ(popupRect.top, corner.y);
  EXPECT_TRUE(b.Commands().empty());
  // The main part of the same button is a plain button.
  b.Click(6, -arrow.Width() / 2 + 4);
  EXPECT_EQ(b.Commands(), (std::vector<uint32_t>{14}));
  // This button has no separate arrow, so a click at its centre notifies as well.
  b.Click(8);
  ASSERT_EQ(drops.size(), 2u);
  EXPECT_EQ(drops[1].item, 16);
}

TEST(ToolBar, HotTrackingFollowsThePointer) {
  Bar b;
  InjectMouseMove(b.At(0));
  Pump();
  EXPECT_EQ(b.bar.SendMessage(kTbGetHotItem), 0);
  InjectMouseMove(b.At(2));
  Pump();
  EXPECT_EQ(b.bar.HotItem(), 2);
  InjectMouseMove(b.At(9));  // disabled buttons are never hot
  Pump();
  EXPECT_EQ(b.bar.HotItem(), -1);
  // Makes a button hot again, so that leaving the toolbar has something to clear.
  InjectMouseMove(b.At(0));
  Pump();
  InjectMouseMove(Point{300, 150});  // off the toolbar: WM_MOUSELEAVE
  Pump();
  EXPECT_EQ(b.bar.HotItem(), -1);
}

TEST(ToolBar, TooltipTextComesFromTheParentPerButton) {
  Bar b;
  auto tip = std::make_unique<ToolTipControl>();
  ToolTipControl* t = tip.get();
  ASSERT_TRUE(tip->Create(b.parent.Handle(), kTtsAlwaysTip));
  // The thread takes over the tooltip, so t stays usable only until it is taken back at the end.
  ExchangeThreadToolTip(std::move(tip));
  std::vector<uintptr_t> asked;
  b.parent.handler = [&](Probe&, uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m == kWmNotify && reinterpret_cast<NotifyHeader*>(l)->code == kTtnNeedText) {
      auto* n = reinterpret_cast<ToolTipTextNotify*>(l);
      asked.push_back(n->header.idFrom);
      n->text = "Button " + std::to_string(n->header.idFrom);
      return 0;
    }
    return std::nullopt;
  };
  InjectMouseMove(b.At(2));
  Pump();
  // Moves the clock past the delay; the pump after it dispatches the timer that shows the tip.
  b.scope.clock.Advance(uint64_t(t->DelayTime(kTtdtInitial)));
  Pump();
  EXPECT_TRUE(t->IsVisible());
  EXPECT_EQ(t->Text(), "Button 11");
  EXPECT_EQ(t->CurrentToolId(), 11);
  InjectMouseMove(b.At(3));
  Pump();
  b.scope.clock.Advance(uint64_t(t->DelayTime(kTtdtInitial)));
  Pump();
  EXPECT_EQ(t->Text(), "Button 12");
  // Only the first request is checked, so the toolbar may ask for the same text more than once.
  EXPECT_EQ(asked.front(), 11u);
  // Takes the tooltip back and destroys it while the parent and the layer still exist.
  auto old = ExchangeThreadToolTip(nullptr);
  old->DestroyWindow();
}

// Plain, checked, check group, hot drop-down with its arrow, disabled.
TEST(ToolBar, GoldenImage) {
  Bar b;
  b.bar.SendMessage(kTbCheckButton, 11, 1);
  // Hovering alone makes the drop-down hot; nothing is pressed in the picture.
  InjectMouseMove(b.At(6));
  Pump();
  b.bar.UpdateWindow();
  EXPECT_GOLDEN(*b.bar.ClientBitmap(), "toolbar");
}

}  // namespace
