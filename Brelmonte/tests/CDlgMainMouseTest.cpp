// The main dialog's mouse: the wheel, the context menus of cells and
// preview with their states, the marks of a chosen item, the cursors by
// mode and modifier key, the pixel readout and the trimming drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brelmonte/BrelmonteAreaSelect.h"
#include "Brelmonte/CDlgMainCursors.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "display/QonGLayer.h"
#include "display/ui/QonXLayerDisp.h"
#include "ui/KeyState.h"

namespace {

using cdlgtest::Hosted;

class CDlgMainMouse : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(h.created);
    plat::ResetKeyStates();
  }
  void TearDown() override {
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
    plat::ResetKeyStates();
    // The process-wide mask prototype holds tiles of this test's store.
    QonGLayer::ReleasePrototypes();
  }
  // The preview of frame 0 of n, selected alone.
  void Preview(int32_t n) {
    cdlgtest::AddFrames(d, n);
    d.displayImage = [] {
      auto* layer = new QonGLayer();
      QonZObjRef preview(new brelpreview::SizedPreview(QonZRect(0, 0, 400, 300)));
      layer->SetPreviewElement(&preview);
      return layer;
    };
    d.SetCurrentIndex(0);
    SetItemSelected(d.GetFileData(0), true);
    d.SetDisplayType(1, true, false);
    d.SetStartListIndex(0, 1, false);
    d.RequestCreateLayer(true);
    ASSERT_NE(d.GetPreviewLayer(), nullptr);
  }
  plat::Point Centre() const {
    const QonZRect r = d.GetTargetRect();
    return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void RightClick(plat::Point p) {
    d.SendMessage(plat::kWmRButtonDown, plat::kMkRButton, plat::MakeLParam(uint32_t(p.x), uint32_t(p.y)));
  }
  brelpreview::TileStore store;
  brelfake::Scope fakes;
  Hosted h{800, 600};
  cdlgtest::TestDialog& d = h.dialog;
};

}  // namespace

TEST_F(CDlgMainMouse, WheelStepsAreTruncatedNotches) {
  struct Case {
    int32_t delta, steps;
  };
  for (const Case& c : {Case{119, 0}, Case{-240, -2}, Case{120, 1}, Case{-119, 0}, Case{361, 3}}) {
    EXPECT_EQ(CDlgMain::WheelSteps(c.delta), c.steps) << c.delta;
    d.SendMessage(plat::kWmMouseWheel, plat::MakeWParam(0, uint32_t(int16_t(c.delta))), 0);
    EXPECT_EQ(d.lastWheelSteps, c.steps) << c.delta;
  }
}

TEST_F(CDlgMainMouse, ListMenuOpensOnlyOnACellAndItsItemsMarkTheSelection) {
  cdlgtest::AddFrames(d, 3);
  d.SetDisplayType(25, true, false);
  d.SetStartListIndex(0, 25, false);
  // Beyond the three cells: no menu.
  QonZRect last;
  d.GetKomaRect(&last, 24);
  RightClick(plat::Point{last.left + 2, last.top + 2});
  EXPECT_EQ(d.menusShown, 0);
  // On cell 1, not selected: it becomes the selection, the single-frame
  // menu shows.
  QonZRect c1;
  d.GetKomaRect(&c1, 1);
  RightClick(plat::Point{c1.left + 5, c1.top + 5});
  ASSERT_EQ(d.menusShown, 1);
  EXPECT_EQ(BrelmonteSelectedCount.load(), 1);
  EXPECT_EQ(d.GetCurrentIndex(), 1);
  for (int32_t id : {81, 82, 83, 84, 91, 94, 95, 98, 101, 102, 3, 1, 2, 5, 6, 7, 4, 71}) EXPECT_TRUE(d.HasItem(id)) << id;
  EXPECT_FALSE(d.HasItem(8));
  EXPECT_FALSE(d.HasItem(69));
  EXPECT_TRUE(d.Find(81)->greyed);  // not ready
  EXPECT_TRUE(d.Find(83)->greyed);
  EXPECT_TRUE(d.Find(4)->greyed);  // no mark yet
  EXPECT_EQ(d.Find(81)->text, "現像パラメータのコピー(&C)\tCtrl+C");
  // Item 10005: blue on every selected frame, option 1.
  SetItemSelected(d.GetFileData(2), true);
  d.ExecuteContextMenuItem(1, 10005, c1.left + 5, c1.top + 5);
  EXPECT_EQ(d.GetMark(0) & 8, 0);
  EXPECT_EQ(d.GetMark(1) & 8, 8);
  EXPECT_EQ(d.GetMark(2) & 8, 8);
  // Two selected: the mark dialog's item instead of the single marks.
  RightClick(plat::Point{c1.left + 5, c1.top + 5});
  EXPECT_TRUE(d.HasItem(8));
  EXPECT_FALSE(d.HasItem(71));
  EXPECT_FALSE(d.HasItem(4));
  // Item 4 with option 2 clears the marks of the selection.
  d.ExecuteContextMenuItem(1, 20004, 0, 0);
  EXPECT_EQ(d.GetMark(1), 0);
  EXPECT_EQ(d.GetMark(2), 0);
}

