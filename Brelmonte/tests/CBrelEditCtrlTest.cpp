// The spin edit on the headless window layer: steps by button and wheel,
// the parent's say over a step, the limits, and the codes it posts.
#include "Brelmonte/CBrelEditCtrl.h"

#include <gtest/gtest.h>

#include "Brelmonte/tests/CBrelTestSupport.h"
#include "ui/SystemColors.h"

namespace {
// Codes() filters on this number, so the step requests that reach the same parent stay out of its
// result.
constexpr uint32_t kNotify = plat::kWmUser + 310;

// The parent probe holds both the placeholder and the spin control that is placed over it. Members
// are destroyed in reverse order, so the dialog scope and the tile store outlive every window
// declared after them.
class CBrelEditCtrlTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(store.Ok());
    ASSERT_TRUE(parent.Create(0, "panel", 0, plat::Rect{50, 50, 350, 150}, plat::WindowHandle{}));
    parent.ShowWindow(plat::kSwShow);
    ASSERT_TRUE(placeholder.Create(0, "", plat::kWsChild | plat::kWsTabStop, plat::Rect{20, 20, 100, 44},
                                   parent.Handle(), 99));
    spin.m_notifyMessage = kNotify;
    ASSERT_TRUE(spin.Create(parent.Handle()));
    spin.PlaceOver(&placeholder);
    // The range goes in before the value, because a value is limited to the range in force when it
    // is set. Starting at 5 within 0 to 10 leaves room to step both ways.
    spin.m_edit.SetRange(0, 10);
    spin.m_edit.SetValue(5);
    plat_test::Pump();
    // The pump delivers whatever the setup itself posted and the clear drops it, so a test starts
    // with none of those messages in the record.
    parent.seen.clear();
  }
  void TearDown() override {
    spin.DestroyWindow();
    parent.DestroyWindow();
  }
  // Pumps first because the codes are posted, not sent, and empties the record at the end. Each
  // call therefore returns only what came since the last one, and a look at other messages through
  // parent.Last has to come before it.
  std::vector<plat::WParam> Codes() {
    plat_test::Pump();
    std::vector<plat::WParam> out;
    for (const plat_test::Seen& s : parent.seen)
      if (s.message == kNotify) {
        EXPECT_EQ(s.l, spin.Handle().ToLParam());
        out.push_back(s.w);
      }
    parent.seen.clear();
    return out;
  }
  // Goes through injected input instead of a direct message, so hit testing and capture take part.
  // Each pump lets the window handle one stage before the next arrives: pointer over, button down,
  // button up.
  void Click(plat::Window& w) {
    const plat::Point p = w.ClientToScreen({2, 2});
    plat::InjectMouseMove(p);
    plat_test::Pump();
    plat::InjectMouseButton(p, plat::kVkLButton, true);
    plat_test::Pump();
    plat::InjectMouseButton(p, plat::kVkLButton, false);
    plat_test::Pump();
  }
  plat_test::DialogScope scope;
  cbrel_test::TileStore store;
  plat_test::Probe parent;
  plat_test::Probe placeholder;
  CBrelEditCtrl spin;
};
}  // namespace

TEST_F(CBrelEditCtrlTest, PlacedOverThePlaceholderWithTileButtons) {
  EXPECT_TRUE(spin.IsVisible());
  EXPECT_EQ(spin.GetWindowRect().left, placeholder.GetWindowRect().left);
  EXPECT_EQ(spin.GetWindowRect().right, placeholder.GetWindowRect().right);
  // The placeholder was created as a tab stop, and the control that takes its place is expected to
  // be one as well.
  EXPECT_NE(spin.Style() & plat::kWsTabStop, 0u);
  EXPECT_EQ(spin.m_edit.m_notifyMessage, CTLM_EDITNOTIFY);
  EXPECT_EQ(spin.GetDlgItem(CBrelEditCtrl::kIdEdit), spin.m_edit.Handle());
  EXPECT_TRUE(spin.m_edit.IsVisible());
  // The subclassed edit keeps its place in the window order (the
  // template's first control).
  EXPECT_EQ(spin.GetWindow(plat::kGwChild), spin.m_edit.Handle());
  for (CBrelTccbButton* b : {&spin.m_tccbIncrement, &spin.m_tccbDecrement}) {
    ASSERT_TRUE(b->IsAlive());
    EXPECT_TRUE(b->IsVisible());
  }
  // The template's own button stays hidden while the tile button does its work.
  EXPECT_FALSE(spin.m_btnIncrement.IsShown());
  EXPECT_EQ(spin.m_tccbIncrement.Text(), ">");
  EXPECT_EQ(spin.m_tccbDecrement.Text(), "<");
  // Both comparisons use left edges: decrement begins left of the edit and increment begins right
  // of where the edit begins.
  EXPECT_LT(spin.m_tccbDecrement.GetWindowRect().left, spin.m_edit.GetWindowRect().left);
  EXPECT_GT(spin.m_tccbIncrement.GetWindowRect().left, spin.m_edit.GetWindowRect().left);
  // Disabled together.
  EXPECT_TRUE(spin.EnableControl(false));
  EXPECT_FALSE(spin.m_edit.IsWindowEnabled());
  EXPECT_NE(spin.m_tccbIncrement.m_state & TccbCtrlButton::kDisabled, 0u);
  // Across the two calls the return value matches the state before the call: true for the enabled
  // control, then false for the disabled one.
  EXPECT_FALSE(spin.EnableControl(true));
  EXPECT_TRUE(spin.m_tccbDecrement.IsWindowEnabled());
}

