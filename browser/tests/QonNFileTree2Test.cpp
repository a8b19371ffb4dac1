// The folder tree over a test home and an injected mount table: what the
// desktop and the computer hold, lazy loading, hidden folders, item paths
// and icons; then finding and selecting folders, the reports to the owner
// (at once for the mouse, once per run of arrow keys on the test clock),
// the history and pruning.
#include "browser/QonNFileTree2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "browser/tests/FileTreeTestScene.h"
#include "platform/ShellItemList.h"

namespace {

using namespace plat;
using plat_test::Pump;
using qon_test::TreeScene;
namespace fs = std::filesystem;

// ---- the model -----------------------------------------------------------------

TEST(QonNFileTree2, DesktopHoldsComputerHomeAndDesktopFoldersAndTheComputerItsMounts) {
  TreeScene<> s;
  const TreeItem root = s.tree.RootItem();
  ASSERT_TRUE(root);
  EXPECT_EQ(s.tree.Control().ItemText(root), "デスクトップ");
  // Hidden folders, the trash, files and the link to a folder stay out.
  EXPECT_EQ(s.Texts(root), (std::vector<std::string>{"コンピュータ", "home", "Alpha", "beta"}));
  EXPECT_EQ(s.Texts(s.tree.ComputerItem()), (std::vector<std::string>{"/", "USBSTICK", "data"}));
  // Two listings made the tree: the desktop and the computer.
  EXPECT_EQ(s.tree.EnumerationCount(), 2);
  // The computer has no folder on disk, so its row expects the item's own label as its path.
  // USBSTICK and data are labels too, but their paths are the mount points of the fixture.
  struct Case {
    TreeItem item;
    std::string path;
    int32_t icon;
  } cases[] = {
      {root, s.fixture.desktop, kQonNIconDesktop},
      {s.tree.ComputerItem(), "コンピュータ", kQonNIconComputer},
      {s.Mount("/"), "/", kQonNIconDriveFixed},
      {s.Mount("USBSTICK"), s.fixture.usb, kQonNIconDriveRemovable},
      {s.Mount("data"), s.fixture.data, kQonNIconDriveFixed},
      {s.Child(root, "Alpha"), s.fixture.desktop + "/Alpha", kQonNIconFolder},
      {s.Child(root, "home"), s.fixture.home, kQonNIconFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A failed lookup ends the test here, before RecordOf is asked about a null item and its
    // result dereferenced.
    ASSERT_TRUE(c.item);
    EXPECT_EQ(s.tree.GetItemPath(c.item), c.path);
    EXPECT_EQ(s.tree.RecordOf(c.item)->icon, c.icon);
  }
  EXPECT_EQ(s.tree.RecordOf(s.Mount("USBSTICK"))->driveKind, uint32_t(kQonNDriveRemovable));
  // The first report names the current folder (nothing selected yet).
  ASSERT_FALSE(s.owner.reports.empty());
  // front() on an empty vector is undefined, so the assertion above has to end the test first.
  EXPECT_EQ(s.owner.reports.front(), QonNFileTree2::kNoFolderText);
}

TEST(QonNFileTree2, EachIconEntersTheImageListOnceAndAnOpenIconOfIndexZeroShowsImageZero) {
  // Answers 0 for the open state and hands the closed state to the base. Image 0 is a real
  // picture, so code that took 0 for "no icon" would show something else when the item is
  // selected; the closed image staying above 0 proves the two are told apart.
  struct ZeroOpenTree : QonNFileTree2 {
    int32_t SystemIconOf(const QonNFolderItemData& r, bool open) override {
      return open ? 0 : QonNFileTree2::SystemIconOf(r, false);
    }
  };
  TreeScene<ZeroOpenTree> s;
  TvItem tv;
  tv.mask = kTvifImage | kTvifSelectedImage | kTvifHandle;
  tv.item = s.Mount("data");
  ASSERT_TRUE(s.tree.Control().GetItem(&tv));
  EXPECT_EQ(tv.selectedImage, 0);
  EXPECT_GT(tv.image, 0);

  // A second scene with the unmodified tree, because the override above sends every open icon to 0
  // and would spoil the count.
  TreeScene<> plain;
  // Desktop, computer, folder, open folder, fixed and removable drives: six
  // distinct pictures however many items use them.
  EXPECT_EQ(plain.tree.Images()->Count(), 6);
  TvItem a, b;
  a.mask = b.mask = kTvifImage | kTvifSelectedImage | kTvifHandle;
  a.item = plain.Child(plain.tree.RootItem(), "Alpha");
  b.item = plain.Child(plain.tree.RootItem(), "beta");
  ASSERT_TRUE(plain.tree.Control().GetItem(&a) && plain.tree.Control().GetItem(&b));
  // Two folders share one closed picture, while a folder's open picture is a different one.
  EXPECT_EQ(a.image, b.image);
  EXPECT_NE(a.image, a.selectedImage);
}

TEST(QonNFileTree2, LevelsLoadOnFirstExpansionWithoutLinksAndAnUnlistableLevelLosesItsButton) {
  TreeScene<> s;
  // Both entries are made after the tree was built but before data is expanded. They can still
  // turn up because that level has not been read yet; the link must nevertheless stay out of the
  // list.
  fs::create_directories(s.fixture.data + "/only-hidden/.x");
  fs::create_directory_symlink(s.fixture.data + "/a", s.fixture.data + "/link-to-a");
  const TreeItem data = s.Mount("data");
  EXPECT_TRUE(s.tree.Children(data).empty());
  // The listings are compared as a difference from here, so the count does not depend on how many
  // it took to build the tree.
  const int32_t before = s.tree.EnumerationCount();
  ASSERT_TRUE(s.tree.Control().Expand(data, kTveExpand));
  // One listing covers the whole level: the four folders it adds are not listed themselves.
  EXPECT_EQ(s.tree.EnumerationCount(), before + 1);
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{"a", "a2", "only-hidden", "z"}));
  // Expanded twice, listed once.
  s.tree.Control().Expand(data, kTveCollapse);
  s.tree.Control().Expand(data, kTveExpand);
  EXPECT_EQ(s.tree.EnumerationCount(), before + 1);

