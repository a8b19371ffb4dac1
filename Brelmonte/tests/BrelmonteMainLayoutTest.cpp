// The layouts: windows over the display orders, the cell geometry in the
// preview area, the cell layers that follow a window move, the change of
// layout and its steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

namespace {


class BrelmonteMainLayout : public ::testing::Test {
protected:
  void Open(int32_t n, const std::vector<int32_t>& marks = {}) { AddFrames(m, n, marks); }
  BrelmonteFileData* At(int32_t list, int32_t type = 25) { return m.GetListData(list, type); }

  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
};

}  // namespace

TEST_F(BrelmonteMainLayout, FirstIndexIsClampedToTheLastFullRowAndRoundedToARow) {
  Open(31);
  m.SetDisplayType(25, true, false);
  struct Case {
    int32_t asked;
    int32_t given;
  };
  for (const Case& c : {Case{30, 10}, Case{7, 5}, Case{-3, 0}, Case{10, 10}, Case{9, 5}})
    EXPECT_EQ(m.SetStartListIndex(c.asked, 25, true), c.given) << c.asked;
  EXPECT_EQ(m.GetStartListIndex(25), -1);  // compute-only stores nothing
  EXPECT_EQ(m.SetStartListIndex(30, 25, false), 10);
  EXPECT_EQ(m.GetStartListIndex(25), 10);
  EXPECT_EQ(m.GetEndListIndex(25, false), 34);
  EXPECT_EQ(m.GetEndListIndex(25, true), 30);
  EXPECT_TRUE(m.CanScrollBack());
  EXPECT_FALSE(m.CanScrollForward());
  int32_t geometry[2];
  m.GetListGeometry(geometry);
  EXPECT_EQ(geometry[0], 5);
  EXPECT_EQ(geometry[1], 7);
}

TEST_F(BrelmonteMainLayout, ThumbnailListCellsFollowTheAreaAndANarrowAreaHasNone) {
  Open(40);
  m.SetPreviewRect(0, 0, 600, 500, 0);
  m.SetDisplayType(1000, true, false);
  QonZRect r;
  m.GetKomaRect(&r, 7);
  EXPECT_EQ(r, QonZRect(100, 130, 200, 260));
  EXPECT_NEAR(m.GetKomaRows(1000), 500.0 / 130.0, 1e-12);
  EXPECT_EQ(m.GetVisibleKomaCount(1000), 24);
  EXPECT_EQ(m.GetCellCount(), 24);
  EXPECT_EQ(m.GetUnitHeight(), 1300);
  EXPECT_EQ(m.GetKomaIndex(150, 200), 7);
  EXPECT_EQ(m.GetKomaIndex(600, 10), -1);  // right edge excluded
  m.GetUsedPreviewRect(&r);
  EXPECT_EQ(r, QonZRect(0, 0, 600, 500));
  // The fractional row lets the window start one row further.
  EXPECT_EQ(m.SetStartListIndex(100, 1000, true), 24);  // 40 - 24 + 6 - 1 + 6 = 27, down to a row

  m.SetPreviewRect(0, 0, 600, 390, 0);  // exactly three rows
  EXPECT_EQ(m.GetVisibleKomaCount(1000), 18);
  m.SetPreviewRect(0, 0, 1200, 390, 0);  // cells 200 wide, 245 high: 1.59 rows
  EXPECT_EQ(m.GetVisibleKomaCount(1000), 12);

  // Narrower than six pixels: cells of width 0, no rows, no division by 0.
  for (int32_t width : {0, 5}) {
    m.SetPreviewRect(0, 0, width, 500, 0);
    EXPECT_EQ(m.GetKomaRows(1000), 0.0);
    EXPECT_EQ(m.GetVisibleKomaCount(1000), 0);
    m.SetDisplayType(1000, true, true);
    EXPECT_EQ(m.GetCellCount(), 0);
    EXPECT_EQ(m.GetUnitHeight(), 1000);
    EXPECT_EQ(m.GetKomaIndex(1, 1), -1);
    EXPECT_GE(m.SetStartListIndex(7, 1000, true), 0);
  }
}

