// Auto-scroll of the file list under a drag, on the headless back end: a
// drag-over 10 pixels below the top scrolls up one item height (at least
// 32 pixels) per tick, one tick per arming; the middle arms nothing. The
// timer's tick is delivered by the test.
#include <gtest/gtest.h>

#include <string>

#include "browser/QonNFileList3.h"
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

}  // namespace
