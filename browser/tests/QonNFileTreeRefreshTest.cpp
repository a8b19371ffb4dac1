// The folder tree kept in step: folders created and removed on a watched
// mount reach it through the drive watch, levels never loaded stay as they
// are, a removable mount that goes shows its label in parentheses and gets
// it back, changes during busy periods are replayed at the outer end (the
// desktop's too), and the device and priority codes.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/QonNFileTree2.h"
#include "browser/tests/FileTreeTestScene.h"

namespace {

using namespace plat;
using plat_test::Pump;
using qon_test::TreeScene;
namespace fs = std::filesystem;

// The tests change folders or the fixture's list of mounts and check that the tree follows. Real
// changes on disk come through the watch at their own time and are waited for with PumpUntil;
// others are sent as notify messages, 7 with a watch index or 23 with a device event, and
// SendMessage returns once they are handled. RecordingTree notes the calls of two virtual methods
// and passes them on, so the tree behaves as usual while its order of work can be compared.
struct RecordingTree : QonNFileTree2 {
  std::vector<int32_t> changed;
  std::vector<std::string> refreshed;
  // Drive changes are noted from the start, refreshes only while this is set, so that those from
  // building the tree do not fill the list.
  bool record = false;
  void OnDriveChanged(int32_t index) override {
    changed.push_back(index);
    QonNFileTree2::OnDriveChanged(index);
  }
  bool RefreshFolder(TreeItem item) override {
    // The path is read before the base class runs, as the refresh may change the items it is built
    // from.
    if (record) refreshed.push_back(GetItemPath(item));
    return QonNFileTree2::RefreshFolder(item);
  }
};

TEST(QonNFileTreeRefresh, AFolderCreatedOnAWatchedMountAppearsInPlaceAndARemovedOneGoesWithItsSubtree) {
  TreeScene<> s;
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a/b/c", true));
  const TreeItem data = s.Mount("data");
  const TreeItem a = s.Child(data, "a");
  const TreeItem b = s.Child(a, "b");
  ASSERT_TRUE(b);
  fs::create_directory(s.fixture.data + "/a1");
  // The name a1 sorts between a and a2, so the check after the wait also shows that the new item
  // is put in its place and not at the end.
  ASSERT_TRUE(s.PumpUntil([&] { return s.Child(data, "a1") != 0; }));
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{"a", "a1", "a2", "z"}));
  EXPECT_EQ(s.Child(data, "a"), a) << "merged, not rebuilt";
  EXPECT_TRUE(s.State(a) & kTvisExpanded);
  // A folder made deeper, in a loaded level, arrives too.
  fs::create_directory(s.fixture.data + "/a/b/c2");
  ASSERT_TRUE(s.PumpUntil([&] { return s.Child(b, "c2") != 0; }));
  fs::remove_all(s.fixture.data + "/a");
  ASSERT_TRUE(s.PumpUntil([&] { return s.Child(data, "a") == 0; }));
  EXPECT_FALSE(s.tree.Control().Exists(b));
  EXPECT_EQ(s.Texts(data), (std::vector<std::string>{"a1", "a2", "z"}));
}

TEST(QonNFileTreeRefresh, AChangeUnderAMountNeverExpandedChangesNothingVisible) {
  TreeScene<> s;
  const size_t items = s.tree.Control().Count();
  fs::create_directory(s.fixture.data + "/neu");
  const auto& roots = s.tree.DriveRoots();
  // Code 7 carries an index into the watch table, which for a mount is its position in DriveRoots.
  const int32_t data = int32_t(std::find(roots.begin(), roots.end(), s.fixture.data) - roots.begin());
  // The message is sent by hand because nothing is expected to happen: while waiting for the
  // watch, an ignored change would look like one not yet reported.
  s.tree.SendMessage(QonNNotifyMessage(), 7, LParam(data));
  EXPECT_EQ(s.tree.Control().Count(), items);
  EXPECT_TRUE(s.tree.Children(s.Mount("data")).empty());
}

TEST(QonNFileTreeRefresh, ARemovableMountThatGoesShowsItsLabelInParenthesesAndComesBackWithFoldersAndLabel) {
  TreeScene<> s;
  const TreeItem usb = s.Mount("USBSTICK");
  s.tree.Control().Expand(usb, kTveExpand);
  ASSERT_TRUE(s.Child(usb, "DCIM"));
  auto saved = s.fixture.mounts;
  s.fixture.mounts.erase(s.fixture.mounts.begin() + 1);
  s.tree.SendMessage(QonNNotifyMessage(), 23, LParam(kQonNDeviceRemoveComplete));
  Pump();
  // The item itself stays, with the same handle, and only its label and children change; so the
  // mount can come back in the same place.
  EXPECT_EQ(s.Mount("(USBSTICK)"), usb);
  EXPECT_TRUE(s.tree.Children(usb).empty());
  s.fixture.mounts = saved;
  s.tree.SendMessage(QonNNotifyMessage(), 23, LParam(kQonNDeviceArrival));
  EXPECT_EQ(s.Mount("USBSTICK"), usb) << "the label is back";
  // The children were dropped when the mount went, so expanding has to load them again.
  s.tree.Control().Expand(usb, kTveExpand);
  EXPECT_TRUE(s.Child(usb, "DCIM"));
}