TEST_F(BrelmonteMainLayout, GridAndBandCellsTileTheArea) {
  Open(10);
  m.SetPreviewRect(10, 20, 610, 570, 0);
  struct Case {
    int32_t type;
    int32_t cell;
    QonZRect rect;
    QonZRect used;
    int32_t unit;
  };
  const std::vector<Case> cases = {
      {1, 0, {10, 20, 610, 570}, {10, 20, 610, 570}, 1000},
      {3, 2, {10, 386, 610, 569}, {10, 20, 610, 569}, 1000},
      {25, 7, {210, 130, 310, 240}, {10, 20, 510, 570}, 1111},
      {100, 13, {160, 75, 210, 130}, {10, 20, 510, 570}, 1111},
  };
  for (const Case& c : cases) {
    m.SetDisplayType(c.type, true, true);
    QonZRect r;
    m.GetKomaRect(&r, c.cell);
    EXPECT_EQ(r, c.rect) << c.type;
    m.GetUsedPreviewRect(&r);
    EXPECT_EQ(r, c.used) << c.type;
    EXPECT_EQ(m.GetUnitHeight(), c.unit) << c.type;
    EXPECT_EQ(m.GetKomaIndex(c.rect.left, c.rect.top), c.cell) << c.type;
  }
}

TEST_F(BrelmonteMainLayout, CellsFollowASmallMoveAndAreDeletedByALargeOne) {
  Open(80);
  m.SetPreviewRect(0, 0, 550, 550, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(10, 25, false);
  std::vector<QonGLayer*> layers;
  for (int32_t k = 0; k < 25; ++k) {
    layers.push_back(new QonGLayer);
    m.SetCellLayer(k, layers.back());
    At(10 + k)->SetRenderState(k == 2 ? BrelmonteFileData::kRenderFailed : BrelmonteFileData::kRenderDone);
  }
  // Forward by one row: cells 5.. move to 0.., the last row is empty.
  EXPECT_EQ(m.SetStartListIndex(15, 25, false), 15);
  for (int32_t k = 0; k < 20; ++k) EXPECT_EQ(m.GetCellLayer(k), layers[size_t(k + 5)]) << k;
  for (int32_t k = 20; k < 25; ++k) EXPECT_EQ(m.GetCellLayer(k), nullptr) << k;
  for (int32_t i = 10; i < 15; ++i)
    EXPECT_EQ(At(i)->GetRenderState(), i == 12 ? BrelmonteFileData::kRenderFailed : BrelmonteFileData::kRenderNone);
  EXPECT_EQ(At(15)->GetRenderState(), BrelmonteFileData::kRenderDone);
  // Back by two rows: the last two rows leave, the rest move down.
  EXPECT_EQ(m.SetStartListIndex(5, 25, false), 5);
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(m.GetCellLayer(k), nullptr) << k;
  for (int32_t k = 10; k < 25; ++k) EXPECT_EQ(m.GetCellLayer(k), layers[size_t(k - 5)]) << k;
  EXPECT_EQ(At(30)->GetRenderState(), BrelmonteFileData::kRenderNone);  // left with the rows
  // A move of the whole window or more deletes every layer.
  EXPECT_EQ(m.SetStartListIndex(30, 25, false), 30);
  for (int32_t k = 0; k < 25; ++k) EXPECT_EQ(m.GetCellLayer(k), nullptr) << k;
  // The same through the row buttons, which also redraw.
  QonGLayer* kept = new QonGLayer;
  m.SetCellLayer(3, kept);
  m.SetCellLayer(24, new QonGLayer);
  const size_t invalidations = m.invalidated.size();
  m.UpdateStartListIndex(-5);
  EXPECT_EQ(m.GetStartListIndex(25), 25);
  EXPECT_EQ(m.GetCellLayer(8), kept);
  EXPECT_EQ(m.GetCellLayer(24), nullptr);
  EXPECT_GT(m.invalidated.size(), invalidations);
  m.UpdateStartListIndex(-100);
  EXPECT_EQ(m.GetStartListIndex(25), 0);
}

TEST_F(BrelmonteMainLayout, SameTypeWithoutFlagsDoesNothing) {
  Open(5);
  m.SetDisplayType(25, true, false);
  const size_t invalidations = m.invalidated.size();
  const int32_t updates = m.controlUpdates;
  const int32_t zoom = m.zoomTextUpdates;
  m.SetDisplayType(25, false, false);
  EXPECT_EQ(m.invalidated.size(), invalidations);
  EXPECT_EQ(m.controlUpdates, updates);
  EXPECT_EQ(m.zoomTextUpdates, zoom);
  m.SetDisplayType(25, true, false);
  EXPECT_GT(m.invalidated.size(), invalidations);
}

TEST_F(BrelmonteMainLayout, ChangingTheLayoutKeepsTheCurrentFrameInView) {
  Open(30);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  // 25 -> 5 with the current frame beyond the first five: it ends in the
  // last band.
  m.SelectFileIndex(At(12)->fileIndex, false, false, true, true);
  m.SetDisplayType(5, true, false);
  EXPECT_EQ(m.GetDisplayType(), 5);
  EXPECT_EQ(m.GetStartListIndex(5), 8);
  EXPECT_EQ(m.GetCellCount(), 5);
  // 5 with the window at 25 of 30 -> 25: the grid window's end is pulled
  // back by what runs over the list.
  m.SelectFileIndex(At(29)->fileIndex, true, false, true, true);
  EXPECT_EQ(m.GetStartListIndex(5), 25);
  m.SetDisplayType(25, true, false);
  EXPECT_EQ(m.GetStartListIndex(25), 5);
  EXPECT_EQ(m.GetCellCount(), 25);
  EXPECT_EQ(m.GetKomaIndex(At(29)->fileIndex), 24);
  // Back to 5: the frame is in the band window already, which stays.
  m.SetDisplayType(5, true, false);
  EXPECT_EQ(m.GetStartListIndex(5), 25);
}

TEST_F(BrelmonteMainLayout, StepsBetweenLayouts) {
  struct Down {
    int32_t records;
    int32_t from;
    int32_t to;  // -1: no step
  };
  const std::vector<Down> downs = {{4, 25, 5}, {1, 25, 1}, {2, 25, 2}, {3, 25, 3}, {0, 25, 2}, {9, 100, 25},
                                   {9, 5, 3},  {9, 2, 1},  {9, 1, -1}, {9, 1000, -1}};
  for (const Down& d : downs) {
    BrelmonteMainHeadless h;
    AddFrames(h, d.records);
    h.SetDisplayType(d.from, true, false);
    EXPECT_EQ(h.StepLayoutDown(), d.to != -1) << d.records << " " << d.from;
    EXPECT_EQ(h.GetDisplayType(), d.to != -1 ? d.to : d.from) << d.records << " " << d.from;
  }
  // Up, by the sizes of the other orders as they stand.
  Open(10);
  m.SetDisplayType(1, true, false);
  for (int32_t to : {2, 3, 5, 25, 100}) {
    EXPECT_TRUE(m.StepLayoutUp());
    EXPECT_EQ(m.GetDisplayType(), to);
  }
  EXPECT_FALSE(m.StepLayoutUp());
}

TEST_F(BrelmonteMainLayout, MarkedStepKeepsTheDevelopMarkedFrames) {
  Open(10, {0, 4, 0, 4 | 8, 0, 0, 8, 4, 0, 0});
  m.SetDisplayType(25, true, false);
  EXPECT_EQ(m.GetMarkedItemCount(-2, 2), 3);
  EXPECT_TRUE(m.StepLayoutDownMarked());
  EXPECT_EQ(m.GetDisplayType(), 3);
  ASSERT_EQ(m.GetDisplayOrderCount(3), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(At(i, 3)->GetUserMark() & 4, 0);
  // Up to 25 shows the whole list again.
  m.SetDisplayType(5, false, false);
  EXPECT_TRUE(m.StepLayoutUp());
  EXPECT_EQ(m.GetDisplayType(), 25);
  EXPECT_EQ(m.GetDisplayOrderCount(25), 10);
}

TEST_F(BrelmonteMainLayout, MarkedStepFitsTheMarkedCount) {
  struct Case {
    int32_t from;
    int32_t marked;
    int32_t to;  // -1: no step
  };
  const std::vector<Case> cases = {{25, 1, 1}, {25, 2, 2}, {25, 3, 3}, {25, 4, 5}, {25, 6, 5}, {5, 1, 1},
                                   {5, 2, 2},  {5, 3, 3},  {5, 5, 3},  {3, 1, 1},  {3, 3, 2},  {2, 2, 1},
                                   {100, 2, 25}, {25, 0, -1}, {1, 3, -1}};
  for (const Case& c : cases) {
    BrelmonteMainHeadless h;
    AddFrames(h, 8, std::vector<int32_t>(size_t(c.marked), 4));
    h.SetDisplayType(c.from, true, false);
    EXPECT_EQ(h.StepLayoutDownMarked(), c.to != -1) << c.from << " " << c.marked;
    EXPECT_EQ(h.GetDisplayType(), c.to != -1 ? c.to : c.from) << c.from << " " << c.marked;
    // The grid shares the full order of group 0; the bands hold the marked.
    if (c.to != -1) {
      EXPECT_EQ(h.GetDisplayOrderCount(c.to), c.to == 25 ? 8 : c.marked);
    }
  }
}

TEST_F(BrelmonteMainLayout, ListComparisonOrdersGenerationsThenNames) {
  QonYPathSpecA pa, pb, pc;
  pa.SetPath("/nonexistent/a.jpg");
  pb.SetPath("/nonexistent/b.jpg");
  pc.SetPath("/nonexistent/c.jpg");
  BrelmonteFileData a0(&pa, 1, 0), b0(&pb, 1, 0), c1(&pc, 1, 1), a1(&pa, 1, 1);
  struct Case {
    const BrelmonteFileData* x;
    const BrelmonteFileData* y;
    int32_t flags;
    int32_t sign;
  };
  const std::vector<Case> cases = {
      {&a0, &b0, 0, -1}, {&b0, &a0, 0, 1}, {&a0, &b0, 1, 1},  {&a0, &b0, 2, 0},  {&a0, &b0, 3, 0},
      {&b0, &c1, 0, -1}, {&c1, &b0, 0, 1}, {&b0, &c1, 3, 1},  {&c1, &a0, 3, -1}, {&a0, &a1, 0, -1},
  };
  for (const Case& c : cases) {
    const int32_t v = BrelmonteMain::CompareListItems(c.x, c.y, c.flags);
    EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.flags;
  }
}

TEST_F(BrelmonteMainLayout, PointsCellsAndIndexesMapOntoEachOther) {
  Open(12);
  m.SetPreviewRect(0, 0, 550, 550, 0);
  m.SetDisplayType(25, true, false);
  m.SetStartListIndex(0, 25, false);
  // Cell 6 is row 1, column 1 of 100 x 110 cells.
  EXPECT_EQ(m.GetListIndex(150, 120), 6);
  EXPECT_EQ(m.GetImageIndex(150, 120), At(6)->fileIndex);
  EXPECT_EQ(m.GetImageIndex(450, 500), -1);  // cell 24 has no frame
  EXPECT_EQ(m.GetListData(12, 25), nullptr);
  EXPECT_EQ(m.GetListData(-1, 25), nullptr);
  EXPECT_EQ(m.GetListData(0, 7), nullptr);
  EXPECT_EQ(m.SearchImageIndex(At(11)->fileIndex, 25), 11);
  EXPECT_EQ(m.SearchImageIndex(99, 25), -1);
  EXPECT_EQ(m.SearchImageIndex(0, 7), -1);
  EXPECT_EQ(m.GetVisibleListIndex(At(3)->fileIndex), 3);
  EXPECT_EQ(m.GetKomaIndex(At(3)->fileIndex), 3);
  QonYPathSpecA nef, txt;
  nef.SetPath("/x/y.NEF");
  txt.SetPath("/x/y.txt");
  EXPECT_TRUE(m.IsValidItem(nef));
  EXPECT_FALSE(m.IsValidItem(txt));
  // The render queue asks the layout which cell shows a record.
  EXPECT_EQ(m.GetCellOfRecord(At(4)->RecordId), 4);
  EXPECT_FALSE(m.CellHasContent(4));
}
