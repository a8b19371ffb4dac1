// The undo history of the current frame and the parameter slots: entries
// as the record would take them, at most a hundred, redo entries dropped by
// a new state; copy, paste (one or several frames), partial paste and the
// paste state of the menus.
#include <gtest/gtest.h>

#include <filesystem>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"

namespace {

using brelchange::Controller;

class BrelmonteMainHistory : public brelchange::Fixture {
protected:
  void Frames(Controller& m, int32_t n) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) names.push_back("IMG_000" + std::to_string(i + 1) + ".dng");
    ASSERT_TRUE(MakeDngs(names));
    for (const std::string& name : names) ASSERT_NE(m.Add({Path(name)}), nullptr);
    m.Show(0);
    ASSERT_NE(m.GetDevelopParam(0), nullptr);
  }
  // The current record's set with the bias.
  static QonGDevelopParam WithBias(Controller& m, double bias) {
    QonGDevelopParam p(*m.GetDevelopParam(m.GetCurrentIndex()));
    EXPECT_EQ(p.SetBiasEV(bias), 0);
    return p;
  }
  // What the current record would hold of p.
  static QonGDevelopParam Imported(Controller& m, QonGDevelopParam& p) {
    QonGDevelopParam out;
    bool ok = false;
    m.PrepareImportedParam(&out, &p, &ok, nullptr);
    EXPECT_TRUE(ok);
    return out;
  }
  std::string MvdOf(Controller& m, int32_t index) {
    QonYPathSpecA p;
    m.GetFileData(index)->GetDevelopParamPath(&p);
    return p.GetFullPathText();
  }
};

TEST_F(BrelmonteMainHistory, HundredAndFirstEntryDropsTheOldest) {
  Controller m;
  Frames(m, 1);
  m.ClearHistory();
  ASSERT_EQ(m.GetHistoryCount(), 1);
  std::vector<QonGDevelopParam> sets;
  for (int32_t k = 1; k <= 100; ++k) sets.push_back(WithBias(m, -1.5 + k * 0.025));
  for (size_t k = 0; k < sets.size(); ++k) {
    m.UpdateHistory(&sets[k]);
    EXPECT_EQ(m.GetHistoryPosition(), m.GetHistoryCount() - 1);
  }
  EXPECT_EQ(m.GetHistoryCount(), 100);
  EXPECT_EQ(m.GetHistoryPosition(), 99);
  // The record's own first state went; the first entry is the first change.
  ASSERT_NE(m.GetHistoryEntry(0), nullptr);
  EXPECT_EQ(m.GetHistoryEntry(0)->Compare(Imported(m, sets[0])), 0u);
  EXPECT_EQ(m.GetHistoryEntry(99)->Compare(Imported(m, sets[99])), 0u);
  EXPECT_EQ(m.GetHistoryEntry(100), nullptr);
}

TEST_F(BrelmonteMainHistory, UndoRedoAndANewStateAfterUndo) {
  Controller m;
  Frames(m, 1);
  m.ClearHistory();
  // Undo at 0 and redo at the end do nothing.
  EXPECT_FALSE(m.CanUndoDevelopParam());
  EXPECT_FALSE(m.UndoDevelopParam());
  EXPECT_FALSE(m.RedoDevelopParam());
  const QonGDevelopParam first(*m.GetDevelopParam(0));
  for (double bias : {0.3, 0.6}) {
    m.PanelWithBias(bias);
    m.ChangeDevelopParam();
  }
  ASSERT_EQ(m.GetHistoryCount(), 3);
  ASSERT_EQ(m.GetHistoryPosition(), 2);
  EXPECT_FALSE(m.CanRedoDevelopParam());
  EXPECT_FALSE(m.RedoDevelopParam());
  EXPECT_EQ(m.GetHistoryPosition(), 2);
  // Two undos bring the record back to its first set, through its import;
  // the entries stay.
  ASSERT_TRUE(m.UndoDevelopParam());
  ASSERT_TRUE(m.UndoDevelopParam());
  EXPECT_EQ(m.GetHistoryPosition(), 0);
  EXPECT_EQ(m.GetHistoryCount(), 3);
  EXPECT_TRUE(m.GetDevelopParam(0)->HasEqualGroups(first));
  EXPECT_FALSE(m.UndoDevelopParam());
  ASSERT_TRUE(m.CanRedoDevelopParam());
  ASSERT_TRUE(m.RedoDevelopParam());
  EXPECT_EQ(m.GetHistoryPosition(), 1);
  // A new state drops the redo entry.
  m.PanelWithBias(-0.8);
  m.ChangeDevelopParam();
  EXPECT_EQ(m.GetHistoryCount(), 3);
  EXPECT_EQ(m.GetHistoryPosition(), 2);
  EXPECT_FALSE(m.CanRedoDevelopParam());
  QonGDevelopParam last = WithBias(m, -0.8);
  EXPECT_EQ(m.GetHistoryEntry(2)->Compare(Imported(m, last)), 0u);
  EXPECT_TRUE(m.messageBoxes.empty());
}