  const TreeItem only = s.Child(data, "only-hidden");
  EXPECT_EQ(s.ChildCount(only), 1);  // it has a folder, a hidden one
  s.tree.Control().Expand(only, kTveExpand);
  // The expansion finds no folder it may show, so the child count falls from 1 to 0 and the button
  // goes with it.
  EXPECT_EQ(s.ChildCount(only), 0);
  EXPECT_FALSE(s.State(only) & kTvisExpandedOnce);
  // Not marked as loaded: the next look lists it again and finds the new folder.
  fs::create_directory(s.fixture.data + "/only-hidden/neu");
  // One more listing is expected for the whole path: data is already loaded and is not read again,
  // only-hidden is.
  const int32_t listed = s.tree.EnumerationCount();
  EXPECT_TRUE(s.tree.SelectPath(s.fixture.data + "/only-hidden/neu", true));
  EXPECT_EQ(s.tree.EnumerationCount(), listed + 1);
}

TEST(QonNFileTree2, ShowHiddenAddsAndRemovesDotFoldersOnTheLoadedLevels) {
  TreeScene<> s;
  // The hidden folders exist before the first expansion, so they are left out by the setting and
  // not because they came too late.
  fs::create_directories(s.fixture.data + "/.cache/inner");
  fs::create_directories(s.fixture.data + "/a/.dot");
  const TreeItem data = s.Mount("data");
  s.tree.Control().Expand(data, kTveExpand);
  s.tree.Control().Expand(s.Child(data, "a"), kTveExpand);
  const TreeItem a = s.Child(data, "a");
  const TreeItem b = s.Child(a, "b");
  // Expanding b, two levels below data, gives the test an open item whose state must survive the
  // switch.
  s.tree.Control().Expand(b, kTveExpand);
  s.tree.SetShowHidden(true);
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{".cache", "a", "a2", "z"}));
  EXPECT_EQ(s.Texts(a), (std::vector<std::string>{".dot", "b", "b2"}));
  // The setting does not reach the desktop level, even while hidden folders are shown elsewhere.
  EXPECT_EQ(s.Child(s.tree.RootItem(), ".versteckt"), TreeItem(0)) << "the desktop item lists no hidden folder";
  // The items that stayed are the same items, still expanded.
  EXPECT_EQ(s.Child(data, "a"), a);
  EXPECT_TRUE(s.State(b) & kTvisExpanded);
  s.tree.SetShowHidden(false);
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{"a", "a2", "z"}));
  EXPECT_EQ(s.Texts(a), (std::vector<std::string>{"b", "b2"}));
}

