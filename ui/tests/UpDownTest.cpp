// Up-down controls: the buddy edit kept as an integer, alignment, arrow
// keys, UDN_DELTAPOS, wrapping and acceleration.
#include "ui/UpDown.h"

#include <gtest/gtest.h>

#include "ui/Edit.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::Pump;
using plat_test::RecordingDialog;

// Drives an up-down control through its buddy edit inside a real dialog. The fixture builds both,
// logs the delta of each UDN_DELTAPOS and can refuse the step that starts at one chosen position.
// The tests then send keys to the focused edit, click the arrows or advance the scope's clock by
// hand, and pump before they read the edit's text or the control's position.
struct Spin {
  DialogScope scope;
  RecordingDialog d;
  UpDown* ud = nullptr;
  Edit* edit = nullptr;
  std::vector<int32_t> deltas;
  int32_t refuseAt = INT32_MIN;
  explicit Spin(uint32_t extra = 0) {
    // The handler captures this, so a Spin must stay where it was built. A result of 1 refuses the
    // step; INT32_MIN lies outside the range 0 to 2000, so by default none is refused.
    d.handler = [this](uint32_t m, WParam, LParam l) -> std::optional<LResult> {
      if (m == kWmNotify && reinterpret_cast<NotifyHeader*>(l)->code == kUdnDeltaPos) {
        auto* n = reinterpret_cast<UpDownNotify*>(l);
        deltas.push_back(n->delta);
        return n->pos == refuseAt ? 1 : 0;
      }
      return std::nullopt;
    };
    // The edit comes first in the template because an auto-buddy control takes the window before
    // it as its buddy.
    EXPECT_TRUE(d.CreateFromTemplate(
        DialogTemplateBuilder("spin", 120, 60, kWsPopup | kWsVisible)
            .Edit(20, 10, 10, 60, 12, kEsAutoHScroll | kEsNumber)
            .Control("msctls_updown32", 21, "", 0, 0, 10, 12,
                     kWsVisible | kUdsAutoBuddy | kUdsSetBuddyInt | kUdsAlignRight | kUdsArrowKeys | extra)
            .Build(),
        {}));
    ud = dynamic_cast<UpDown*>(d.Control(21));
    edit = dynamic_cast<Edit*>(d.Control(20));
    // The range goes first: 998 lies outside the default range, which runs from 100 down to 0.
    ud->SendMessage(kUdmSetRange32, 0, 2000);
    ud->SendMessage(kUdmSetPos32, 0, 998);
    Pump();
  }
};

TEST(UpDown, TheBuddyEditFollowsArrowsAndKeys) {
  Spin s;
  ASSERT_TRUE(s.ud && s.edit);
  EXPECT_EQ(s.ud->Buddy(), s.edit->Handle());
  // Inside the buddy's right edge.
  EXPECT_EQ(s.ud->GetWindowRect().right, s.edit->GetWindowRect().right + s.ud->GetWindowRect().Width());
  EXPECT_EQ(s.ud->GetWindowRect().left, s.edit->GetWindowRect().right);
  EXPECT_EQ(s.edit->Text(), "998");
  SetFocus(s.edit->Handle());
  Press(kVkUp);
  Press(kVkUp);
  EXPECT_EQ(s.edit->Text(), "1,000");
  plat_test::ClickAt(*s.ud, 2, s.ud->GetClientRect().bottom - 2);
  EXPECT_EQ(s.edit->Text(), "999");
  EXPECT_EQ(s.deltas, (std::vector<int32_t>{1, 1, -1}));
  // Typed text is read back before the next step.
  s.edit->SendMessage(kWmSetText, 0, LParam("1999"));
  Press(kVkUp);
  Press(kVkUp);  // clamped at the maximum
  EXPECT_EQ(s.edit->Text(), "2,000");
  bool error = true;
  EXPECT_EQ(s.ud->SendMessage(kUdmGetPos32, 0, LParam(&error)), 2000);
  EXPECT_FALSE(error);
  // A refused step changes nothing.
  s.refuseAt = 2000;
  Press(kVkDown);
  EXPECT_EQ(s.edit->Text(), "2,000");
  // The flag was false just before, so true here shows that the control wrote it for text that is
  // no number.
  s.edit->SendMessage(kWmSetText, 0, LParam("x"));
  s.ud->SendMessage(kUdmGetPos32, 0, LParam(&error));
  EXPECT_TRUE(error);
}

TEST(UpDown, WrapsAndAcceleratesWhileHeld) {
  Spin s(kUdsWrap);
  s.ud->SendMessage(kUdmSetPos32, 0, 2000);
  SetFocus(s.edit->Handle());
  Press(kVkUp);
  EXPECT_EQ(s.edit->Text(), "0");
  // Held on the up arrow: 1 per repeat at first, 5 after two seconds.
  Point p = s.ud->ClientToScreen({2, 2});
  InjectMouseButton(p, kVkLButton, true);
  Pump();
  EXPECT_EQ(s.ud->Pos(), 1);
  s.scope.layer.clock.Advance(UpDown::kRepeatDelayMs);
  Pump();
  EXPECT_EQ(s.ud->Pos(), 2);
  // One late repeat moves by 5, from 2 to 7; the intervals missed in the 2000 ms are not made up.
  s.scope.layer.clock.Advance(2000);
  Pump();
  EXPECT_EQ(s.ud->Pos(), 7);
  InjectMouseButton(p, kVkLButton, false);
  Pump();
  EXPECT_EQ(GetCapture(), WindowHandle{});
  // The published default range runs from 100 down to 0.
  UpDown fresh;
  EXPECT_EQ(fresh.Min(), 100);
  EXPECT_EQ(fresh.Max(), 0);
}

}  // namespace
