// Drags over and out of the file list, on the headless back end: a
// drag-over 10 pixels below the top scrolls up one item height (at least
// 32 pixels) per tick, one tick per arming, the middle arms nothing (the
// timer's tick is delivered by the test); another program's drag
// highlights a folder item only; with the computer selected a drag allows
// only move and link, link by default.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "browser/QonNDropData.h"
#include "browser/QonNFileList3.h"
#include "browser/tests/FileListWindowScene.h"
#include "browser/tests/FileListTestScene.h"
#include "platform/WindowMessages.h"
#include "platform/tests/DialogTestUtil.h"
#include "platform/tests/TempFolder.h"

namespace {

using namespace plat;

TEST(QonNFileListDrag, TenPixelsBelowTheTopScrollsUpOneItemHeightPerTick) {
  qon_test::TempFolder dir;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(qon_test::WriteBytes(dir.File("f" + std::to_string(100 + i) + ".jpg"), 1));
  plat_test::DialogScope scope;
  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = "/nonexistent-desktop";
  list.SetViewMode(5);
  ASSERT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, 500, 300}, {}));
  ASSERT_TRUE(list.Create(Rect{0, 0, 500, 300}, parent.Handle()));
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(dir.Path()));
  list.ChangeFolder(d);
  plat_test::Pump();
  list.List().EnsureVisible(59, false);
  const int32_t rowHeight = list.List().RowHeight();
  ASSERT_GT(rowHeight, 0);
  const int32_t step = std::max(rowHeight, 32);
  const int32_t rowsPerStep = (step + rowHeight - 1) / rowHeight;  // the list scrolls whole rows
  // The middle of the list arms nothing.
  list.DragOverScroll({200, 150});
  EXPECT_FALSE(list.AutoScrollArmed());
  for (int tick = 0; tick < 2; ++tick) {
    const int32_t top = list.List().GetTopIndex();
    list.DragOverScroll({200, 10});
    EXPECT_TRUE(list.AutoScrollArmed());
    EXPECT_EQ(list.AutoScrollDirections(), 1u);
    list.SendMessage(kWmTimer, QonNFileList3::kAutoScrollTimer, 0);
    EXPECT_EQ(list.List().GetTopIndex(), top - rowsPerStep) << tick;
    EXPECT_FALSE(list.AutoScrollArmed());
    // Without a new drag-over a tick scrolls nothing.
    list.SendMessage(kWmTimer, QonNFileList3::kAutoScrollTimer, 0);
    EXPECT_EQ(list.List().GetTopIndex(), top - rowsPerStep) << tick;
  }
  // Near the bottom: down.
  list.DragOverScroll({200, 290});
  EXPECT_EQ(list.AutoScrollDirections(), 2u);
  list.StopAutoScroll();
}

TEST(QonNFileListDrag, AForeignDragHighlightsOnlyAFolderItemAndOffersCopyMoveAndLink) {
  qon_test::TempFolder dir, elsewhere;
  std::filesystem::create_directory(dir.File("sub"));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 1));
  ASSERT_TRUE(qon_test::WriteBytes(elsewhere.File("x.jpg"), 1));
  plat_test::DialogScope scope;
  qon_test::FileListWindow w(dir.Path(), 500, 200);
  auto centre = [&](const char* name) {
    plat::Rect r;
    EXPECT_TRUE(w.list.List().GetItemRect(w.Item(name), &r, kLvirLabel)) << name;
    return plat::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  auto highlighted = [&] {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < w.list.List().GetItemCount(); ++i)
      if (w.list.List().GetItemState(i, kLvisDropHilited)) out.push_back(i);
    return out;
  };
  std::unique_ptr<plat::DataObject> data(CreateHDropSource({elsewhere.File("x.jpg")}, false));
  ASSERT_TRUE(data);
  const plat::WindowHandle lv = w.list.List().Handle();
  const struct {
    const char* over;
    bool highlight;
  } cases[] = {{"sub", true}, {"a.jpg", false}, {"sub", true}};
  bool entered = false;
  for (const auto& c : cases) {
    const plat::Point p = centre(c.over);
    const plat::Point screen = w.list.List().ClientToScreen(p);
    if (!entered)
      w.list.DropTarget().DragEnter(lv, *data, kMkLButton, screen, 7);
    else
      w.list.DropTarget().DragOver(lv, kMkLButton, screen, 7);
    entered = true;
    EXPECT_EQ(highlighted(), c.highlight ? std::vector<int32_t>{w.Item(c.over)} : std::vector<int32_t>{}) << c.over;
    EXPECT_EQ(w.list.OnDragOverItem(p.x, p.y) & 7u, 7u) << "copy, move and link over " << c.over;
  }
  w.list.DropTarget().DragLeave(lv);
  EXPECT_TRUE(highlighted().empty());
  EXPECT_FALSE(w.list.AutoScrollArmed());
}

TEST(QonNFileListDrag, WithTheComputerSelectedOnlyMoveAndLinkAreOfferedLinkFirst) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 1));
  plat_test::DialogScope scope;
  qon_test::ListParent parent;
  QonNFileList3 list;
  list.desktopFolder = dir.Path();  // the desktop lists the computer
  list.SetViewMode(5);
  ASSERT_TRUE(parent.Create(0, "files", kWsPopup | kWsVisible, Rect{0, 0, 500, 200}, {}));
  ASSERT_TRUE(list.Create(Rect{0, 0, 500, 200}, parent.Handle()));
  QonNMFolderUpdate d;
  ASSERT_TRUE(d.SetFromPath(dir.Path()));
  list.ChangeFolder(d);
  plat_test::Pump();
  int32_t computer = -1;
  for (int32_t i = 0; i < list.List().GetItemCount(); ++i)
    if (list.RecordAt(i) && (list.RecordAt(i)->flags & kQonNListVirtual)) computer = i;
  ASSERT_GE(computer, 0);
  const int32_t file = list.FindItemByPath(dir.File("a.jpg"));
  const struct {
    bool withComputer;
    uint32_t effects, flag, defaultEffect;
  } cases[] = {{false, 7u, 0u, 0u}, {true, 6u, 1u, 4u}};
  for (const auto& c : cases) {
    list.List().SetItemState(-1, 0, kLvisSelected);
    list.List().SetItemState(file, kLvisSelected, kLvisSelected);
    if (c.withComputer) list.List().SetItemState(computer, kLvisSelected, kLvisSelected);
    uint32_t flag = 9, defaultEffect = 0;
    EXPECT_EQ(list.GetDropEffect(7u, &flag, &defaultEffect), c.effects) << c.withComputer;
    EXPECT_EQ(flag, c.flag);
    if (c.flag) {
      EXPECT_EQ(defaultEffect, c.defaultEffect);
    }
    // What the drag carries says the same to its target.
    std::unique_ptr<plat::DataObject> data = list.CreateSelectionData({0, 0});
    ASSERT_TRUE(data);
    uint32_t source = 0, allowed = 0;
    ASSERT_TRUE(GetDropEffectData(data.get(), &source, &allowed));
    EXPECT_EQ(allowed, c.effects);
    EXPECT_EQ(source, c.flag ? c.defaultEffect : 7u);
  }
}

}  // namespace
