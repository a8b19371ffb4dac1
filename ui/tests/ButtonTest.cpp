// Buttons (ids from 11: 1 and 2 would be IDOK and IDCANCEL): clicks by mouse and Space, automatic check states and radio
// groups, double clicks, owner drawing and the BM_* messages.
#include "ui/Button.h"

#include <gtest/gtest.h>

#include "ui/ControlDrawing.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Item;
using plat_test::Press;
using plat_test::Pump;
using plat_test::RecordingDialog;

// One dialog with a button of each kind under test. kWsGroup on 14 and 16 splits the radio buttons
// into the groups 14 and 15, and 16. scope is declared before d, so it is set up first and goes
// last.
struct Buttons {
  DialogScope scope;
  RecordingDialog d;
  explicit Buttons(uint32_t extra = 0) {
    DialogTemplate t = DialogTemplateBuilder("buttons", 200, 120, kWsPopup | kWsVisible)
                           .PushButton(11, "push", 5, 5, 50, 14, extra)
                           .CheckBox(12, "check", 5, 25, 60, 10, extra)
                           .Control("BUTTON", 13, "three", 5, 40, 60, 10, kBsAuto3State | kWsVisible | kWsTabStop | extra)
                           .RadioButton(14, "a", 100, 5, 50, 10, kWsGroup | extra)
                           .RadioButton(15, "b", 100, 17, 50, 10, extra)
                           .RadioButton(16, "other group", 100, 29, 50, 10, kWsGroup | extra)
                           .Control("BUTTON", 17, "plain check", 5, 55, 60, 10, kBsCheckBox | kWsVisible | extra)
                           .Control("BUTTON", 18, "drawn", 5, 70, 60, 14, kBsOwnerDraw | kWsVisible | extra)
                           .Build();
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(d.CreateFromTemplate(t, {}));
    Pump();
    // Drops whatever was recorded while the dialog came up, so that the tests count their own
    // clicks only.
    d.commands.clear();
  }
  // id must name a Button (11 to 18): the result of the cast is dereferenced unchecked.
  Button& B(int32_t id) { return *dynamic_cast<Button*>(Item(d, id)); }
};