TEST_F(BrelmonteMainHistory, ChangesThatImportEqualAddOneEntry) {
  Controller m;
  Frames(m, 1);
  m.ClearHistory();
  m.PanelWithBias(0.5);
  m.ChangeDevelopParam();
  ASSERT_EQ(m.GetHistoryCount(), 2);
  m.PanelWithBias(0.5);
  m.ChangeDevelopParam();
  EXPECT_EQ(m.GetHistoryCount(), 2);
  m.UpdateHistory(nullptr);
  EXPECT_EQ(m.GetHistoryCount(), 2);
  EXPECT_EQ(m.GetHistoryPosition(), 1);
}

TEST_F(BrelmonteMainHistory, CopyNeedsOneFramePasteWritesEverySelectedFrame) {
  Controller m;
  Frames(m, 3);
  m.Select({0, 1});
  EXPECT_FALSE(m.CopyCurrentDevelopParam());
  EXPECT_EQ(m.GetReserveParam(BrelmonteMain::kCopyBuffer, nullptr), nullptr);
  EXPECT_FALSE(m.LoadReserveParam(BrelmonteMain::kCopyBuffer, 0)) << "nothing copied yet";
  m.Show(0);
  m.PanelWithBias(0.9);
  m.ChangeDevelopParam();
  ASSERT_TRUE(m.CopyCurrentDevelopParam());
  QonGDevelopParam* copied = m.GetReserveParam(BrelmonteMain::kCopyBuffer, nullptr);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Compare(*m.GetDevelopParam(0)), 0u);
  for (int32_t i : {1, 2}) EXPECT_FALSE(std::filesystem::exists(MvdOf(m, i)));
  m.Select({1, 2});
  EXPECT_TRUE(m.CheckReservedParam(BrelmonteMain::kCopyBuffer, nullptr));
  EXPECT_TRUE(m.LoadReserveParam(BrelmonteMain::kCopyBuffer, 0));
  EXPECT_TRUE(m.messageBoxes.empty());
  for (int32_t i : {1, 2}) {
    QonGDevelopParam back;
    QonYPathSpecA mvd;
    mvd.SetPath(MvdOf(m, i).c_str());
    ASSERT_EQ(back.ReadFile(mvd), 0) << i;
    EXPECT_TRUE(back.HasEqualGroups(*copied)) << i;
    EXPECT_TRUE(m.GetDevelopParam(i)->HasEqualGroups(*copied)) << i;
  }
}

// A frame that refuses the set (a set never read from text stands in for a
// set of another kind) is counted and reported once; the answer is false.
TEST_F(BrelmonteMainHistory, PasteToSeveralReportsTheFramesThatFailed) {
  Controller m;
  Frames(m, 3);
  QonGFileData empty;
  m.SetReserveParam(0, &empty, QonZStringEx2());
  ASSERT_NE(m.GetReserveParam(0, nullptr), nullptr);
  m.Select({0, 1, 2});
  EXPECT_FALSE(m.LoadReserveParam(0, 0));
  ASSERT_EQ(m.messageBoxes.size(), 1u);
  EXPECT_NE(m.messageBoxes[0].find(" 3 "), std::string::npos) << m.messageBoxes[0];
}