TEST_F(CDlgMainMouse, PreviewMenuChecksAndGreysFollowTheState) {
  Preview(4);
  d.SetMark(0, 4 | 16);
  const plat::Point p = Centre();
  d.menuChoice = 0;
  RightClick(p);
  ASSERT_EQ(d.menusShown, 1);
  const double z = d.GetZoomFactor();
  struct Want {
    int32_t id;
    bool checked, greyed;
  };
  const std::vector<Want> wants = {
      {11, true, false},  {12, false, false}, {13, false, false},     {14, false, false},     {15, false, false},
      {21, false, z >= 4.0}, {22, false, z <= 0.25}, {28, false, false}, {72, false, false},
      {3, true, true},    {1, false, false},  {2, false, false},      {5, false, false},      {6, true, false},
      {7, false, false},  {31, false, true},  {32, false, true},      {35, false, true},      {41, false, true},
      {51, false, true},  {52, false, false},
  };
  for (const Want& w : wants) {
    const cdlgtest::ShownItem* s = d.Find(w.id);
    ASSERT_NE(s, nullptr) << w.id;
    EXPECT_EQ(s->checked, w.checked) << w.id;
    EXPECT_EQ(s->greyed, w.greyed) << w.id;
  }
  EXPECT_FALSE(d.HasItem(36));  // debug items only with bit 2 of the debug flag
  EXPECT_FALSE(d.HasItem(81));  // the list menu's items
  // Magnifier: 13 checked; then 11 is not.
  d.ExecuteContextMenuItem(0, 13, p.x, p.y);
  EXPECT_EQ(d.GetLayerMode(), 5);
  RightClick(p);
  EXPECT_TRUE(d.Find(13)->checked);
  EXPECT_FALSE(d.Find(11)->checked);
  // With the debug bit the tone and target items follow the picking state.
  QonGEnvironment env(d.GetEnvironment());
  env.uDebugFlag |= 2;
  d.SetEnvironment(env);
  RightClick(p);
  ASSERT_TRUE(d.HasItem(36));
  EXPECT_TRUE(d.Find(37)->greyed);
}

TEST_F(CDlgMainMouse, CursorFollowsModeAndModifierKeys) {
  Preview(2);
  const plat::Point p = Centre();
  struct Case {
    int32_t mode;
    int32_t zoomType;
    int32_t key;  // 0 none
    int32_t cursor;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, CDlgMain::kCursorArrow}, {0, 6, 0, 461},
      {3, 0, 0, 145},  {4, 0, 0, 145},   {9, 0, 0, 145},   {10, 0, 0, 145},  {11, 0, 0, 145},  {13, 0, 0, 145},
      {5, 0, 0, 458},  {5, 0, plat::kVkMenu, 459},       {6, 0, 0, 459},   {6, 0, plat::kVkMenu, 458},
      {7, 0, 0, 457},  {7, 0, plat::kVkMenu, 459},       {7, 0, plat::kVkControl, 458},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " key " + std::to_string(c.key));
    d.SetLayerMode(c.mode, true);
    ASSERT_EQ(d.GetLayerMode(), c.mode);
    d.SetZoomTypeOnly(c.zoomType);
    if (c.key) plat::SetKeyDown(c.key, true);
    EXPECT_TRUE(d.UpdateCursor(true, p.x, p.y));
    EXPECT_EQ(d.GetCursorId(), c.cursor);
    if (c.key) plat::SetKeyDown(c.key, false);
  }
  EXPECT_FALSE(d.UpdateCursor(true, -5, p.y));  // outside the client area: no change
  // Outside the preview: parameter paste by picking has its own cursor.
  d.SetLayerMode(0, true);
  d.SetDisplayType(25, true, false);
  d.UpdateCursor(false, 10, 10);
  EXPECT_EQ(d.GetCursorId(), CDlgMain::kCursorArrow);
  d.SetLayerMode(8, true);
  if (d.GetLayerMode() == 8) {
    d.UpdateCursor(false, 10, 10);
    EXPECT_EQ(d.GetCursorId(), 462);
  }
}