TEST(QonNFileTree2, DestroyedThroughItsBaseItEndsItsThreadAndFreesItsItems) {
  // Locals are destroyed in reverse order, so the dialog scope outlives the fixture and the owner
  // window.
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  qon_test::TreeOwner owner;
  ASSERT_TRUE(owner.Create(0, "tree", kWsPopup, Rect{0, 0, 100, 100}, {}));
  QonNFileTreeBase* base = nullptr;
  {
    // The tree is built by hand on the heap, since a TreeScene holds its tree as a member and
    // could not have it deleted through a base pointer.
    auto* tree = new QonNFileTree2();
    tree->SetSource(fixture.Source());
    ASSERT_TRUE(tree->Create(owner.Handle(), 3));
    EXPECT_GE(tree->GetWatchCount(), 1);
    // One watch for each drive root and one more besides.
    EXPECT_EQ(tree->GetWatchCount(), int32_t(tree->DriveRoots().size()) + 1);
    base = tree;
  }
  // Deleting through the base runs the derived destructor only because the base's destructor is
  // virtual. The tree goes before the owner window it was created in.
  delete base;  // the sanitizer build checks nothing stays behind
  owner.DestroyWindow();
}

// ---- navigation -------------------------------------------------------------------

TEST(QonNFileTreeNavigation, PathsThatNameNoFolderOfTheTreeLeaveItUntouched) {
  TreeScene<> s;
  // Both counts are taken before the refused paths, which may add neither items nor reports.
  const size_t items = s.tree.Control().Count();
  const size_t reports = s.owner.reports.size();
  // The last path names an existing folder with a doubled slash at its end, and the single slash
  // names a mount the tree shows; both are refused all the same.
  for (const std::string& path : {std::string("//x//"), std::string("relative/path"), std::string("x"), std::string("/"),
                                  s.fixture.data + "//"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(s.tree.SelectPath(path, true));
    EXPECT_EQ(s.tree.Control().Count(), items);
  }
  // Pending messages run first, so that a report still waiting in the queue would be counted.
  Pump();
  EXPECT_EQ(s.owner.reports.size(), reports);
  EXPECT_FALSE(s.State(s.Mount("data")) & kTvisExpanded);
}

TEST(QonNFileTreeNavigation, AMissingFolderExpandsTheWayFailsAndFoldsItAgain) {
  TreeScene<> s;
  const TreeItem data = s.Mount("data");
  // data/a/b exists and missing does not, so the search opens data, a and b before it can fail.
  EXPECT_FALSE(s.tree.SelectPath(s.fixture.data + "/a/b/missing", true));
  // The way was loaded (a and b listed) and folded again.
  const TreeItem a = s.Child(data, "a");
  ASSERT_TRUE(a);
  EXPECT_FALSE(s.State(data) & kTvisExpanded);
  EXPECT_FALSE(s.State(a) & kTvisExpanded);
  EXPECT_FALSE(s.State(s.Child(a, "b")) & kTvisExpanded);
  EXPECT_TRUE(s.State(s.tree.ComputerItem()) & kTvisExpanded) << "expanded before, so it stays";
}

TEST(QonNFileTreeNavigation, DocumentsAndDesktopFoldersAreFoundUnderTheDesktopOthersUnderTheComputer) {
  TreeScene<> s;
  // Climbs from an item to the child of the root above it. For data/a/b/c it passes c, b, a, data
  // and the computer, then stops at the root and returns the computer. Given the root itself it
  // returns the root.
  auto topOf = [&](TreeItem item) {
    TreeItem last = item;
    for (TreeItem p = item; p && p != s.tree.RootItem(); p = s.tree.Control().GetNextItem(p, kTvgnParent)) last = p;
    return last;
  };
  struct Case {
    std::string path;
    std::string top;  // the desktop child the way passes
  } cases[] = {
      {s.fixture.documents, "home"},
      {s.fixture.desktop + "/Alpha", "Alpha"},
      {s.fixture.data + "/a/b/c", "コンピュータ"},
      {s.fixture.usb + "/DCIM", "コンピュータ"},
  };
  // One scene serves all the cases. Each path differs from the one before it, which matters
  // because selecting the current folder again reports nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(s.tree.SelectPath(c.path, true));
    const TreeItem selected = s.tree.Control().GetNextItem(0, kTvgnCaret);
    EXPECT_EQ(s.tree.GetItemPath(selected), c.path);
    EXPECT_EQ(s.tree.Control().ItemText(topOf(selected)), c.top);
    Pump();
    EXPECT_EQ(s.owner.reports.back(), c.path);
  }
  // A mount inside "/" is reached as the mount, not through "/".
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/z", false));
  // The parent of the selected z must be the mount's own item.
  EXPECT_EQ(s.tree.Control().GetNextItem(s.tree.Control().GetNextItem(0, kTvgnCaret), kTvgnParent), s.Mount("data"));
}

