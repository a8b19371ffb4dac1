// The folder tree worked by hand: its context menu, renames in place
// (refused names keep both folders as they were, checked by sha256sum),
// the reports after a rename, a delete on an unwatched mount, the cut mark
// that follows the clipboard, drag effects and the scroll near the top.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/QonNContextMenu.h"
#include "browser/QonNDropData.h"
#include "browser/QonNFileTree2.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileTreeTestScene.h"
#include "platform/FaultSeam.h"
#include "ui/Clipboard.h"
#include "ui/Edit.h"

namespace {

using namespace plat;
using plat_test::Pump;
using qon_test::TreeScene;
namespace fs = std::filesystem;

// Each test builds its own TreeScene, with temporary folders, fake mounts and an owner window that
// collects the codes and paths the tree sends it. The tests act through the tree's calls and then
// compare the items in the control, the files on disk and what the owner collected. Pump stands
// between action and check where the answer comes through the message queue. Sha256Of lists
// digests and relative names in sorted order, so two equal texts mean the same files with the same
// contents; folders do not show in it and need their own check.
std::string Sha256Of(const std::string& folder) {
  return qon_test::RunRead("cd " + qon_test::Quote(folder) + " && find . -type f -print0 | sort -z | xargs -0 sha256sum");
}

// Separators become "-", so each string keeps the position of its menu entry and can be looked up
// by an index that FindVerb returned.
std::vector<std::string> MenuTexts(QonNContextMenu& menu) {
  std::vector<std::string> out;
  for (const MenuItem& i : menu.menu->Items()) out.push_back(i.IsSeparator() ? "-" : i.text);
  return out;
}

// A label edit as the user makes it: the edit opened, the text typed, ended.
void TypeLabel(QonNFileTree2& tree, TreeItem item, const std::string& text) {
  Edit* edit = tree.Control().EditLabel(item);
  // A fatal assertion in a helper leaves only the helper; the calling test goes on to its own
  // checks.
  ASSERT_NE(edit, nullptr);
  edit->SetText(text);
  // The argument asks whether to cancel: false ends the edit with the typed text, which sets off
  // the rename.
  tree.Control().EndEditLabelNow(false);
  Pump();
}

TEST(QonNFileTreeInteraction, TheMenuHasNoLinkItemRenamesRightAfterDeleteAndEndsWithRefresh) {
  TreeScene<> s;
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a", false));
  const TreeItem a = s.tree.Control().GetNextItem(0, kTvgnCaret);
  auto menu = s.tree.BuildItemMenu(a);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->FindVerb("link"), -1);
  // FindVerb returns a position, or -1 if the verb is not in the menu. Separators count too, so
  // del + 1 is the entry directly below delete.
  const int32_t del = menu->FindVerb("delete");
  ASSERT_GE(del, 0);
  EXPECT_EQ(menu->menu->GetMenuItemID(del + 1), int32_t(QonNFileTree2::kRenameCommand));
  EXPECT_EQ(MenuTexts(*menu)[size_t(del + 1)], "名前の変更(&M)");
  EXPECT_EQ(MenuTexts(*menu).back(), "最新の情報に更新(&U)");
  const auto texts = MenuTexts(*menu);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "名前の変更(&M)"), 1);
  // No separator twice in a row, none at the ends.
  for (size_t i = 1; i < texts.size(); ++i) EXPECT_FALSE(texts[i] == "-" && texts[i - 1] == "-");
  EXPECT_NE(texts.front(), "-");

  // TrimItemMenu is called directly here, on a shell menu whose delete entry was taken out first.
  // The rename entry is tied to delete, so none is added, while the refresh entry still comes
  // last.
  auto bare = CreateShellContextMenu(s.tree.Handle(), s.fixture.data, {s.fixture.data + "/a"});
  ASSERT_TRUE(bare);
  bare->RemoveItem(uint32_t(bare->FindVerb("delete")), true);
  QonNFileTree2::TrimItemMenu(bare.get());
  EXPECT_FALSE(bare->menu->Find(QonNFileTree2::kRenameCommand, kMfByCommand));
  EXPECT_EQ(MenuTexts(*bare).back(), "最新の情報に更新(&U)");
  // A mount's menu has neither delete nor rename; virtual folders have no menu.
  auto mount = s.tree.BuildItemMenu(s.Mount("data"));
  ASSERT_TRUE(mount);
  EXPECT_EQ(mount->FindVerb("delete"), -1);
  EXPECT_FALSE(mount->menu->Find(QonNFileTree2::kRenameCommand, kMfByCommand));
  EXPECT_FALSE(s.tree.BuildItemMenu(s.tree.ComputerItem()));
}

