// The mark dialog over a controller's selection and the partial-paste
// dialog: the rows open with the selection's status, copy-or-move and
// deletion exclude each other, a change undone disables OK; the partial
// paste's rows map to the option bytes, Ctrl+A selects without checking,
// and the choice lives for one run only.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "Brelmonte/CDlgMark.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "ui/CheckListBox.h"
#include "ui/ControlMessages.h"
#include "ui/tests/DialogTestUtil.h"

// RestartForgetsTheChoice hands these variables on to the process it spawns. POSIX leaves the
// declaration to the program.
extern char** environ;

namespace mark_test {
namespace {

using MarkDlg = stepped_test::Stepped<::CDlgMark>;
using CopyDlg = stepped_test::Stepped<::CDlgParamCopy>;

// The cast gives null when the id is absent or belongs to another kind of control. The helpers
// here use the result unchecked, so the id must name a check list of this dialog.
plat::CheckListBox* ListOf(plat::Dialog& d, int32_t id) { return dynamic_cast<plat::CheckListBox*>(d.Control(id)); }

// The states come back in row order as 0 for unchecked, 1 for checked and 2 for indeterminate, so
// a test can compare a whole list at once.
std::vector<int32_t> Checks(plat::Dialog& d, int32_t id, int32_t rows) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < rows; ++i) out.push_back(ListOf(d, id)->GetCheck(i));
  return out;
}

bool Enabled(plat::Dialog& d, int32_t id) { return d.Control(id)->IsWindowEnabled(); }

// Frames with these marks, all selected.
void Frames(BrelmonteMainHeadless& m, const std::vector<int32_t>& marks) {
  // One frame is added per entry of marks, so the vector's length sets the number of frames. The
  // selection made below has to be dropped again by the caller: TearDown does it for m, and a test
  // with its own controller does it itself.
  AddFrames(m, int32_t(marks.size()), marks);
  m.SetDisplayType(25, true, false);
  for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetListData(i, 25), true);
}

}  // namespace

// The fixture shares its name with the dialog class, so the tests reach the dialog's constants
// through ::CDlgMark. scope is declared before m, so it is built first and outlives the
// controller.
class CDlgMark : public ::testing::Test {
protected:
  // The clock moves on by 1000 before the press, so that repeated presses on one row stay single
  // clicks and do not pair up as a double click. The point lies 5 pixels inside the row's left
  // edge at half its height, which is on the check box and not on the text.
  void ClickBox(plat::Dialog& d, int32_t row) {
    scope.layer.clock.Advance(1000);
    plat::CheckListBox* list = ListOf(d, ::CDlgMark::kIdList);
    const plat::Rect r = list->ItemRect(row);
    plat_test::ClickAt(*list, r.left + 5, r.top + r.Height() / 2);
  }
  // Runs after a failed assertion too, and while m still owns its frames, so no selection is
  // carried into the next test.
  void TearDown() override {
    for (int32_t i = 0; i < m.GetFileCount(); ++i) SetItemSelected(m.GetFileData(i), false);
  }
  plat_test::DialogScope scope;
  BrelmonteMainHeadless m;
};