TEST(QonNFileTreeNavigation, TheMouseReportsAtOnceArrowKeysOnceAfterTheirRunAndTheSameFolderNever) {
  TreeScene<> s(true);
  const size_t first = s.owner.reports.size();
  Rect r;
  const TreeItem alpha = s.Child(s.tree.RootItem(), "Alpha");
  ASSERT_TRUE(s.tree.Control().GetItemRect(alpha, &r, true));
  // The click lands three pixels inside the item's left edge, halfway down its height.
  plat_test::ClickAt(s.tree.Control(), r.left + 3, (r.top + r.bottom) / 2);
  ASSERT_EQ(s.owner.reports.size(), first + 1);
  EXPECT_EQ(s.owner.reports.back(), s.fixture.desktop + "/Alpha");

  // Three arrow keys within 500 ms (test clock): one report, for the last item.
  plat::SetFocus(s.tree.Control().Handle());
  // The keys fall at 0, 100 and 200 ms and the loop leaves the clock at 300. Advancing 399 reaches
  // 699, which is 499 ms after the last key, and 1 more completes the 500. The silence at 699 also
  // shows that each key restarts the wait, as the first key's 500 ms are long over.
  for (int i = 0; i < 3; ++i) {
    plat_test::Press(kVkUp);
    s.scope.layer.clock.Advance(100);
    Pump();
  }
  EXPECT_EQ(s.owner.reports.size(), first + 1);
  s.scope.layer.clock.Advance(399);
  Pump();
  EXPECT_EQ(s.owner.reports.size(), first + 1);
  s.scope.layer.clock.Advance(1);
  Pump();
  ASSERT_EQ(s.owner.reports.size(), first + 2);
  // Up from Alpha: home, then the mounts shown under the expanded computer.
  EXPECT_EQ(s.owner.reports.back(), s.fixture.usb);
  // Selecting the current folder again, by item or by path, reports nothing.
  const TreeItem current = s.tree.Control().GetNextItem(0, kTvgnCaret);
  // The call still succeeds; only the report is left out.
  EXPECT_TRUE(s.tree.SelectItem(current, true));
  Pump();
  EXPECT_EQ(s.owner.reports.size(), first + 2);
}

TEST(QonNFileTreeNavigation, AReportStaysReadableAfterLaterReportsAndARebuild) {
  TreeScene<> s;
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a", true));
  // The serial is taken before the second selection, so it stands for the report about a, not the
  // latest one.
  const uint64_t serial = s.tree.LastReportSerial();
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/z", true));
  // The rebuild replaces the tree's items, so the report must not depend on the item it was made
  // for.
  s.tree.Rebuild("");
  QonNMFolderUpdate copy;
  ASSERT_TRUE(s.tree.CopyReport(serial, &copy));
  EXPECT_EQ(copy.path, s.fixture.data + "/a");
  std::string listed;
  ASSERT_TRUE(plat::ItemListToPath(copy.absoluteId, &listed));
  EXPECT_EQ(listed, s.fixture.data + "/a");
  // A serial that was never handed out gives no report.
  EXPECT_FALSE(s.tree.CopyReport(serial + 1000, &copy));
}

