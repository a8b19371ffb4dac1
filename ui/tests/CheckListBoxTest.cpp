// The check list box: checks by press and Space, three states, rows that
// are not enabled.
#include "ui/CheckListBox.h"

#include <gtest/gtest.h>

#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::ClickAt;
using plat_test::DialogScope;
using plat_test::Press;
using plat_test::Pump;
using plat_test::RecordingDialog;

// A dialog with one check list box of three rows. The tests add the selection style; the check
// style stays as the control sets it unless a test changes it.
struct Marks {
  DialogScope scope;
  RecordingDialog d;
  CheckListBox* cl = nullptr;
  explicit Marks(uint32_t style) {
    EXPECT_TRUE(d.CreateFromTemplate(DialogTemplateBuilder("marks", 160, 120, kWsPopup | kWsVisible)
                                         .Control("CheckListBox", 1259, "", 5, 5, 120, 80,
                                                  kWsVisible | kWsTabStop | kWsBorder | kLbsNotify | style)
                                         .Build(),
                                     {}));
    cl = dynamic_cast<CheckListBox*>(d.Control(1259));
    for (const char* t : {"現像予約", "コピー・移動予約", "削除予約"}) cl->AddString(t);
    Pump();
    d.commands.clear();
  }
  // Presses near the left edge of row i, inside its check box. The clock moves on first, so
  // repeated presses on one row are not taken for a double click.
  void ClickBox(int32_t i) {
    scope.layer.clock.Advance(1000);
    Rect r = cl->ItemRect(i);
    ClickAt(*cl, r.left + 5, r.top + r.Height() / 2);
  }
  size_t Changes() const {
    size_t n = 0;
    for (uint32_t c : d.Codes(1259)) n += c == kClbnChkChange;
    return n;
  }
};

TEST(CheckListBox, PressesOnTheBoxCycleThreeStates) {
  Marks m(kLbsExtendedSel);
  ASSERT_TRUE(m.cl->SetCheckStyle(kBsAuto3State));
  std::vector<int32_t> seen;
  // The fourth press shows the cycle starting over: checked, indeterminate, unchecked, checked.
  for (int i = 0; i < 4; ++i) {
    m.ClickBox(1);
    seen.push_back(m.cl->GetCheck(1));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0, 1}));
  EXPECT_EQ(m.Changes(), 4u);
  // A press on the text selects without checking.
  Rect r = m.cl->ItemRect(0);
  m.scope.layer.clock.Advance(1000);
  ClickAt(*m.cl, r.left + 60, r.top + 2);
  EXPECT_EQ(m.cl->GetCheck(0), 0);
  EXPECT_TRUE(m.cl->ItemAt(0)->selected);
  // A row that is not enabled keeps its check.
  m.cl->Enable(2, false);
  m.ClickBox(2);
  // Being disabled stops the user's press but not the program: SetCheck on the same row succeeds
  // below. It fails for row 5, as there are just three rows.
  EXPECT_EQ(m.cl->GetCheck(2), 0);
  EXPECT_FALSE(m.cl->SetCheck(5, 1));
  EXPECT_TRUE(m.cl->SetCheck(2, kBstIndeterminate));
}

TEST(CheckListBox, SpaceChecksEverySelectedRow) {
  Marks m(kLbsExtendedSel);
  m.ClickBox(0);  // checks row 0 and selects it
  // Selects rows 1 and 2 by message, which leaves their checks alone; the rows then start as
  // checked, unchecked, unchecked.
  m.cl->SendMessage(kLbSetSel, 1, 1);
  m.cl->SendMessage(kLbSetSel, 1, 2);
  SetFocus(m.cl->Handle());
  Press(kVkSpace);
  // Each row is toggled from its own state, giving 0, 1, 1, rather than all rows taking one common
  // value.
  EXPECT_EQ(m.cl->GetCheck(0), 0);
  EXPECT_EQ(m.cl->GetCheck(1), 1);
  EXPECT_EQ(m.cl->GetCheck(2), 1);
  // Two states only: indeterminate is refused.
  EXPECT_FALSE(m.cl->SetCheck(0, kBstIndeterminate));
}

}  // namespace