TEST(QonNFileTreeRefresh, ChangesDuringBusyPeriodsAreReplayedOnceAtTheOuterEndTheDesktopsToo) {
  TreeScene<RecordingTree> s;
  // There is one watch for each drive root and one more for the desktop, which comes last.
  const int32_t desktop = s.tree.GetWatchCount() - 1;
  s.tree.BeginBusy(4);
  // False begins a period and true ends it, so the depth runs 1, 2, 1 and reaches 0 with EndBusy.
  s.tree.SetBusy(false);  // nested
  for (int32_t i : {0, 1, 0, desktop}) s.tree.SendMessage(QonNNotifyMessage(), 7, LParam(i));
  EXPECT_TRUE(s.tree.changed.empty());
  s.tree.SetBusy(true);
  EXPECT_TRUE(s.tree.changed.empty()) << "the inner end replays nothing";
  s.tree.EndBusy(4);
  // Index 0 was sent twice but is replayed once: 0, 1, 0, desktop becomes 0, 1, desktop.
  EXPECT_EQ(s.tree.changed, (std::vector<int32_t>{0, 1, desktop}));
  EXPECT_EQ(s.tree.BusyCount(), 0);
  // The parent heard the busy period: 18, 38 (kind 4), 39, 19.
  std::vector<uint32_t> bracket;
  for (uint32_t c : s.owner.codes)
    if (c == 18 || c == 19 || c == 38 || c == 39) bracket.push_back(c);
  // Each code stands here once, so the nested period told the owner nothing.
  EXPECT_EQ(bracket, (std::vector<uint32_t>{18, 38, 39, 19}));
}

TEST(QonNFileTreeRefresh, DeviceCodesAddMountsRefreshLocalOnesAndOtherCodesAreIgnored) {
  TreeScene<RecordingTree> s;
  const std::string extra = s.fixture.temp.File("media/KAMERA");
  fs::create_directories(extra + "/DCIM");
  s.fixture.mounts.push_back({"KAMERA", extra, kQonNNotVirtual, kQonNDriveRemovable, kQonNIconDriveRemovable});
  s.fixture.mounts.push_back({"share", s.fixture.temp.Path(), kQonNNotVirtual, kQonNDriveShare, kQonNIconDriveRemote});
  const size_t codes = s.owner.codes.size();
  s.tree.SendMessage(QonNNotifyMessage(), 23, LParam(kQonNDeviceArrival));
  EXPECT_TRUE(s.Mount("KAMERA"));
  EXPECT_TRUE(s.Mount("share"));
  const auto& roots = s.tree.DriveRoots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), extra), roots.end()) << "the watch table was rebuilt";
  EXPECT_EQ(std::find(roots.begin(), roots.end(), s.fixture.temp.Path()), roots.end()) << "shares are not watched";
  EXPECT_EQ(s.tree.GetWatchCount(), int32_t(roots.size()) + 1);
  // The list must have grown, or the 26 at its end could be an old one.
  ASSERT_GT(s.owner.codes.size(), codes);
  EXPECT_EQ(s.owner.codes.back(), 26u) << "drives came: the owner is told";

  s.tree.record = true;
  s.tree.SendMessage(QonNNotifyMessage(), 23, LParam(kQonNDeviceNodesChanged));
  // The share is missing here: this code refreshes the local mounts only, removable ones among
  // them.
  EXPECT_EQ(s.tree.refreshed, (std::vector<std::string>{"/", s.fixture.usb, s.fixture.data, extra}));
  EXPECT_EQ(s.tree.GetWatchCount(), int32_t(roots.size()) + 1);

  s.tree.refreshed.clear();
  for (uint32_t code : {1u, 2u, 3u, 4u, 5u, 6u, 58u, 61u, 100u}) s.tree.SendMessage(QonNNotifyMessage(), code, 0);
  EXPECT_TRUE(s.tree.refreshed.empty());
  EXPECT_TRUE(s.tree.changed.empty());
}

TEST(QonNFileTreeRefresh, AFolderWithALinkToAFolderReportsNoChangeOnRefresh) {
  TreeScene<> s;
  // The link is on disk before the level is loaded. If a refresh counted it while the tree leaves
  // it out, the two would differ each time and a change would be reported without end.
  fs::create_directory_symlink(s.fixture.data + "/a2", s.fixture.data + "/a/zu-a2");
  ASSERT_TRUE(s.tree.SelectPath(s.fixture.data + "/a/b", true));
  const TreeItem a = s.Child(s.Mount("data"), "a");
  // The second round shows that the first did not merely settle a difference.
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(s.tree.RefreshItem(a, false));
  EXPECT_EQ(s.Texts(a), (std::vector<std::string>{"b", "b2"}));
}

}  // namespace