TEST(QonNFileTreeInteraction, RefusedRenamesSend62AndKeepNamesAndContentsAlsoUnderTheFaultSeam) {
  TreeScene<> s;
  const std::string d = s.fixture.data;
  // The unnamed stream is destroyed at the end of its statement, which closes the file; the
  // contents are therefore on disk before the first checksum is taken.
  std::ofstream(d + "/a/b/photo.jpg") << "first";
  std::ofstream(d + "/a2/other.jpg") << "second";
  ASSERT_TRUE(s.tree.SelectPath(d + "/a/b", false));
  const TreeItem b = s.tree.Control().GetNextItem(0, kTvgnCaret);
  const TreeItem a = s.tree.Control().GetNextItem(b, kTvgnParent);
  s.tree.Control().Expand(a, kTveExpand);
  const std::string before = Sha256Of(d);
  ASSERT_FALSE(before.empty());
  // The names fail for different reasons: b2 is taken by the folder next to b, x/y holds a
  // separator, ".." means the parent folder, and the last is empty.
  for (const std::string& name : {std::string("b2"), std::string("x/y"), std::string(".."), std::string("")}) {
    SCOPED_TRACE(name);
    s.owner.codes.clear();
    EXPECT_FALSE(s.tree.RenameItem(b, name));
    // The list was emptied for this name, so the comparison covers order and number: 61, 58 and 62
    // once each and nothing besides.
    EXPECT_EQ(s.owner.codes, (std::vector<uint32_t>{61, 58, 62}));
    EXPECT_EQ(s.tree.Control().ItemText(b), "b");
    EXPECT_EQ(s.tree.GetItemPath(b), d + "/a/b");
    EXPECT_EQ(Sha256Of(d), before);
  }
  {
    // The seam makes an operation fail with EIO while this block lasts. FaultSeamFired proves that
    // the rename met the failure; without it, the checks below would also pass if no rename had
    // been tried.
    plat::FaultSeamScope seam(plat::FaultOp::Any, 1, EIO);
    TypeLabel(s.tree, b, "c-new");
    EXPECT_TRUE(plat::FaultSeamFired());
  }
  EXPECT_EQ(s.tree.Control().ItemText(b), "b");
  EXPECT_TRUE(fs::is_directory(d + "/a/b"));
  EXPECT_FALSE(fs::exists(d + "/a/c-new"));
  EXPECT_EQ(Sha256Of(d), before);
  // A failed rename must still end the busy period it began, since folder changes are held back
  // while the count is above 0.
  EXPECT_EQ(s.tree.BusyCount(), 0);
}

TEST(QonNFileTreeInteraction, RenamingTheSelectedFolderReportsItsNewPathAndAnotherPostsSeven) {
  TreeScene<> s;
  const std::string d = s.fixture.data;
  ASSERT_TRUE(s.tree.SelectPath(d + "/a/b/c", true));
  const TreeItem c = s.tree.Control().GetNextItem(0, kTvgnCaret);
  // Both handles are taken before the renames and used after them: a rename changes the item in
  // place, so the handle stays good under the new name.
  const TreeItem b = s.tree.Control().GetNextItem(c, kTvgnParent);
  Pump();
  TypeLabel(s.tree, c, "c neu");
  ASSERT_FALSE(s.owner.reports.empty());
  EXPECT_EQ(s.owner.reports.back(), d + "/a/b/c neu");
  EXPECT_TRUE(fs::is_directory(d + "/a/b/c neu"));
  EXPECT_EQ(s.tree.CurrentFolder(), d + "/a/b/c neu");

  s.owner.codes.clear();
  TypeLabel(s.tree, b, "b neu");
  EXPECT_EQ(std::count(s.owner.codes.begin(), s.owner.codes.end(), 7u), 1);
  // The loaded child follows the new name of its parent.
  EXPECT_EQ(s.tree.GetItemPath(c), d + "/a/b neu/c neu");
  // The lookup must agree in the other direction too: the new path leads to the same item, not to
  // a fresh one.
  EXPECT_EQ(s.tree.FindItemByPath(d + "/a/b neu/c neu", nullptr), c);
  EXPECT_EQ(s.tree.BusyCount(), 0);
}