// A row is checked when its mark is on all selected frames, and indeterminate when only some have
// it. Bit 4 is on all three, so row 0 reads 1. Bit 2 is on two of them and bit 32 on one, so rows
// 2 and 5 read 2.
TEST_F(CDlgMark, RowsOpenWithTheSelectionsStatusAndNothingToConfirm) {
  // Three frames, two reserved for deletion; all three reserved for developing.
  Frames(m, {2 | 4, 2 | 4 | 32, 4});
  MarkDlg d(&m);
  std::vector<int32_t> checks;
  bool ok = true, reset = true;
  int32_t style = 0;
  // The step runs inside DoModal's loop, while the controls exist. It only records into locals,
  // which are compared after the dialog has closed.
  d.steps = {[&](MarkDlg& s) {
    checks = Checks(s, ::CDlgMark::kIdList, 6);
    ok = Enabled(s, plat::kIdOk);
    reset = Enabled(s, ::CDlgMark::kIdReset);
    style = int32_t(ListOf(s, ::CDlgMark::kIdList)->CheckStyle());
    s.Click(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_EQ(checks, (std::vector<int32_t>{1, 0, 2, 0, 0, 2}));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(reset);
  EXPECT_EQ(style, int32_t(plat::kBsAuto3State));
  // Both output pointers may be null when only the answer matters. After Cancel there is no
  // result.
  EXPECT_FALSE(d.GetResult(nullptr, nullptr));
}

TEST_F(CDlgMark, CopyOrMoveAndDeletionExcludeEachOther) {
  struct Case {
    const char* name;
    std::vector<int32_t> marks;
    int32_t clicked;                // row whose box is pressed
    std::vector<int32_t> after;     // rows 1 and 2
    int32_t set, changed;
  };
  // set and changed are mark bits: row 1 stands for bit 1 and row 2 for bit 2. In the first case
  // bit 1 goes off and bit 2 comes on, so set is 2 and changed is 1 | 2 = 3. In the last case bit
  // 2 was clear already, so only bit 1 counts as changed.
  const Case cases[] = {
      {"deletion over copy", {1, 1}, 2, {0, 1}, 2, 3},
      {"copy over deletion", {2, 2}, 1, {1, 0}, 1, 3},
      {"copy from none", {0}, 1, {1, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A controller of its own for each case, since frames left from the case before would mix into
    // the status of the rows.
    BrelmonteMainHeadless local;
    Frames(local, c.marks);
    MarkDlg d(&local);
    std::vector<int32_t> after;
    d.steps = {[&](MarkDlg& s) { ClickBox(s, c.clicked); },
               [&](MarkDlg& s) {
                 const std::vector<int32_t> all = Checks(s, ::CDlgMark::kIdList, 6);
                 after = {all[1], all[2]};
                 s.Ok();
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdOk);
    EXPECT_EQ(after, c.after);
    // Neither value can be -1 in the table, so a result that was not written shows up.
    int32_t set = -1, changed = -1;
    EXPECT_TRUE(d.GetResult(&set, &changed));
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(changed, c.changed);
    // The fixture's TearDown knows only m, so the frames of this controller are deselected here.
    for (int32_t i = 0; i < local.GetFileCount(); ++i) SetItemSelected(local.GetFileData(i), false);
  }
}

TEST_F(CDlgMark, BothRowsCheckedTogetherAreTakenBackAndAChangeUndoneDisablesOk) {
  Frames(m, {0, 0});
  MarkDlg d(&m);
  std::vector<int32_t> together;
  bool okAfterChange = false, okAfterUndo = true, resetAfterUndo = true;
  d.steps = {[&](MarkDlg& s) {
               // Rows 1 and 2 selected, Space checks both at once.
               plat::CheckListBox* list = ListOf(s, ::CDlgMark::kIdList);
               // Space goes to the focused window, so the list needs the focus first.
               s.GotoControl(list->Handle());
               // The range is packed with the last row in the high word and the first in the low
               // word: 2 << 16 | 1 covers rows 1 to 2.
               list->SendMessage(plat::kLbSelItemRange, 1, plat::LParam(uint32_t(2) << 16 | 1));
               plat_test::Press(plat::kVkSpace);
             },
             [&](MarkDlg& s) {
               together = Checks(s, ::CDlgMark::kIdList, 6);
               // Row -1 with a zero flag deselects the whole list, so that the following presses
               // on row 4 concern that row alone.
               ListOf(s, ::CDlgMark::kIdList)->SendMessage(plat::kLbSetSel, 0, -1);
               ClickBox(s, 4);
             },
             [&](MarkDlg& s) {
               // Row 4 opened unchecked. It takes three presses to come back there, through
               // checked and indeterminate, and OK must be enabled after the first.
               okAfterChange = Enabled(s, plat::kIdOk);
               ClickBox(s, 4);  // checked -> indeterminate
             },
             [&](MarkDlg& s) { ClickBox(s, 4); },  // indeterminate -> unchecked, as opened
             [&](MarkDlg& s) {
               okAfterUndo = Enabled(s, plat::kIdOk);
               resetAfterUndo = Enabled(s, ::CDlgMark::kIdReset);
               s.Ok();  // sent even though the button is disabled
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(together, (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(okAfterChange);
  EXPECT_FALSE(okAfterUndo);
  EXPECT_FALSE(resetAfterUndo);
  // With nothing changed GetResult answers false and leaves its outputs alone, which the 7s prove.
  // The dialog's return value alone does not tell whether there is anything to apply.
  int32_t set = 7, changed = 7;
  EXPECT_FALSE(d.GetResult(&set, &changed));
  EXPECT_EQ(set, 7);
  EXPECT_EQ(changed, 7);
}

// Bit 8 is on one frame of two, so row 3 opens indeterminate. The presses take row 0 to checked
// and row 3 to unchecked. Reset must bring back 0 and 2, not clear the list, and OK then has no
// change to report.
TEST_F(CDlgMark, ResetGivesEveryRowItsStatusBack) {
  Frames(m, {8, 0});
  MarkDlg d(&m);
  std::vector<int32_t> afterReset;
  d.steps = {[&](MarkDlg& s) { ClickBox(s, 0); },
             [&](MarkDlg& s) { ClickBox(s, 3); },
             [&](MarkDlg& s) {
               s.Click(::CDlgMark::kIdReset);
               afterReset = Checks(s, ::CDlgMark::kIdList, 6);
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterReset, (std::vector<int32_t>{0, 0, 0, 2, 0, 0}));
  EXPECT_FALSE(d.GetResult(nullptr, nullptr));
}

// Selection() hands out a reference to state that outlives a dialog. It is saved and put back
// around each test, so the tests do not depend on their order.
class CDlgParamCopy : public ::testing::Test {
protected:
  void SetUp() override { saved = ::CDlgParamCopy::Selection(); }
  void TearDown() override { ::CDlgParamCopy::Selection() = saved; }
  plat_test::DialogScope scope;
  std::array<uint8_t, ::CDlgParamCopy::kRows> saved{};
};

// The table is in row order and needs an entry for each of the kRows rows, as it is indexed by
// row. Row 0 lists 6 and 7, so choosing it alone must give 1 << 6 | 1 << 7 = 192.
TEST_F(CDlgParamCopy, EachRowCopiesItsOptionBytes) {
  const std::vector<std::vector<int32_t>> bytes = {{6, 7},  {4},  {2},  {8, 9}, {11, 12, 13, 14, 15},
                                                   {16, 17, 18, 19, 26}, {25}, {22}, {20}, {21}, {1}};
  uint32_t all = 0;
  for (int32_t row = 0; row < ::CDlgParamCopy::kRows; ++row) {
    std::array<uint8_t, ::CDlgParamCopy::kRows> one{};
    one[size_t(row)] = 7;  // any non-zero entry counts
    uint32_t expected = 0;
    for (int32_t b : bytes[size_t(row)]) expected |= 1u << b;
    EXPECT_EQ(::CDlgParamCopy::GroupsOf(one), expected) << row;
    all |= expected;
  }
  std::array<uint8_t, ::CDlgParamCopy::kRows> every{};
  every.fill(1);
  EXPECT_EQ(::CDlgParamCopy::GroupsOf(every), all);
  // These are the numbers from 0 to 26 that no row lists, so even a full choice must leave their
  // bits clear.
  for (int32_t untouched : {0, 3, 5, 10, 23, 24}) EXPECT_EQ(all & (1u << untouched), 0u) << untouched;
  EXPECT_EQ(::CDlgParamCopy::GroupsOf({}), 0u);
}

TEST_F(CDlgParamCopy, CtrlASelectsEveryRowWithoutCheckingAndTheChoiceSurvivesReopening) {
  ::CDlgParamCopy::Selection().fill(1);
  CopyDlg d;
  std::vector<int32_t> checksAfterCtrlA;
  int32_t selected = -1;
  d.steps = {[&](CopyDlg& s) {
               plat::CheckListBox* list = ListOf(s, ::CDlgParamCopy::kIdList);
               s.GotoControl(list->Handle());
               // Two rows are unchecked before Ctrl+A. If the key checked rows as well as
               // selecting them, rows 3 and 7 would read 1 afterwards.
               list->SetCheck(3, 0);
               list->SetCheck(7, 0);
               plat_test::PressWith(plat::kVkControl, 'A');
             },
             [&](CopyDlg& s) {
               checksAfterCtrlA = Checks(s, ::CDlgParamCopy::kIdList, ::CDlgParamCopy::kRows);
               selected = int32_t(ListOf(s, ::CDlgParamCopy::kIdList)->SendMessage(plat::kLbGetSelCount));
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  std::vector<int32_t> expected(::CDlgParamCopy::kRows, 1);
  expected[3] = expected[7] = 0;
  EXPECT_EQ(checksAfterCtrlA, expected);
  EXPECT_EQ(selected, ::CDlgParamCopy::kRows);
  // Reopened: the same checks; a change cancelled leaves the choice alone.
  CopyDlg again;
  std::vector<int32_t> reopened;
  again.steps = {[&](CopyDlg& s) {
    reopened = Checks(s, ::CDlgParamCopy::kIdList, ::CDlgParamCopy::kRows);
    ListOf(s, ::CDlgParamCopy::kIdList)->SetCheck(0, 0);
    s.Click(plat::kIdCancel);
  }};
  EXPECT_EQ(again.DoModal(), plat::kIdCancel);
  EXPECT_EQ(reopened, expected);
  // Row 0 was unchecked in the second run, but Cancel threw that away. The 0 of row 3 comes from
  // the first run's OK and stays.
  EXPECT_EQ(::CDlgParamCopy::Selection()[0], 1);
  EXPECT_EQ(::CDlgParamCopy::Selection()[3], 0);
}

// The text above each dialog's list shows whole: wrapped at its width in
// its font, every line lies inside the label.
TEST(CDlgMarkAndParamCopy, TheTextAboveTheListShowsWhole) {
  plat_test::DialogScope scope;
  BrelmonteMainHeadless m;
  // Finds the child whose text matches exactly and lets DrawText work out the height at the
  // label's width without drawing. needed and room stay untouched if no child matches.
  const auto measure = [](plat::Dialog& s, const std::string& text, int32_t* needed, int32_t* room) {
    for (plat::WindowHandle h : s.Children()) {
      plat::Window* c = plat::Window::FromHandle(h);
      if (c == nullptr || c->Text() != text) continue;
      const plat::Rect r = c->GetClientRect();
      auto dc = c->GetDC();
      // A fresh DC does not carry the window's font, and measuring in another one would wrap the
      // lines elsewhere.
      if (c->WindowFont()) dc->SelectFont(c->WindowFont());
      plat::Rect calc{0, 0, r.Width(), 0};
      dc->DrawText(text, &calc, plat::kDtWordBreak | plat::kDtCalcRect | plat::kDtNoPrefix);
      c->ReleaseDC(std::move(dc));
      *needed = calc.Height();
      *room = r.Height();
    }
  };
  const auto expectWhole = [&](auto& dialog, const std::string& text) {
    // Both start at -1, so a label that was not found would pass the comparison needed <= room.
    // The check for more than 0 catches that case.
    int32_t needed = -1, room = -1;
    dialog.steps = {[&](auto& s) {
      measure(s, text, &needed, &room);
      s.Click(plat::kIdCancel);
    }};
    dialog.DoModal();
    EXPECT_GT(needed, 0) << "no label of that text: " << text;
    EXPECT_LE(needed, room) << text;
  };
  MarkDlg mark(&m, {});
  expectWhole(mark, "複数選択されているコマの予約・マークの設定を行います。");
  CopyDlg copy;
  expectWhole(copy, "以下のパラメータ項目の中で、チェックされている項目のみがコピーされます。");
}

// Run alone in a fresh process by the test below.
TEST_F(CDlgParamCopy, FreshRunStartsAllChecked) {
  // Other tests in the same process may already have changed the choice, so the start state can
  // only be seen in a process that runs nothing else.
  if (!getenv("QON_PARAMCOPY_FRESH_RUN")) GTEST_SKIP() << "run by RestartForgetsTheChoice";
  CopyDlg d;
  std::vector<int32_t> checks;
  d.steps = {[&](CopyDlg& s) {
    checks = Checks(s, ::CDlgParamCopy::kIdList, ::CDlgParamCopy::kRows);
    s.Click(plat::kIdCancel);
  }};
  d.DoModal();
  EXPECT_EQ(checks, std::vector<int32_t>(::CDlgParamCopy::kRows, 1));
}

// The parent clears its whole choice first, so a choice that was kept anywhere between runs would
// reach the child as unchecked rows.
TEST_F(CDlgParamCopy, RestartForgetsTheChoice) {
  if (getenv("QON_PARAMCOPY_FRESH_RUN")) GTEST_SKIP();
  ::CDlgParamCopy::Selection().fill(0);
  // The running image itself, even when its file was rebuilt meanwhile.
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=CDlgParamCopy.FreshRunStartsAllChecked";
  // posix_spawn takes pointers to non-const characters, so the strings are named locals that live
  // until the call is over.
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> env{"QON_PARAMCOPY_FRESH_RUN=1"};
  // The marker goes in front of the inherited variables, and the array must end with a null
  // pointer. The name has to match the one FreshRunStartsAllChecked asks for, because a skipped
  // test also ends with status 0.
  std::vector<char*> envp{env[0].data()};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 means the child was started.
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has a meaning only after a normal exit, so a child killed by a signal fails on
  // the first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace mark_test