TEST(Button, ClicksChangeAutomaticStatesAndNotify) {
  Buttons b;
  struct Case {
    int32_t id;
    std::vector<uint32_t> states;  // after each of three clicks
  };
  const Case cases[] = {
      {12, {kBstChecked, kBstUnchecked, kBstChecked}},
      {13, {kBstChecked, kBstIndeterminate, kBstUnchecked}},
      {17, {kBstUnchecked, kBstUnchecked, kBstUnchecked}},  // not automatic: the parent decides
      {11, {kBstUnchecked, kBstUnchecked, kBstUnchecked}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    b.d.commands.clear();
    for (uint32_t want : c.states) {
      ClickAt(b.B(c.id), 3, 3);
      // The next click falls on the same point, so without the step in time it could pair with
      // this one.
      b.scope.layer.clock.Advance(1000);  // no double click
      EXPECT_EQ(b.B(c.id).GetCheck(), want);
    }
    // Every click notifies, even where the check does not change. The round brackets matter: they
    // make three copies of the id, while braces would make a list of 3 and the id.
    EXPECT_EQ(b.d.Clicks(), (std::vector<int32_t>(3, c.id)));
  }
  // Space on the focus button clicks it on the release.
  SetFocus(b.B(12).Handle());
  // The list still holds the three clicks on 11 from the last case.
  b.d.commands.clear();
  InjectKey(kVkSpace, true);
  // The press is handled by itself, so that the pushed state can be seen before the release comes
  // in.
  Pump();
  EXPECT_TRUE(b.B(12).IsPushed());
  EXPECT_TRUE(b.d.Clicks().empty());
  InjectKey(kVkSpace, false);
  Pump();
  EXPECT_FALSE(b.B(12).IsPushed());
  EXPECT_EQ(b.d.Clicks(), std::vector<int32_t>{12});
}

TEST(Button, APressReleasedOffTheButtonDoesNotClick) {
  Buttons b;
  Button& push = b.B(11);
  Point in = push.ClientToScreen({4, 4});
  InjectMouseMove(in);
  InjectMouseButton(in, kVkLButton, true);
  Pump();
  EXPECT_TRUE(push.IsPushed());
  // The capture keeps mouse messages coming to the button once the pointer has left it; this is
  // how it learns of the release outside.
  EXPECT_EQ(GetCapture(), push.Handle());
  Point out = push.ClientToScreen({-30, 4});
  InjectMouseMove(out);
  Pump();
  // Leaving the button lifts it while the mouse button is still down, so the release finds it not
  // pushed and sends no click.
  EXPECT_FALSE(push.IsPushed());
  InjectMouseButton(out, kVkLButton, false);
  Pump();
  EXPECT_FALSE(GetCapture());
  EXPECT_TRUE(b.d.Clicks().empty());
}

TEST(Button, AutomaticRadioButtonsClearTheirGroupOnly) {
  Buttons b;
  // 16 is checked first, so that the clicks on 14 and 15 have a check in the other group that they
  // could wrongly clear.
  ClickAt(b.B(16), 3, 3);
  ClickAt(b.B(14), 3, 3);
  EXPECT_EQ(b.B(14).GetCheck(), kBstChecked);
  ClickAt(b.B(15), 3, 3);
  EXPECT_EQ(b.B(14).GetCheck(), kBstUnchecked);
  EXPECT_EQ(b.B(15).GetCheck(), kBstChecked);
  EXPECT_EQ(b.B(16).GetCheck(), kBstChecked);  // another group
  // A double click: BN_CLICKED then BN_DOUBLECLICKED for a radio button.
  b.d.commands.clear();
  // The last click above was on this same button and point; the step in time keeps it from pairing
  // with the first press below.
  b.scope.layer.clock.Advance(1000);
  Point p = b.B(15).ClientToScreen({3, 3});
  // Down, up, down, up with the clock standing still, each handled before the next: the second
  // press counts as the double click.
  for (bool down : {true, false, true, false}) {
    InjectMouseButton(p, kVkLButton, down);
    Pump();
  }
  EXPECT_EQ(b.d.Codes(15), (std::vector<uint32_t>{kBnClicked, kBnDoubleClicked}));
  // A push button takes a double click as a second press.
  b.d.commands.clear();
  p = b.B(11).ClientToScreen({3, 3});
  b.scope.layer.clock.Advance(1000);
  for (bool down : {true, false, true, false}) {
    InjectMouseButton(p, kVkLButton, down);
    Pump();
  }
  EXPECT_EQ(b.d.Codes(11), (std::vector<uint32_t>{kBnClicked, kBnClicked}));
}

TEST(Button, MessagesSetAndReportTheState) {
  Buttons b;
  Button& three = b.B(13);
  EXPECT_EQ(three.SendMessage(kBmSetCheck, kBstIndeterminate), 0);
  EXPECT_EQ(three.SendMessage(kBmGetCheck), kBstIndeterminate);
  // A two-state box takes "indeterminate" as checked.
  b.B(12).SendMessage(kBmSetCheck, kBstIndeterminate);
  EXPECT_EQ(b.B(12).SendMessage(kBmGetCheck), kBstChecked);
  three.SendMessage(kBmSetState, 1);
  // The state word carries the check state and other flags beside the pushed one, so single bits
  // are masked out here and below.
  EXPECT_EQ(three.SendMessage(kBmGetState) & kBstPushed, kBstPushed);
  SetFocus(three.Handle());
  EXPECT_EQ(three.SendMessage(kBmGetState) & kBstFocus, kBstFocus);
  b.d.commands.clear();
  // A click without any mouse input: the parent is notified just as for a real one.
  b.B(17).SendMessage(kBmClick);
  EXPECT_EQ(b.d.Clicks(), std::vector<int32_t>{17});
  EXPECT_EQ(b.B(11).SendMessage(kWmGetDlgCode), LResult(kDlgcButton | kDlgcUndefPushButton));
  EXPECT_EQ(b.B(14).SendMessage(kWmGetDlgCode), LResult(kDlgcButton | kDlgcRadioButton));
  // The last argument asks for a redraw. The dialog code follows the new style, which is how a
  // dialog can tell its default button.
  b.B(11).SendMessage(kBmSetStyle, kBsDefPushButton, 1);
  EXPECT_EQ(b.B(11).SendMessage(kWmGetDlgCode), LResult(kDlgcButton | kDlgcDefPushButton));
}

TEST(Button, OwnerDrawnButtonAsksItsParentWithTheItemState) {
  Buttons b;
  std::vector<DrawItemInfo> draws;
  // Fills the item green and keeps a copy of the request, since the pointer in l is good only
  // during the message. The dc in a kept copy must not be drawn on later.
  b.d.handler = [&](uint32_t m, WParam, LParam l) -> std::optional<LResult> {
    if (m != kWmDrawItem) return std::nullopt;
    DrawItemInfo di = *reinterpret_cast<const DrawItemInfo*>(l);
    di.dc->FillRect(di.item, SolidBrush(Rgb(0, 128, 0)));
    draws.push_back(di);
    return 1;
  };
  Button& drawn = b.B(18);
  // The dialog was painted before the handler was set, so a new paint is needed to get a first
  // request.
  drawn.InvalidateRect(nullptr, true);
  Pump();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().ctlType, kOdtButton);
  EXPECT_EQ(draws.back().ctlId, 18);
  EXPECT_EQ(draws.back().window, drawn.Handle());
  EXPECT_EQ(draws.back().item, drawn.GetClientRect());
  EXPECT_EQ(draws.back().itemState & (kOdsSelected | kOdsFocus), 0u);
  Point p = drawn.ClientToScreen({3, 3});
  InjectMouseMove(p);
  InjectMouseButton(p, kVkLButton, true);
  Pump();
  // The press both pushes the button and gives it the focus, and the repaint reports the two
  // together.
  EXPECT_EQ(draws.back().itemState & (kOdsSelected | kOdsFocus), kOdsSelected | kOdsFocus);
  InjectMouseButton(p, kVkLButton, false);
  Pump();
  EnableWindow(drawn.Handle(), false);
  Pump();
  EXPECT_EQ(draws.back().itemState & kOdsDisabled, kOdsDisabled);
  // What the parent drew is what the window shows.
  auto img = b.d.Compose();
  auto dc = DeviceContext::CreateMemory();
  dc->SelectBitmap(img);
  // The composed picture is in the dialog's client coordinates, so the button's point goes through
  // the screen into them.
  Point o = b.d.ScreenToClient(drawn.ClientToScreen({5, 5}));
  EXPECT_EQ(dc->GetPixel(o.x, o.y), Rgb(0, 128, 0));
}

}  // namespace