TEST(QonNFileTreeInteraction, AFolderDeletedByTheMenuOnAnUnwatchedMountLeavesTheTreeAtOnce) {
  TreeScene<> s;
  const char* old = std::getenv("XDG_DATA_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards old only
  // tells whether the variable was set.
  const std::string keep = old ? old : "";
  // The home trash lies under XDG_DATA_HOME, so anything the delete puts there stays inside the
  // test's temporary folder.
  setenv("XDG_DATA_HOME", s.fixture.temp.File("share").c_str(), 1);
  const TreeItem usb = s.Mount("USBSTICK");
  s.tree.Control().Expand(usb, kTveExpand);
  const TreeItem dcim = s.Child(usb, "DCIM");
  ASSERT_TRUE(dcim);
  auto menu = s.tree.BuildItemMenu(dcim);
  ASSERT_TRUE(menu);
  const int32_t command = menu->menu->GetMenuItemID(menu->FindVerb("delete"));
  // Nothing is pumped after this call, so the checks below see only what it did before returning.
  s.tree.CarryOutCommand(menu.get(), uint32_t(command), dcim);
  EXPECT_FALSE(fs::exists(s.fixture.usb + "/DCIM"));
  EXPECT_FALSE(s.tree.Control().Exists(dcim)) << "refreshed without waiting for a watch";
  // An unset variable differs from an empty one, so it is removed again if it was not there
  // before.
  if (old)
    setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(QonNFileTreeInteraction, ACutFolderIsDimmedUntilTheClipboardHoldsSomethingElse) {
  TreeScene<> s;
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a2", false));
  const TreeItem a2 = s.tree.Control().GetNextItem(0, kTvgnCaret);
  ASSERT_TRUE(s.tree.InvokeVerb("cut"));
  Pump();
  EXPECT_EQ(s.tree.CutItem(), a2);
  EXPECT_TRUE(s.State(a2) & kTvisCut);
  // Other text on the clipboard, from another window.
  plat_test::Probe other;
  ASSERT_TRUE(other.Create(0, "other", kWsPopup, Rect{0, 0, 10, 10}, {}));
  DataObject text;
  text.SetText("nothing to do with it");
  ASSERT_TRUE(SetClipboardObject(text, other.Handle()));
  Pump();
  EXPECT_FALSE(s.State(a2) & kTvisCut);
  // The remembered item must go together with the dimming, or the tree would still take a2 for the
  // cut folder.
  EXPECT_EQ(s.tree.CutItem(), TreeItem(0));
  // Cut again: dimmed again.
  ASSERT_TRUE(s.tree.InvokeVerb("cut"));
  Pump();
  EXPECT_TRUE(s.State(a2) & kTvisCut);
  other.DestroyWindow();
}

TEST(QonNFileTreeInteraction, DragsOfferLinkForTheComputerNothingForTheDesktopAndDropsOnlyOnFolders) {
  TreeScene<> s(true, 260, 400);
  // Effects are bits, 1 for copy, 2 for move and 4 for link. A mount offers 1 + 2 + 4 = 7, the
  // computer only 4, and 0 means there is nothing to drag.
  EXPECT_EQ(s.tree.DragEffectsOf(s.tree.RootItem()), 0u);
  EXPECT_EQ(s.tree.DragEffectsOf(s.tree.ComputerItem()), 4u);
  EXPECT_EQ(s.tree.DragEffectsOf(s.Mount("data")), 7u);
  Rect r;
  ASSERT_TRUE(s.tree.Control().GetItemRect(s.tree.ComputerItem(), &r, true));
  const int32_t y = (r.top + r.bottom) / 2;
  EXPECT_EQ(s.tree.DragOverItem(r.left + 2, y, true), 0u);
  // The highlight follows the pointer even where no drop is taken; only the returned effects, 0
  // here, refuse it.
  EXPECT_EQ(s.tree.Control().GetNextItem(0, kTvgnDropHilite), s.tree.ComputerItem());
  ASSERT_TRUE(s.tree.Control().GetItemRect(s.Mount("data"), &r, true));
  EXPECT_EQ(s.tree.DragOverItem(r.left + 2, (r.top + r.bottom) / 2, true), 7u);
  EXPECT_EQ(s.tree.GetDropTarget(r.left + 2, (r.top + r.bottom) / 2, nullptr, nullptr), s.fixture.data);
  EXPECT_EQ(s.tree.DragOverItem(r.left + 2, (r.top + r.bottom) / 2, true), 7u) << "already highlighted";
  s.tree.EndDragOver();
  EXPECT_EQ(s.tree.Control().GetNextItem(0, kTvgnDropHilite), TreeItem(0));
  EXPECT_EQ(s.tree.BusyCount(), 0);

  // What a drag of a mount carries: its path, the lists, the picture.
  auto data = s.tree.MakeDragData(s.Mount("data"), {r.left + 2, (r.top + r.bottom) / 2});
  ASSERT_TRUE(data);
  std::vector<std::string> paths;
  ASSERT_TRUE(GetDropFileList(data.get(), &paths, nullptr));
  EXPECT_EQ(paths, (std::vector<std::string>{s.fixture.data}));
  int32_t hx = -1, hy = -1;
  Bytes image;
  EXPECT_TRUE(GetDragImageData(data.get(), &hx, &hy, &image));
  EXPECT_FALSE(image.empty());
  auto computer = s.tree.MakeDragData(s.tree.ComputerItem(), {2, 2});
  ASSERT_TRUE(computer) << "the computer goes as its list (a link)";
  EXPECT_FALSE(GetDropFileList(computer.get(), &paths, nullptr));
  // The desktop gets no data object at all, in line with its drag effects of 0.
  EXPECT_FALSE(s.tree.MakeDragData(s.tree.RootItem(), {2, 2}));
}

TEST(QonNFileTreeInteraction, NearTheTopADragScrollsOneLinePer300Ms) {
  // The low window and the two opened mounts make the tree longer than its view, so that there is
  // something to scroll.
  TreeScene<> s(true, 260, 120);
  for (const char* m : {"data", "USBSTICK"}) s.tree.Control().Expand(s.Mount(m), kTveExpand);
  TreeItem start = s.tree.RootItem();
  // Starting four lines below the root leaves room for both steps: the top line goes from 4 to 3
  // and then to 2, so there is a line above it each time.
  for (int i = 0; i < 4; ++i) start = s.tree.Control().GetNextItem(start, kTvgnNextVisible);
  ASSERT_TRUE(s.tree.Control().SelectItem(start, kTvgnFirstVisible));
  Pump();
  for (int step = 0; step < 2; ++step) {
    const TreeItem first = s.tree.Control().GetNextItem(0, kTvgnFirstVisible);
    const TreeItem above = s.tree.Control().GetNextItem(first, kTvgnPreviousVisible);
    s.tree.DragOverItem(20, 2, true);
    EXPECT_EQ(s.tree.ScrollTarget(), above);
    // The scene's clock moves only when told to, so the limit is tested exactly: at 299 ms the top
    // line has not moved, and 1 ms more makes 300 and scrolls it.
    s.scope.layer.clock.Advance(299);
    Pump();
    EXPECT_EQ(s.tree.Control().GetNextItem(0, kTvgnFirstVisible), first);
    s.scope.layer.clock.Advance(1);
    Pump();
    EXPECT_EQ(s.tree.Control().GetNextItem(0, kTvgnFirstVisible), above);
  }
  s.tree.EndDragOver();
}

}  // namespace