TEST_F(BrelmonteMainHistory, PartialPasteCancelledChangesNothing) {
  Controller m;
  Frames(m, 2);
  m.Show(1);
  m.PanelWithBias(-0.6);
  m.ChangeDevelopParam();
  ASSERT_TRUE(m.CopyCurrentDevelopParam());
  m.Show(0);
  const QonGDevelopParam before(*m.GetDevelopParam(0));
  m.copyGroupsAnswer = 0;  // the dialog is cancelled
  EXPECT_FALSE(m.LoadReserveParam(BrelmonteMain::kCopyBuffer, 3));
  EXPECT_EQ(m.GetDevelopParam(0)->Compare(before), 0u);
  EXPECT_FALSE(std::filesystem::exists(MvdOf(m, 0)));
  // With every group chosen the set is taken.
  m.copyGroupsAnswer = 0x7FFFFFFF;
  EXPECT_TRUE(m.LoadReserveParam(BrelmonteMain::kCopyBuffer, 3));
  EXPECT_TRUE(m.GetDevelopParam(0)->HasEqualGroups(*m.GetDevelopParam(1)));
}

TEST_F(BrelmonteMainHistory, PasteStateIsSameRightAfterPasting) {
  Controller m;
  Frames(m, 2);
  m.Show(1);
  m.PanelWithBias(1.1);
  m.ChangeDevelopParam();
  ASSERT_TRUE(m.CopyCurrentDevelopParam());
  m.Show(0);
  bool same = true;
  EXPECT_TRUE(m.CheckReservedParam(BrelmonteMain::kCopyBuffer, &same));
  EXPECT_FALSE(same);
  EXPECT_FALSE(m.CheckReservedParam(0, &same)) << "register 1 is empty";
  ASSERT_TRUE(m.LoadReserveParam(BrelmonteMain::kCopyBuffer, 0));
  EXPECT_TRUE(m.CheckReservedParam(BrelmonteMain::kCopyBuffer, &same));
  EXPECT_TRUE(same);
  // No frame selected: neither.
  m.Select({});
  EXPECT_FALSE(m.CheckReservedParam(BrelmonteMain::kCopyBuffer, &same));
  EXPECT_FALSE(same);
}

TEST_F(BrelmonteMainHistory, RegistersKeepTitlesAndARecordCopyUnderAStrongCache) {
  Controller m;
  QonGEnvironment env = m.GetEnvironment();
  env.EnablePreviewCache = true;
  env.PreviewCacheLevel = 10;
  m.SetEnvironment(env);
  Frames(m, 1);
  m.PanelWithBias(0.2);
  m.ChangeDevelopParam();
  QonZStringEx2 title;
  title = "warm";
  m.SetReserveParam(2, m.GetFileData(0), title);
  QonZStringEx2 back;
  ASSERT_NE(m.GetReserveParam(2, &back), nullptr);
  EXPECT_STREQ(back.GetString(), "warm");
  EXPECT_EQ(m.GetReserveParam(1, &back), nullptr);
  const QonGDevelopParam stored(*m.GetReserveParam(2, nullptr));
  for (bool release : {false, true}) {
    if (release) m.ReleaseRegisterRecords();
    m.PanelWithBias(-0.4);
    m.ChangeDevelopParam();
    ASSERT_FALSE(m.GetDevelopParam(0)->HasEqualGroups(stored));
    EXPECT_TRUE(m.LoadReserveParam(2, 0)) << release;
    EXPECT_TRUE(m.GetDevelopParam(0)->HasEqualGroups(stored)) << release;
    EXPECT_TRUE(m.panelParam->HasEqualGroups(stored)) << "the panel shows it";
  }
}

}  // namespace