#include "ui/tests/GoldenImage.h"

namespace {

TEST(Button, EachKindInEachStateMatchesItsGolden) {
  DialogScope s;
  RecordingDialog d;
  ASSERT_TRUE(d.CreateFromTemplate(
      DialogTemplateBuilder("looks", 250, 130, kWsPopup | kWsVisible)
          .PushButton(11, "Normal", 5, 5, 50, 14)
          .DefPushButton(12, "Default", 60, 5, 50, 14)
          .PushButton(13, "Pressed", 115, 5, 50, 14)
          .PushButton(14, "Hot", 170, 5, 50, 14)
          .PushButton(15, "Focus", 5, 25, 50, 14)
          .PushButton(16, "無効", 60, 25, 50, 14, kWsDisabled)
          .Control("BUTTON", 17, "Like", 115, 25, 50, 14, kBsAutoCheckBox | kBsPushLike | kWsVisible)
          .CheckBox(21, "Off", 5, 45, 55, 10)
          .CheckBox(22, "On", 65, 45, 55, 10)
          .Control("BUTTON", 23, "Mixed", 125, 45, 55, 10, kBsAuto3State | kWsVisible)
          .CheckBox(24, "無効", 185, 45, 55, 10, kWsDisabled)
          .CheckBox(25, "Pushed", 5, 58, 55, 10)
          .RadioButton(31, "One", 65, 58, 55, 10, kWsGroup)
          .RadioButton(32, "Two", 125, 58, 55, 10)
          .RadioButton(33, "無効", 185, 58, 55, 10, kWsDisabled)
          .GroupBox(41, "グループ", 5, 72, 115, 50, kWsGroup)
          .Control("BUTTON", 42, "Left text", 125, 75, 60, 10, kBsAutoCheckBox | kBsLeftText | kWsVisible)
          .Build(),
      {}));
  // Set by message, not by a held mouse button, which leaves the pointer free to make 14 hot
  // further down.
  Item(d, 13)->SendMessage(kBmSetState, 1);
  Item(d, 17)->SendMessage(kBmSetCheck, kBstChecked);
  Item(d, 22)->SendMessage(kBmSetCheck, kBstChecked);
  Item(d, 23)->SendMessage(kBmSetCheck, kBstIndeterminate);
  Item(d, 24)->SendMessage(kBmSetCheck, kBstChecked);
  Item(d, 25)->SendMessage(kBmSetState, 1);
  Item(d, 32)->SendMessage(kBmSetCheck, kBstChecked);
  Item(d, 42)->SendMessage(kBmSetCheck, kBstChecked);
  Press(kVkTab);  // keyboard use: focus cues show
  SetFocus(d.GetDlgItem(15));
  // Comes last, after the focus is placed: resting the pointer on 14 without a press gives it the
  // hot look and leaves the focus on 15.
  InjectMouseMove(Item(d, 14)->ClientToScreen({5, 5}));
  auto img = plat_test::Picture(d);
  ASSERT_TRUE(img);
  EXPECT_EQ(plat_test::CompareWithGolden("Button", *img), "");
}

}  // namespace