TEST_F(CBrelEditCtrlTest, StepsByButtonsWheelAndParent) {
  // Each row sets a start value, performs one action and names the value expected afterwards. The
  // step is still the control's initial one here, which moves 5 to 6 or to 4.
  struct Case {
    const char* what;
    double start;
    std::function<void()> act;
    double want;
  } cases[] = {
      {"increment", 5, [&] { Click(spin.m_tccbIncrement); }, 6},
      {"decrement", 5, [&] { Click(spin.m_tccbDecrement); }, 4},
      {"at the upper limit", 10, [&] { Click(spin.m_tccbIncrement); }, 10},
      {"at the lower limit", 0, [&] { Click(spin.m_tccbDecrement); }, 0},
      {"wheel forward steps down", 5, [&] { spin.SendMessage(plat::kWmMouseWheel, plat::MakeWParam(0, 120), 0); }, 4},
      {"wheel backward steps up", 5,
       [&] { spin.SendMessage(plat::kWmMouseWheel, plat::MakeWParam(0, uint16_t(int16_t(-120))), 0); }, 6},
      {"wheel over the unfocused edit", 5,
       [&] {
         // The focus is moved away because a focused edit swallows the wheel. Unfocused, it passes
         // the message up to the spin control, which steps 5 down to 4.
         plat::SetFocus(parent.Handle());
         plat_test::Pump();
         spin.m_edit.SendMessage(plat::kWmMouseWheel, plat::MakeWParam(0, 120), 0);
       },
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spin.m_edit.SetValue(c.start);
    // Cleared after SetValue, so that only messages caused by the action are judged.
    parent.seen.clear();
    c.act();
    EXPECT_EQ(spin.m_edit.GetValue(true), c.want);
    EXPECT_TRUE(parent.Last(CTLM_STEPUP) || parent.Last(CTLM_STEPDOWN));  // asked first
    // Code 3 comes exactly once per action, even at a limit where 10 stays 10 or 0 stays 0. A
    // parent can't take the code as proof that the value changed.
    EXPECT_EQ(Codes(), std::vector<plat::WParam>{3});
  }
  // A parent that answers the step request sets the value itself.
  parent.handler = [](plat_test::Probe&, uint32_t m, plat::WParam w, plat::LParam) -> std::optional<plat::LResult> {
    // The first parameter carries the address of a double for the parent to fill in. A result of 1
    // says it has done so.
    if (m == CTLM_STEPUP) {
      *reinterpret_cast<double*>(w) = 8.5;
      return 1;
    }
    if (m == CTLM_STEPDOWN) return 0;  // declines: the own step
    return std::nullopt;
  };
  spin.m_edit.SetValue(2);
  // An own step up from 2 would give 2.5, so reading 8.5 afterwards proves that the parent's
  // number was used.
  spin.m_step = 0.5;
  spin.OnIncrement();
  EXPECT_EQ(spin.m_edit.GetValue(true), 8.5);
  // The parent answers 0 this time, so the control takes its own step: 8.5 less 0.5 is 8.0.
  spin.OnDecrement();
  EXPECT_EQ(spin.m_edit.GetValue(true), 8.0);
  EXPECT_EQ(Codes(), (std::vector<plat::WParam>{3, 3}));
}

TEST_F(CBrelEditCtrlTest, EditCodesArePostedOnOnce) {
  plat::SetFocus(spin.m_edit.Handle());
  plat_test::Pump();
  parent.seen.clear();
  // An end of -1 selects up to the end of the text, so the typing replaces the 5 that was there.
  spin.m_edit.SetSel(0, -1);
  plat_test::Type("2*3");
  plat_test::Press(plat::kVkReturn);
  // The expression is worked out on commit, and 6 lies within the 0 to 10 set up by the fixture.
  EXPECT_EQ(spin.m_edit.GetValue(true), 6.0);
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{1});  // one Return, one commit
  spin.m_edit.SetSel(0, -1);
  plat_test::Type("9");
  plat_test::Press(plat::kVkEscape);
  // The 9 was never committed, so Escape goes back to the 6 from the Return before it.
  EXPECT_EQ(spin.m_edit.Text(), "6.0");
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{2});
  EXPECT_TRUE(spin.IsAlive());  // Escape does not end the dialog
  // Losing the focus posts its own code 0, although nothing was typed since Escape.
  plat::SetFocus(parent.Handle());
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{0});
  // Return on a button of the dialog: the dialog's own commit.
  spin.SendMessage(plat::kWmCommand, plat::MakeWParam(plat::kIdOk, 0), 0);
  EXPECT_EQ(Codes(), std::vector<plat::WParam>{1});
}

