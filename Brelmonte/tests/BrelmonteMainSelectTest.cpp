// Selecting frames: by file index, by clicks with Shift and Control, the
// panel that follows the single selection, and the count of marked frames.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

namespace {

// Records what the panel and the history are handed.
class SelectDouble : public BrelmonteMainHeadless {
public:
  void SetFileInfoToPanel(QonGDevelopParam* set, BrelmonteFileData* record) override {
    panel.push_back(record ? record->fileIndex : -1);
    panelSets.push_back(set != nullptr);
  }
  void ClearHistory() override { ++historyClears; }
  std::vector<int32_t> panel;
  std::vector<bool> panelSets;
  int32_t historyClears = 0;
};

class BrelmonteMainSelect : public ::testing::Test {
protected:
  void SetUp() override {
    for (int32_t i = 0; i < 20; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/nonexistent/brelmonte-select/f%03d.jpg", i);
      QonYPathSpecA p;
      p.SetPath(name);
      auto* r = new BrelmonteFileData(&p, 1, 0);
      if (i % 3 == 0) r->SetUserMark(4);
      m.AddFileData(r);
    }
    m.SortItem();
    // 5 x 5 cells of 100 x 110 pixels; list index = file index.
    m.SetPreviewRect(0, 0, 550, 550, 0);
    m.SetDisplayType(25, true, false);
    m.SetStartListIndex(0, 25, false);
  }
  // A click at the middle of the cell of file index i.
  int16_t Click(int32_t i, int32_t keys) {
    QonZRect r;
    m.GetKomaRect(&r, m.GetKomaIndex(i));
    return m.SelectFileIndex((r.left + r.right) / 2, (r.top + r.bottom) / 2, keys);
  }
  std::set<int32_t> Selected() {
    std::set<int32_t> out;
    for (int32_t i = 0; i < m.GetFileCount(); ++i)
      if (m.GetFileData(i)->GetSelected() == 1) out.insert(i);
    return out;
  }
  static constexpr int32_t kShift = 4;
  static constexpr int32_t kControl = 8;

  brelfake::Scope fakes;
  SelectDouble m;
};

}  // namespace

TEST_F(BrelmonteMainSelect, SelectingTheCurrentFrameAgainKeepsItAloneWhenExclusive) {
  m.SelectFileIndex(4, true, true, true, true);
  SetItemSelected(m.GetFileData(9), true);
  SetItemSelected(m.GetFileData(11), true);
  m.SelectFileIndex(4, true, true, false, true);
  EXPECT_EQ(Selected(), (std::set<int32_t>{4, 9, 11}));
  m.SelectFileIndex(4, true, true, true, true);
  EXPECT_EQ(Selected(), (std::set<int32_t>{4}));
  EXPECT_EQ(m.GetCurrentIndex(), 4);
  EXPECT_EQ(BrelmonteSelectedCount.load(), 1);
}

