// The namespace operations: drive kinds over fixture mount tables and /sys
// trees, item-id lists, the children of a folder, links to folders,
// renaming within a folder (refusals, and a failed rename under the file
// layer's fault seam checked by sha256sum), and deleting one literal name.
#include "browser/QonNShellOps.h"
#include "browser/QonNDropData.h"
#include "browser/QonNShellNamespace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "browser/tests/FileProbeTestFiles.h"
#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"
#include "platform/FaultSeam.h"
#include "platform/Shell.h"
#include "platform/ShellItemList.h"
#include "platform/tests/UserFolders.h"

namespace {

using qon_test::Sh;

// Runs the namespace operations on folders, links and tables made in a fresh temporary folder, and
// checks the results as paths, flags and checksums. Item-id lists come back as raw buffers that
// the receiver must free, which List does at the end of its scope. A child list holds a name
// relative to a folder's list, so many calls take the two together. Mount tables and /sys trees
// are handed in as text and folders, which keeps the drive answers independent of the machine,
// except where GetDriveKind asks the real one.
struct List {
  explicit List(uint8_t* p) : bytes(p) {}
  ~List() { plat::ItemListFree(bytes); }
  // A copy would free the same buffer a second time.
  List(const List&) = delete;
  uint8_t* bytes;
};

// Gives the digest alone. The status of the command is ignored, so a caller must check the length
// before it trusts two equal results: two empty strings would match as well.
std::string Sha256(const std::string& path) {
  return qon_test::Trimmed(qon_test::OutputAnyStatus("sha256sum '" + path + "' | cut -d' ' -f1"));
}

class QonNShellOps : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test works with a folder that was
  // not made.
  void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  qon_test::TempFolder dir_;
};