TEST_F(CBrelEditCtrlTest, ButtonImagesAreCopiedBeforeCreation) {
  auto inc = cbrel_test::LayerOf({cbrel_test::MakeBitmap(2, 2, {1, 2, 3, 4})});
  // Nine pixels of the same value fill the 3 by 3 image.
  auto dec = cbrel_test::LayerOf({cbrel_test::MakeBitmap(3, 3, std::vector<uint32_t>(9, 7))});
  CBrelEditCtrl other;
  other.SetButtonImages(inc.get(), dec.get());
  // Both sources are gone before Create runs. Had the control kept only the pointers, loading the
  // buttons would read freed memory.
  inc.reset();
  dec.reset();
  ASSERT_TRUE(other.Create(parent.Handle()));
  EXPECT_TRUE(other.m_tccbIncrement.IsLoaded());
  EXPECT_TRUE(other.m_tccbDecrement.IsLoaded());
  EXPECT_EQ(other.m_tccbDecrement.GetCount(), 1);
  // Passing null after creation drops the stored image as well.
  other.SetButtonImages(nullptr, nullptr);
  EXPECT_EQ(other.m_incrementImage, nullptr);
}

TEST_F(CBrelEditCtrlTest, OwnerDrawnPlaceholderButtonFaces) {
  // The hidden template button, shown for a look: raised, sunk while
  // pressed, caption grey while disabled.
  CBrelButton& b = spin.m_btnIncrement;
  b.ShowWindow(plat::kSwShow);
  // Update-now makes the paint happen inside this call, so the pixels read below belong to the
  // current state.
  b.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  const plat::Rect c = b.GetClientRect();
  // Fetches the client bitmap anew at each call, so the same helper works after every repaint.
  auto px = [&](int32_t x, int32_t y) { return b.ClientBitmap()->GetPixel(x, y); };
  EXPECT_EQ(px(0, 0), plat::GetSysColor(plat::kColorButtonHighlight));
  // Right and bottom are exclusive, so the last pixel lies at right - 1 and bottom - 1. The inner
  // edge is one pixel further in.
  EXPECT_EQ(px(c.right - 1, c.bottom - 1), plat::GetSysColor(plat::kColor3dDarkShadow));
  EXPECT_EQ(px(c.right - 2, c.bottom - 2), plat::GetSysColor(plat::kColorButtonShadow));
  b.SendMessage(plat::kWmLButtonDown, 0, plat::MakeLParam(2, 2));
  b.RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  // Pressed, the two edge colours trade places: shadow at the top left, highlight on the inner
  // bottom right.
  EXPECT_EQ(px(0, 0), plat::GetSysColor(plat::kColorButtonShadow));
  EXPECT_EQ(px(c.right - 2, c.bottom - 2), plat::GetSysColor(plat::kColorButtonHighlight));
  b.SendMessage(plat::kWmLButtonUp, 0, plat::MakeLParam(2, 2));
  b.ShowWindow(plat::kSwHide);
}