TEST_F(BrelmonteMainSelect, ClearingTheCurrentFrameUnselectsTheSingleSelection) {
  m.SelectFileIndex(6, true, true, true, true);
  EXPECT_EQ(CurrentRecordId.load(), m.GetFileData(6)->RecordId);
  EXPECT_EQ(m.GetAnchorIndex(), 6);
  m.SelectFileIndex(-1, true, true, true, true);
  EXPECT_EQ(m.GetCurrentIndex(), -1);
  EXPECT_EQ(m.GetAnchorIndex(), -1);
  EXPECT_EQ(CurrentRecordId.load(), -1);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(BrelmonteMainSelect, ScrollingBringsTheNewCurrentFrameIntoTheLastRow) {
  m.SetDisplayType(5, true, false);
  m.SelectFileIndex(2, true, true, true, true);  // no window yet: it starts there
  EXPECT_EQ(m.GetStartListIndex(5), 2);
  m.SetStartListIndex(0, 5, false);
  m.SelectFileIndex(4, true, true, true, true);  // visible: the window stays
  EXPECT_EQ(m.GetStartListIndex(5), 0);
  m.SelectFileIndex(12, true, true, true, true);
  EXPECT_EQ(m.GetStartListIndex(5), 8);  // 1 - 5 + 12: the last band
  m.SelectFileIndex(3, true, true, true, true);
  EXPECT_EQ(m.GetStartListIndex(5), 3);
}

TEST_F(BrelmonteMainSelect, ControlOnTheOnlySelectedCurrentFrameOnlySetsTheAnchor) {
  EXPECT_EQ(Click(5, 0), 0);
  EXPECT_EQ(Click(2, kControl), 0);  // toggles 2 on, anchor 2
  EXPECT_EQ(m.GetAnchorIndex(), 2);
  EXPECT_EQ(Click(2, kControl), 0);  // toggles 2 off again
  EXPECT_EQ(Selected(), (std::set<int32_t>{5}));
  EXPECT_EQ(Click(5, kControl), 0);
  EXPECT_EQ(Selected(), (std::set<int32_t>{5}));
  EXPECT_EQ(m.GetCurrentIndex(), 5);
  EXPECT_EQ(m.GetAnchorIndex(), 5);
  // With others selected, Control on the current frame hands the current
  // place to the first selected frame of the list.
  EXPECT_EQ(Click(9, kControl), 0);
  EXPECT_EQ(Click(7, kControl), 0);
  EXPECT_EQ(Click(5, kControl), 0);
  EXPECT_EQ(Selected(), (std::set<int32_t>{7, 9}));
  EXPECT_EQ(m.GetCurrentIndex(), 7);
  EXPECT_EQ(m.GetAnchorIndex(), 5);
}

TEST_F(BrelmonteMainSelect, ShiftSelectsTheFileIndexesFromTheAnchorAndNoOthers) {
  EXPECT_EQ(Click(12, 0), 0);
  EXPECT_EQ(Click(18, kControl), 0);
  EXPECT_EQ(Click(7, kControl), 0);  // anchor 7; 7, 12 and 18 selected
  EXPECT_EQ(Click(3, kShift), 0);
  EXPECT_EQ(Selected(), (std::set<int32_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(m.GetCurrentIndex(), 3);  // 12 left the selection
  EXPECT_EQ(BrelmonteSelectedCount.load(), 5);
  // Outside any frame: nothing changes.
  EXPECT_EQ(m.SelectFileIndex(520, 540, kShift), 100);
  EXPECT_EQ(m.SelectFileIndex(2000, 10, 0), 100);
  EXPECT_EQ(Selected(), (std::set<int32_t>{3, 4, 5, 6, 7}));
}

TEST_F(BrelmonteMainSelect, ThePanelFollowsTheChangeBetweenOneAndSeveral) {
  EXPECT_EQ(Click(4, 0), 0);
  m.panel.clear();
  m.historyClears = 0;
  // One -> several: the panel is cleared and the history emptied.
  EXPECT_EQ(Click(6, kShift), 0);
  ASSERT_FALSE(m.panel.empty());
  EXPECT_EQ(m.panel.back(), -1);
  EXPECT_FALSE(m.panelSets.back());
  EXPECT_GE(m.historyClears, 1);
  // Several -> one: the panel gets the current frame and its set.
  m.panel.clear();
  m.historyClears = 0;
  EXPECT_EQ(Click(10, 0), 0);
  ASSERT_FALSE(m.panel.empty());
  EXPECT_EQ(m.panel.back(), 10);
  EXPECT_TRUE(m.panelSets.back());
  EXPECT_GE(m.historyClears, 1);
  EXPECT_EQ(Selected(), (std::set<int32_t>{10}));
}

TEST_F(BrelmonteMainSelect, MarkedCountsReadTheCounterOrCountTheOrder) {
  // Marks 4 on file indexes 0, 3, ..., 18: seven.
  EXPECT_EQ(m.GetMarkedItemCount(-1, 2), 7);
  EXPECT_EQ(m.GetMarkedItemCount(25, 2), 7);
  EXPECT_EQ(m.GetMarkedItemCount(25, 3), 0);
  // In type 3 the order is counted, also when the counter says otherwise.
  QonZPtrArray* order3 = m.GetDisplayOrder(2);
  order3->RemoveAll();
  for (int32_t i : {0, 1, 2, 3}) order3->Add(m.GetFileData(i));
  EXPECT_EQ(m.GetMarkedItemCount(3, 2), 2);
  EXPECT_EQ(m.GetMarkedItemCount(7, 2), 0);
  EXPECT_TRUE(m.AnyMarkedItem());
  m.SetDisplayType(1, true, false);
  EXPECT_FALSE(m.AnyMarkedItem());
}

// The current frame's mark icons stand for it alone: a second frame
// selected with Control takes them away, a single click brings them back.
TEST_F(BrelmonteMainSelect, SeveralSelectedFramesShowNoMarkIconsOfOne) {
  ASSERT_EQ(Click(0, 0), 0);
  EXPECT_NE(m.GetPreviewMarkLayer(), nullptr);
  ASSERT_EQ(Click(1, kControl), 0);
  ASSERT_EQ(Selected(), (std::set<int32_t>{0, 1}));
  EXPECT_EQ(m.GetPreviewMarkLayer(), nullptr);
  ASSERT_EQ(Click(3, 0), 0);
  EXPECT_NE(m.GetPreviewMarkLayer(), nullptr);
}