TEST_F(QonNShellOps, DriveKindsOfFixtureMountTables) {
  // A /sys tree: sda fixed, sdb removable, each with one partition.
  const std::string sys = File("sys");
  // The links under dev/block lead from major:minor to the partition, while the removable flag
  // lies one level up, in the disk's folder. For 8:17 the way goes to sdb/sdb1 and then to
  // sdb/removable, which holds 1.
  ASSERT_TRUE(Sh("mkdir -p " + sys + "/devices/sda/sda1 " + sys + "/devices/sdb/sdb1 " + sys + "/dev/block && " +
                 "echo 0 > " + sys + "/devices/sda/removable && echo 1 > " + sys + "/devices/sdb/removable && " +
                 "ln -s ../../devices/sda/sda1 " + sys + "/dev/block/8:1 && " + "ln -s ../../devices/sdb/sdb1 " + sys +
                 "/dev/block/8:17"));
  // The third field is the device number, the fifth the mount point, and the file system type and
  // source follow the lone dash. The kernel writes a space in a mount point as \040, so that entry
  // has to match the path "USB STICK". The last line must be passed over without spoiling the
  // rest.
  const std::string mountinfo =
      "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "30 21 8:17 / /media/me/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
      "31 21 11:0 / /media/me/CDROM ro - iso9660 /dev/sr0 ro\n"
      "32 21 11:1 / /mnt/dvd ro - udf /dev/sr1 ro\n"
      "33 21 0:50 / /mnt/nfs rw - nfs server:/export rw\n"
      "34 21 0:51 / /mnt/share rw - cifs //server/share rw\n"
      "35 21 0:52 / /run/media/me/ram rw - tmpfs tmpfs rw\n"
      "not a mount line\n";
  struct Case {
    const char* path;
    const char* second;
    uint32_t kind;
  };
  // The deepest mount above a path decides. "/media/me/USB STICK/DCIM/a.jpg" lies under both "/"
  // (8:1) and the stick (8:17), so it is removable. With "/home/me" as the second path, which lies
  // on "/", the same-root bit stays off. File system types settle the discs, network mounts and
  // tmpfs, and a relative path matches no mount.
  const Case cases[] = {
      {"/home/me/a.jpg", "", kQonNDriveFixed},
      {"/home/me/a.jpg", "/etc/b", kQonNDriveFixed | kQonNDriveSameRoot},
      {"/media/me/USB STICK/DCIM/a.jpg", "", kQonNDriveRemovable},
      {"/media/me/USB STICK/DCIM/a.jpg", "/home/me", kQonNDriveRemovable},
      {"/media/me/CDROM/a.jpg", "/media/me/CDROM/b.jpg", kQonNDriveCdRom | kQonNDriveSameRoot},
      {"/mnt/dvd/x", "", kQonNDriveCdRom},
      {"/mnt/nfs/x", "", kQonNDriveRemote},
      {"/mnt/share/x", "/mnt/share/y", kQonNDriveShare | kQonNDriveSameRoot},
      {"/run/media/me/ram/x", "", kQonNDriveRam},
      {"relative/path", "", kQonNDriveOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DriveKindFromMountInfo(mountinfo, sys, c.path, c.second), c.kind) << c.path << " / " << c.second;
  // With no mounts at all, even an absolute path has no known kind.
  EXPECT_EQ(DriveKindFromMountInfo("", sys, "/x", ""), kQonNDriveOther);
  // The icon depends on the kind alone, so the same-root bit must not disturb the choice. A share
  // has no icon of its own here and takes the remote one.
  EXPECT_EQ(IconOfDriveKind(kQonNDriveCdRom | kQonNDriveSameRoot), kQonNIconDriveCdRom);
  EXPECT_EQ(IconOfDriveKind(kQonNDriveShare), kQonNIconDriveRemote);
  EXPECT_EQ(IconOfDriveKind(kQonNDriveFixed), kQonNIconDriveFixed);
  // This system: a folder and a file in it are on the same device.
  ASSERT_TRUE(qon_test::WriteFile(File("f"), "f"));
  // Only the same-root bit is looked at, because the kind itself depends on the machine the test
  // runs on.
  EXPECT_NE(GetDriveKind(dir_.Path(), File("f")) & kQonNDriveSameRoot, 0u);
  EXPECT_EQ(GetDriveKind(dir_.Path(), "") & kQonNDriveSameRoot, 0u);
}

TEST_F(QonNShellOps, ItemIdLists) {
  const List path(plat::ItemListFromPath("/a/bb/ccc"));
  // Each item takes its name's length plus 2 bytes, and the list ends with a 2-byte terminator: 3
  // for "a", 4 for "bb", 5 for "ccc" and 2 make 14.
  EXPECT_EQ(GetItemIDListSize(path.bytes), size_t(3 + 4 + 5 + 2));
  EXPECT_EQ(GetItemIDListSize(nullptr), 0u);
  const List one(plat::ItemListOfName("a", 1));
  // The parent of a one-item list is the empty list, not null. Only the empty list itself, and
  // null, have no parent.
  const List parentOfOne(CopyParentItemIDList(one.bytes));
  ASSERT_NE(parentOfOne.bytes, nullptr);
  EXPECT_EQ(GetItemIDListSize(parentOfOne.bytes), 2u) << "the terminator alone";
  const List root(plat::ItemListAlloc(2));
  EXPECT_EQ(CopyParentItemIDList(root.bytes), nullptr);
  EXPECT_EQ(CopyParentItemIDList(nullptr), nullptr);
  const List parent(CopyParentItemIDList(path.bytes));
  std::string text;
  ASSERT_TRUE(plat::ItemListToPath(parent.bytes, &text));
  EXPECT_EQ(text, "/a/bb");
  // Not wrapped in a List, unlike the results of the Copy calls: the test does not own this
  // pointer and must not free it.
  const uint8_t* last = FindLastItemID(path.bytes);
  ASSERT_NE(last, nullptr);
  // After the last item comes null, not a pointer to the terminator.
  EXPECT_EQ(GetNextItemID(last), nullptr);
  EXPECT_EQ(GetNextItemID(path.bytes), SkipItemID(path.bytes));
  const List lastCopy(CopyItemIDList(last));
  EXPECT_EQ(plat::ItemListLastName(lastCopy.bytes), "ccc");
  const List first(CopyFirstItemID(path.bytes));
  EXPECT_EQ(plat::ItemListLastName(first.bytes), "a");
  // Joining is the reverse of the split above: the parent plus the last item gives the whole path
  // again.
  const List joined(ConcatItemIDList(parent.bytes, lastCopy.bytes));
  ASSERT_TRUE(plat::ItemListToPath(joined.bytes, &text));
  EXPECT_EQ(text, "/a/bb/ccc");
  EXPECT_TRUE(IsFileSystemPath("/x"));
  EXPECT_FALSE(IsFileSystemPath("x"));
  EXPECT_FALSE(IsFileSystemPath(""));
  std::string name;
  // The normal form is the last name only; the parsing form needs the folder's list as well to
  // build the full path.
  ASSERT_TRUE(GetDisplayNameOf(parent.bytes, lastCopy.bytes, kQonNNameNormal, &name));
  EXPECT_EQ(name, "ccc");
  ASSERT_TRUE(GetDisplayNameOf(parent.bytes, lastCopy.bytes, kQonNNameForParsing, &name));
  EXPECT_EQ(name, "/a/bb/ccc");
}

TEST_F(QonNShellOps, ChildrenOfAFolderAllOrNone) {
  // "B.JPG" and "b.jpg" are two files here, so finding a child must respect case.
  for (const char* n : {"a.jpg", "B.JPG", "b.jpg"}) ASSERT_TRUE(qon_test::WriteFile(File(n), n));
  const List folder(ParsePathToItemIDList(dir_.Path()));
  ASSERT_NE(folder.bytes, nullptr);
  const uint32_t flags = plat::kShellEnumFolders | plat::kShellEnumNonFolders | plat::kShellEnumHidden;
  // The result follows the order of the request, not that of the folder.
  std::vector<uint8_t*> ids = GetChildItemIDs({File("b.jpg"), File("a.jpg"), File("B.JPG")}, folder.bytes, flags);
  ASSERT_EQ(ids.size(), 3u);
  std::vector<std::string> paths;
  ASSERT_TRUE(GetItemPaths(folder.bytes, {ids[0], ids[1], ids[2]}, &paths));
  EXPECT_EQ(paths, (std::vector<std::string>{File("b.jpg"), File("a.jpg"), File("B.JPG")}));
  // The array owns its lists, and this frees them together. None may be used afterwards.
  FreeItemIDArray(&ids);
  // One path that is no child: none at all.
  EXPECT_TRUE(GetChildItemIDs({File("a.jpg"), File("missing.jpg")}, folder.bytes, flags).empty());
  // An empty request and a failed one look the same to the caller: an empty array.
  EXPECT_TRUE(GetChildItemIDs({}, folder.bytes, flags).empty());
  // The parent folder and child of a path.
  plat::ShellFolder* parent = nullptr;
  uint8_t* child = nullptr;
  // On success the caller owns both results: the folder goes back through Release and the child
  // through ItemListFree.
  ASSERT_TRUE(GetParentFolderAndChild(File("a.jpg"), &parent, &child));
  EXPECT_EQ(plat::ItemListLastName(child), "a.jpg");
  std::string parentPath;
  ASSERT_TRUE(plat::ItemListToPath(parent->List(), &parentPath));
  EXPECT_EQ(parentPath, dir_.Path());
  parent->Release();
  plat::ItemListFree(child);
  EXPECT_FALSE(GetParentFolderAndChild(File("missing"), &parent, &child));
  EXPECT_EQ(GetItemAttributes(folder.bytes, plat::kShellAttrFolder), int64_t(plat::kShellAttrFolder));
  const List missing(plat::ItemListFromPath(File("missing").c_str()));
  // An item that is not there gives -1, which keeps it apart from an existing item that has none
  // of the requested attributes.
  EXPECT_EQ(GetItemAttributes(missing.bytes, plat::kShellAttrFolder), -1);
}

TEST_F(QonNShellOps, SubFoldersValidationAndTheDataObjectOfItems) {
  // The folder "without" holds a file and a link to a folder, the two entries that could wrongly
  // be counted as a subfolder.
  ASSERT_TRUE(Sh("mkdir -p " + File("with/inner") + " " + File("without") + " && touch " + File("without/f") +
                 " && ln -s " + File("with") + " " + File("without/link")));
  const List with(ParsePathToItemIDList(File("with"))), without(ParsePathToItemIDList(File("without")));
  EXPECT_TRUE(FolderHasSubFolder(with.bytes));
  EXPECT_FALSE(FolderHasSubFolder(without.bytes)) << "a link to a folder is no subfolder";
  EXPECT_TRUE(ValidateItem(with.bytes));
  ASSERT_TRUE(Sh("rmdir " + File("with/inner")));
  // Built from the path text, which works although the folder has just been removed. ValidateItem
  // is what looks at the disk.
  const List inner(plat::ItemListFromPath(File("with/inner").c_str()));
  EXPECT_FALSE(ValidateItem(inner.bytes)) << "gone since it was listed";
  // The same list gave true before the rmdir, so the answer is read from the disk at each call.
  EXPECT_FALSE(FolderHasSubFolder(with.bytes));

  const List f(plat::ItemListOfName("f", 1)), link(plat::ItemListOfName("link", 4));
  std::unique_ptr<plat::DataObject> data(CreateItemsDataObject(without.bytes, {f.bytes, link.bytes}));
  ASSERT_NE(data, nullptr);
  std::vector<std::string> paths;
  uint32_t effects = 0;
  ASSERT_TRUE(GetDropFileList(data.get(), &paths, &effects));
  // The link is dropped under its own path, not that of its target.
  EXPECT_EQ(paths, (std::vector<std::string>{File("without/f"), File("without/link")}));
  EXPECT_EQ(effects, 7u);
  // Without items there is no data object at all, not an empty one.
  EXPECT_EQ(CreateItemsDataObject(without.bytes, {}), nullptr);
}

TEST_F(QonNShellOps, FolderShortcutTargetOnlyForLinksToFolders) {
  ASSERT_TRUE(Sh("mkdir " + File("target") + " && echo x > " + File("file") + " && ln -s " + File("target") + " " +
                 File("to-folder") + " && ln -s " + File("file") + " " + File("to-file") + " && ln -s " +
                 File("nowhere") + " " + File("dangling")));
  const List folder(ParsePathToItemIDList(dir_.Path()));
  struct Case {
    const char* name;
    std::string target;
  };
  // Only a link that ends at an existing folder has a target. A link to a file, a dangling link, a
  // plain file and a real folder give the empty string.
  for (const Case& c : {Case{"to-folder", File("target")}, Case{"to-file", ""}, Case{"file", ""},
                        Case{"dangling", ""}, Case{"target", ""}}) {
    const List child(plat::ItemListOfName(c.name, std::strlen(c.name)));
    EXPECT_EQ(GetFolderShortcutTarget(folder.bytes, child.bytes), c.target) << c.name;
  }
}

TEST_F(QonNShellOps, SetNameOfRefusesBadAndTakenNamesAndSurvivesAFailedRename) {
  ASSERT_TRUE(qon_test::WriteFile(File("a.jpg"), "first"));
  ASSERT_TRUE(qon_test::WriteFile(File("b.jpg"), "second"));
  const std::string shaA = Sha256(File("a.jpg")), shaB = Sha256(File("b.jpg"));
  // A SHA-256 digest has 64 hex digits. Without this check, two empty outputs would pass the
  // comparisons below.
  ASSERT_EQ(shaA.size(), 64u);
  const List folder(ParsePathToItemIDList(dir_.Path()));
  const List child(plat::ItemListOfName("a.jpg", 5));
  // The string with the embedded zero needs its explicit length of 3: without it, it would end at
  // "x", an acceptable name. "b.jpg" is well formed but taken, and must be refused, not
  // overwritten.
  for (const std::string& bad : {std::string("a/b"), std::string(".."), std::string("."), std::string(""),
                                 std::string("x\0y", 3), std::string("b.jpg")})
    EXPECT_FALSE(SetNameOf(folder.bytes, child.bytes, bad, nullptr)) << bad;
  {
    // Makes the first file operation fail with EIO. The inner block ends the scope before the
    // checks and the real rename that follow.
    plat::FaultSeamScope seam(plat::FaultOp::Any, 1, EIO);
    EXPECT_FALSE(SetNameOf(folder.bytes, child.bytes, "c.jpg", nullptr));
    // Shows that the refusal came from the injected error and not from an earlier check of the
    // name.
    EXPECT_TRUE(plat::FaultSeamFired()) << "the rename itself failed";
  }
  // Both files must still hold their first contents after all the refusals, and no half-made
  // "c.jpg" may remain.
  EXPECT_EQ(Sha256(File("a.jpg")), shaA);
  EXPECT_EQ(Sha256(File("b.jpg")), shaB);
  EXPECT_FALSE(Sh("test -e " + File("c.jpg")));
  // Receives a new list for the renamed item, which the caller frees. The calls above pass null
  // because they do not want it.
  uint8_t* renamed = nullptr;
  ASSERT_TRUE(SetNameOf(folder.bytes, child.bytes, "c.jpg", &renamed));
  EXPECT_EQ(plat::ItemListLastName(renamed), "c.jpg");
  plat::ItemListFree(renamed);
  // The contents moved along unchanged: this is the digest "a.jpg" had.
  EXPECT_EQ(Sha256(File("c.jpg")), shaA);
  EXPECT_FALSE(Sh("test -e " + File("a.jpg")));
}

TEST_F(QonNShellOps, DeleteFilesMatchingTakesOneLiteralRegularFile) {
  // The star is part of the file's name. Read as a wildcard it would match "ab.jpg" too, which has
  // to survive.
  ASSERT_TRUE(qon_test::WriteFile(File("a*.jpg"), "star"));
  ASSERT_TRUE(qon_test::WriteFile(File("ab.jpg"), "plain"));
  // The starred file is made read-only, and the deletion below must succeed all the same. The
  // quotes keep the shell from expanding the star.
  ASSERT_TRUE(Sh("chmod 444 '" + File("a*.jpg") + "' && mkdir " + File("sub") + " && ln -s " + File("ab.jpg") + " " +
                 File("link")));
  EXPECT_TRUE(DeleteFilesMatching(File("a*.jpg")));
  EXPECT_FALSE(Sh("test -e '" + File("a*.jpg") + "'"));
  EXPECT_TRUE(Sh("test -e " + File("ab.jpg"))) << "no wildcard match";
  EXPECT_FALSE(DeleteFilesMatching(File("sub")));
  EXPECT_FALSE(DeleteFilesMatching(File("link")));
  EXPECT_FALSE(DeleteFilesMatching(File("missing")));
  // Refused means untouched. test -L looks at the link itself, so it would notice if the link had
  // gone while its target stayed.
  EXPECT_TRUE(Sh("test -d " + File("sub") + " && test -L " + File("link")));
}

// The desktop's children and the computer's mounts named by label.
TEST_F(QonNShellOps, DesktopAndComputerChildren) {
  const std::string home = File("home"), desk = File("home/Schreibtisch");
  // The single quotes leave $HOME unexpanded in the file, so the reader has to put in the home
  // folder it is given, not that of the user running the test.
  ASSERT_TRUE(Sh("mkdir -p " + desk + "/Fotos " + desk + "/.hidden " + desk + "/Trash " + home + "/.config && " +
                 "touch " + desk + "/file.txt && printf 'XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\\n' > " + home +
                 "/.config/user-dirs.dirs"));
  ASSERT_EQ(GetXdgDesktopFolder(home), desk);
  // Without a user-dirs file the answer is "Desktop" under the given home, even though that folder
  // does not exist.
  EXPECT_EQ(GetXdgDesktopFolder(File("nobody")), File("nobody") + "/Desktop");
  const std::vector<QonNNamespaceItem> top = GetDesktopChildren(home, desk);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].virtualItem, kQonNVirtualComputer);
  EXPECT_EQ(top[0].icon, kQonNIconComputer);
  EXPECT_EQ(top[1].path, home);
  EXPECT_EQ(top[2].path, desk + "/Fotos") << "no file, hidden folder or trash";

  const std::string sys = File("sys"), labels = File("by-label");
  // The label's link is named with \x20 for the space and leads to the device file that the mount
  // table names as its source. That is how the mount a1b2 comes by the name "MY CARD".
  ASSERT_TRUE(Sh("mkdir -p " + sys + " " + labels + " " + File("dev") + " && touch " + File("dev/sdb1") + " && ln -s " +
                 File("dev/sdb1") + " '" + labels + "/MY\\x20CARD'"));
  const std::string mountinfo = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "30 21 8:17 / /media/me/a1b2 rw - vfat " + File("dev/sdb1") + " rw\n"
                                "31 21 11:0 / /run/media/me/DVD ro - udf /dev/sr0 ro\n"
                                "32 21 11:1 / /run/media/other/X ro - udf /dev/sr1 ro\n"
                                "33 21 0:50 / /mnt/nas rw - nfs server:/x rw\n"
                                "34 21 0:60 / /home rw - ext4 /dev/sda2 rw\n";
  const std::vector<QonNNamespaceItem> computer = GetComputerChildren(mountinfo, sys, labels, "me");
  // Four of the six mounts are listed: the root, this user's card and disc, and the network mount.
  // The disc under /run/media/other belongs to another user, and /home is a fixed disk mounted
  // inside the tree.
  ASSERT_EQ(computer.size(), 4u);
  EXPECT_EQ(computer[0].path, "/");
  // The sys folder is empty here, so a disk without a removable flag counts as fixed.
  EXPECT_EQ(computer[0].driveKind, kQonNDriveFixed);
  EXPECT_EQ(computer[1].name, "MY CARD") << "its label";
  EXPECT_EQ(computer[1].path, "/media/me/a1b2");
  // A mount with no label is named by the last part of its mount point.
  EXPECT_EQ(computer[2].name, "DVD");
  EXPECT_EQ(computer[2].driveKind, kQonNDriveCdRom);
  EXPECT_EQ(computer[2].icon, kQonNIconDriveCdRom);
  EXPECT_EQ(computer[3].driveKind, kQonNDriveRemote);

  // The special folders of this user: home, and the desktop the user-dirs
  // file names (the session's XDG folders set aside).
  {
    plat_test::UserFoldersScope user(home);
    EXPECT_EQ(GetSpecialFolderPath(kQonYFolderProfile), home);
    EXPECT_EQ(GetSpecialFolderPath(kQonYFolderDesktopDirectory), desk);
  }

  // Virtual items: a form no path list has.
  const List desktopId(MakeVirtualItemIDList(kQonNVirtualDesktop)), computerId(MakeVirtualItemIDList(kQonNVirtualComputer));
  EXPECT_EQ(VirtualItemOf(desktopId.bytes), kQonNVirtualDesktop);
  EXPECT_EQ(VirtualItemOf(computerId.bytes), kQonNVirtualComputer);
  EXPECT_FALSE(plat::ItemListCheck(computerId.bytes, GetItemIDListSize(computerId.bytes))) << "never a path";
  const List path(plat::ItemListFromPath("/C"));
  EXPECT_EQ(VirtualItemOf(path.bytes), kQonNNotVirtual);
  EXPECT_EQ(VirtualItemOf(nullptr), kQonNNotVirtual);
  std::string name;
  // A virtual item stands on its own, so no parent list is needed.
  ASSERT_TRUE(GetDisplayNameOf(nullptr, computerId.bytes, kQonNNameNormal, &name));
  EXPECT_EQ(name, VirtualItemName(kQonNVirtualComputer));
  EXPECT_FALSE(GetDisplayNameOf(nullptr, computerId.bytes, kQonNNameForParsing, &name)) << "no path";
}

}  // namespace