TEST(QonNFileTreeNavigation, HistoryDropsTheForwardPartAndItsOldestEntry) {
  TreeScene<> s;
  const std::string d = s.fixture.data;
  for (const std::string& p : {d + "/a", d + "/a2", d + "/z"}) ASSERT_TRUE(s.tree.SelectPath(p, true));
  const auto history = s.tree.History();
  // Guards the indexing from the end below, which reaches back three entries.
  ASSERT_GE(history.size(), 3u);
  EXPECT_TRUE(s.tree.GoBack());
  EXPECT_TRUE(s.tree.GoBack());
  EXPECT_EQ(s.tree.CurrentFolder(), d + "/a");
  EXPECT_TRUE(s.tree.CanGoForward());
  // History ends in a, a2, z and stands at a. Visiting a/b drops a2 and z and appends itself, so
  // it ends in a, a/b with the index on the last entry.
  ASSERT_TRUE(s.tree.SelectPath(d + "/a/b", true));
  const auto after = s.tree.History();
  ASSERT_EQ(after.size(), size_t(s.tree.HistoryIndex() + 1));
  EXPECT_EQ(after[after.size() - 2], history[history.size() - 3]);
  for (TreeItem gone : {history[history.size() - 2], history[history.size() - 1]})
    EXPECT_EQ(std::count(after.begin(), after.end(), gone), 0);
  EXPECT_FALSE(s.tree.CanGoForward());

  // The 100th visit drops the oldest; never more than 99 entries.
  s.tree.ClearHistory();
  const TreeItem x = s.Mount("data"), y = s.Mount("/");
  // Visits 0 to 99 alternate x and y, so the front tells which one was dropped: with 99 kept,
  // visit 0 (x) is gone, visit 1 (y) leads and the index is 98. A single repeated item could not
  // show this.
  for (int i = 0; i < 100; ++i) s.tree.AddToHistory(i % 2 ? y : x);
  EXPECT_EQ(s.tree.History().size(), 99u);
  EXPECT_EQ(s.tree.History().front(), y) << "the first visit (x) went";
  EXPECT_EQ(s.tree.HistoryIndex(), 98);
}

TEST(QonNFileTreeNavigation, DeletedItemsLeaveTheHistory) {
  TreeScene<> s;
  const std::string d = s.fixture.data;
  for (const std::string& p : {d + "/a2", d + "/z", d + "/a"}) ASSERT_TRUE(s.tree.SelectPath(p, true));
  // The handle is fetched while the folder still exists, to be checked after the refresh has
  // removed its item.
  const TreeItem z = s.tree.FindItemByPath(d + "/z", nullptr);
  fs::remove(d + "/z");
  s.tree.RefreshFolder(s.Mount("data"));
  EXPECT_FALSE(s.tree.Control().Exists(z));
  for (TreeItem h : s.tree.History()) EXPECT_TRUE(s.tree.Control().Exists(h));
  // z lay between a2 and a in the history, so one step back from a now lands on a2.
  EXPECT_TRUE(s.tree.GoBack());
  EXPECT_EQ(s.tree.CurrentFolder(), d + "/a2");
}

TEST(QonNFileTreeNavigation, PruningLeavesOnlyTheWayToTheItem) {
  TreeScene<> s;
  // Loads the level under USBSTICK, so that finding it empty after the pruning means something.
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.usb + "/DCIM", false));
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.desktop + "/Alpha", false));
  // Gives Alpha a child to load for the same reason; without it the later check would hold even if
  // pruning did nothing there.
  fs::create_directories(s.fixture.desktop + "/Alpha/inner");
  s.tree.Control().Expand(s.Child(s.tree.RootItem(), "Alpha"), kTveExpand);
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a/b", false));
  const TreeItem b = s.tree.Control().GetNextItem(0, kTvgnCaret);
  s.tree.Control().Expand(b, kTveExpand);
  // Siblings along the way go (a2 and z under data, b2 under a), and so do the loaded levels of
  // other branches. The children of the desktop and the computer stay, though most are off the way
  // to b.
  EXPECT_TRUE(s.tree.PruneToItem(b, false));
  const TreeItem data = s.Mount("data");
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{"a"}));
  EXPECT_EQ(s.Texts(s.Child(data, "a")), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(s.tree.Children(s.Mount("USBSTICK")).empty());
  EXPECT_TRUE(s.tree.Children(s.Child(s.tree.RootItem(), "Alpha")).empty());
  EXPECT_EQ(s.Texts(s.tree.RootItem()), (std::vector<std::string>{"コンピュータ", "home", "Alpha", "beta"}));
  EXPECT_EQ(s.Texts(s.tree.ComputerItem()), (std::vector<std::string>{"/", "USBSTICK", "data"}));
  EXPECT_FALSE(s.tree.Children(b).empty()) << "the item itself keeps its children";
}

}  // namespace