// The dialog's own cursors come from the pictures under the program's
// folder; without them the standard shapes stand in.
TEST(CDlgMainCursors, OwnPicturesLoadFromTheFolderAndStandardShapesStandIn) {
  const int32_t ids[] = {144, 145, 457, 458, 459, 460, 461, 462, 463};
  cdlgmain::SetCursorFolder(QON_RESOURCES_DIR);
  for (int32_t id : ids) EXPECT_TRUE(cdlgmain::HasCursorPicture(id)) << id;
  EXPECT_NE(cdlgmain::CursorShapeOf(460), cdlgmain::CursorShapeOf(461));
  cdlgmain::SetCursorFolder("/nonexistent/cdlgmain-cursors");
  for (int32_t id : ids) EXPECT_FALSE(cdlgmain::HasCursorPicture(id)) << id;
  EXPECT_EQ(cdlgmain::CursorShapeOf(462), plat::CursorShape::Arrow);
  EXPECT_EQ(cdlgmain::CursorShapeOf(32645), plat::CursorShape::SizeNS);
  cdlgmain::SetCursorFolder("");
}

TEST_F(CDlgMainMouse, PickerModesPromptInTheStatusBarUntilAnotherModeComes) {
  Preview(2);
  const plat::Point p = Centre();
  d.SetLayerMode(3, true);
  d.SendMessage(plat::kWmMouseMove, 0, plat::MakeLParam(uint32_t(p.x), uint32_t(p.y)));
  ASSERT_FALSE(h.host.status.empty());
  EXPECT_EQ(h.host.status.back(), (std::pair<int32_t, std::string>{0, "グレイバランスツール"}));
  d.SetLayerMode(0, true);
  d.SendMessage(plat::kWmMouseMove, 0, plat::MakeLParam(uint32_t(p.x + 1), uint32_t(p.y)));
  EXPECT_EQ(h.host.status.back(), (std::pair<int32_t, std::string>{0, "Ready"}));
  // A picture without pixels reads nothing: the readout stays hidden.
  EXPECT_EQ(d.GetPixelText(), "");
  EXPECT_FALSE(d.Control(CDlgMain::kIdPixelInfo)->IsShown());
}

TEST_F(CDlgMainMouse, TrimmingDragRecomputesAtEachMoveSleepsWhileStillAndReleasesTheCapture) {
  Preview(2);
  const QonZRect preview = d.GetTargetRect();
  const QonZRect limit(0, 0, 400, 300);
  auto* area = new BrelmonteAreaSelect(&d, nullptr, limit, QonZRect(100, 100, 300, 200), d.GetZoomTransform());
  ASSERT_EQ(d.GetLayerDisp().InsertDispLayer(nullptr, preview, area, 0), 0);
  ASSERT_EQ(d.GetAreaSelectLayer(), area);
  // The bottom-right handle dragged by three moves, with a still step
  // between the second and the third.
  const plat::Point start{preview.left + 50, preview.top + 50};
  const std::vector<plat::Point> path = {{start.x + 10, start.y + 5}, {start.x + 20, start.y + 12},
                                         {start.x + 20, start.y + 12}, {start.x + 35, start.y + 20}};
  size_t step = 0;
  std::vector<QonZRect> seen;
  d.drag = [&] {
    if (step > 0) {
      QonZRect r;
      area->GetSelection(&r);
      seen.push_back(r);
    }
    if (step >= path.size()) return false;
    plat::SetCursorPos(d.ClientToScreen(path[step++]));
    return true;
  };
  d.TrackTrimmingHandle(2, start.x, start.y);
  EXPECT_EQ(d.trimDragSteps, 3);
  EXPECT_EQ(d.pointerWaits, 1);
  EXPECT_NE(plat::GetCapture(), d.Handle());
  ASSERT_EQ(seen.size(), path.size());
  EXPECT_NE(seen[0], QonZRect(100, 100, 300, 200));
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[1]);  // the still step changed nothing
  EXPECT_NE(seen[3], seen[2]);
  for (const QonZRect& r : seen) {
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_TRUE(r.right <= limit.right && r.bottom <= limit.bottom);
  }
}
