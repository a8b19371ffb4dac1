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
#include "ui/ImageList.h"
#include "browser/tests/FileListWindowScene.h"
#include "browser/tests/FileListTestScene.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"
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

// What a drag of the selection carries besides the file lists: the item-id
// array (the folder, then each item), and one item's picture with the drag
// point as its hot spot, or for several items each one's icon and a
// 2-pixel band through the middle of its label, relative to the point.
TEST(QonNFileListDrag, ADragCarriesTheItemIdsAndOnePictureOrEachItemsOutline) {
  qon_test::TempFolder dir;
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(qon_test::WriteBytes(dir.File(n), 3));
  plat_test::DialogScope scope;
  qon_test::FileListWindow w(dir.Path(), 500, 200);
  auto& lv = w.list.List();
  for (const std::vector<std::string>& names :
       {std::vector<std::string>{"b.jpg"}, std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}}) {
    lv.SetItemState(-1, 0, kLvisSelected);
    for (const std::string& n : names) lv.SetItemState(w.Item(n), kLvisSelected, kLvisSelected);
    Rect icon;
    ASSERT_TRUE(lv.GetItemRect(w.Item(names[0]), &icon, kLvirIcon));
    const Point from{icon.left + 5, icon.top + 3};
    std::unique_ptr<plat::DataObject> data = w.list.CreateSelectionData(from);
    ASSERT_TRUE(data);
    std::string folder;
    std::vector<std::string> items, expected;
    for (const std::string& n : names) expected.push_back(dir.File(n));
    ASSERT_TRUE(GetShellIDListData(data.get(), &folder, &items)) << names.size();
    EXPECT_EQ(folder, dir.Path());
    EXPECT_EQ(items, expected);
    int32_t hx = 0, hy = 0;
    plat::Bytes stream;
    std::vector<QonZRect> rects;
    const bool pictured = GetDragImageData(data.get(), &hx, &hy, &stream);
    const bool outlined = GetDropRectArray(data.get(), &rects);
    if (names.size() == 1) {
      ASSERT_TRUE(pictured);
      EXPECT_FALSE(outlined);
      Point upperLeft;
      std::unique_ptr<ImageList> mine = lv.CreateDragImage(w.Item("b.jpg"), &upperLeft);
      std::unique_ptr<ImageList> carried = ImageList::Read(stream.data(), stream.size());
      ASSERT_TRUE(mine && carried);
      EXPECT_EQ(carried->Width(), mine->Width());
      EXPECT_EQ(carried->Height(), mine->Height());
      EXPECT_EQ(hx, from.x - upperLeft.x);
      EXPECT_EQ(hy, from.y - upperLeft.y);
      continue;
    }
    EXPECT_FALSE(pictured);
    ASSERT_TRUE(outlined);
    ASSERT_EQ(rects.size(), 2 * names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      Rect i, label;
      ASSERT_TRUE(lv.GetItemRect(w.Item(names[k]), &i, kLvirIcon));
      ASSERT_TRUE(lv.GetItemRect(w.Item(names[k]), &label, kLvirLabel));
      const QonZRect& r = rects[2 * k];
      EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}),
                std::vector<int32_t>({i.left - from.x, i.top - from.y, i.right - from.x, i.bottom - from.y}));
      const QonZRect& band = rects[2 * k + 1];
      EXPECT_EQ(band.bottom - band.top, 2) << names[k];
      EXPECT_EQ(band.top + 1, (label.top + label.bottom) / 2 - from.y) << "through the label's middle";
      EXPECT_EQ(band.left, label.left - from.x);
      EXPECT_EQ(band.right, label.right - from.x);
    }
  }
}

// The drop highlight belongs to its folder item: a rescan that removes a row
// above it leaves it there, and the end of the drag takes it off that item.
TEST(QonNFileListDrag, TheDropHighlightFollowsItsFolderThroughARescan) {
  qon_test::TempFolder dir;
  for (const char* n : {"asub", "msub", "zsub"}) std::filesystem::create_directory(dir.File(n));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 3));
  plat_test::DialogScope scope;
  qon_test::FileListWindow w(dir.Path(), 500, 300);
  auto& lv = w.list.List();
  auto highlighted = [&] {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < lv.GetItemCount(); ++i)
      if (lv.GetItemState(i, kLvisDropHilited)) out.push_back(i);
    return out;
  };
  Rect r;
  ASSERT_TRUE(lv.GetItemRect(w.Item("zsub"), &r, kLvirLabel));
  w.list.OnDragOverItem((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_EQ(highlighted(), std::vector<int32_t>{w.Item("zsub")});
  std::filesystem::remove(dir.File("asub"));  // by another program
  w.list.Rescan(false);
  ASSERT_EQ(w.Item("asub"), -1);
  EXPECT_EQ(w.list.DropHighlightItem(), w.Item("zsub"));
  EXPECT_EQ(highlighted(), std::vector<int32_t>{w.Item("zsub")});
  w.list.EndDragFeedback();
  EXPECT_TRUE(highlighted().empty());
  EXPECT_EQ(w.list.DropHighlightItem(), -1);
}

}  // namespace
