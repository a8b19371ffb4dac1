// Drive types from a mount table: a made-up table with a made-up /sys tree
// (CD-ROM and remote file systems, removable disks and their partitions, a
// mount over another, escapes, lines that are not mount lines), and this
// system's own table against findmnt's answer (type and mount point) for
// the same paths.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DriveType.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

const char kTable[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 11:0 / /media/cd ro,nosuid shared:5 master:2 - iso9660 /dev/sr0 ro\n"
    "31 22 11:1 / /media/dvd ro - udf /dev/sr1 ro\n"
    "32 22 0:50 / /net/share rw - nfs server:/export rw,vers=3\n"
    "33 22 0:51 / /mnt/nfs4 rw - nfs4 server:/ rw\n"
    "34 22 0:52 / /mnt/win rw - cifs //host/c rw\n"
    "35 22 0:53 / /mnt/smb rw - smb3 //host/d rw\n"
    "36 22 0:54 / /home/u/remote rw,nosuid - fuse.sshfs u@host:/ rw\n"
    "37 22 8:17 / /media/card\\040one rw,nosuid - vfat /dev/sdb1 rw\n"
    "38 22 8:32 / /media/stick rw - vfat /dev/sdc rw\n"
    "39 22 8:2 / /mnt/over rw - ext4 /dev/sda2 rw\n"
    "40 39 0:55 / /mnt/over rw - nfs server:/over rw\n"
    "41 22 0:56 / /tmp rw - tmpfs tmpfs rw\n"
    "not a mount line\n"
    "42 22 x:y / /mnt/bad rw - ext4 /dev/x rw\n"
    "43 22 0:57 / /mnt/nodash rw ext4 /dev/y rw\n"
    "44 22 0:58 / relative rw - ext4 /dev/z rw\n";

class PlatformDriveType : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Ok());
    sys = temp.Path() + "/sys";
    // sda: a fixed disk with a partition; sdb: a removable card reader
    // whose partition is mounted; sdc: a removable disk mounted whole.
    for (const auto& [disk, removable] : {std::pair{"sda", "0\n"}, {"sdb", "1\n"}, {"sdc", "1\n"}}) {
      fs::create_directories(sys + "/devices/pci/block/" + disk);
      std::ofstream(sys + "/devices/pci/block/" + disk + "/removable") << removable;
    }
    fs::create_directories(sys + "/devices/pci/block/sda/sda1");
    fs::create_directories(sys + "/devices/pci/block/sda/sda2");
    fs::create_directories(sys + "/devices/pci/block/sdb/sdb1");
    fs::create_directories(sys + "/dev/block");
    for (const auto& [number, target] : {std::pair{"8:1", "sda/sda1"}, {"8:2", "sda/sda2"}, {"8:17", "sdb/sdb1"},
                                         {"8:32", "sdc"}})
      fs::create_directory_symlink("../../devices/pci/block/" + std::string(target), sys + "/dev/block/" + number);
  }
  qon_test::TempFolder temp;
  std::string sys;
};

TEST_F(PlatformDriveType, TypesOfAMadeUpTable) {
  struct Case {
    const char* path;
    int32_t type;
  };
  for (const Case& c : {Case{"/home/u/a.jpg", plat::kDriveFixed}, Case{"/", plat::kDriveFixed},
                        Case{"/media/cd/DCIM/a.jpg", plat::kDriveCdRom}, Case{"/media/cd", plat::kDriveCdRom},
                        Case{"/media/cdx/a.jpg", plat::kDriveFixed}, Case{"/media/dvd/a.tif", plat::kDriveCdRom},
                        Case{"/net/share/a.jpg", plat::kDriveRemote}, Case{"/mnt/nfs4/a", plat::kDriveRemote},
                        Case{"/mnt/win/a", plat::kDriveRemote}, Case{"/mnt/smb/a", plat::kDriveRemote},
                        Case{"/home/u/remote/x/y.jpg", plat::kDriveRemote}, Case{"/home/u/remotely", plat::kDriveFixed},
                        Case{"/media/card one/a.jpg", plat::kDriveRemovable},
                        Case{"/media/stick/a.jpg", plat::kDriveRemovable},
                        Case{"/mnt/over/a.jpg", plat::kDriveRemote},  // the later mount hides the earlier
                        Case{"/tmp/a", plat::kDriveFixed}, Case{"/mnt/bad/a", plat::kDriveFixed},
                        Case{"relative/a.jpg", plat::kDriveUnknown}, Case{"", plat::kDriveUnknown}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::DriveTypeFromMountInfo(kTable, c.path, sys), c.type);
  }
  const auto entries = plat::ParseMountInfo(kTable);
  ASSERT_EQ(entries.size(), 13u) << "the four lines that are not mount lines are skipped";
  EXPECT_EQ(entries[8].mountPoint, "/media/card one");
  EXPECT_EQ(entries[8].major, 8u);
  EXPECT_EQ(entries[8].minor, 17u);
  EXPECT_EQ(entries[8].source, "/dev/sdb1");
  EXPECT_EQ(entries[1].fsType, "iso9660") << "optional fields before the separator";
  // Without the /sys tree a disk cannot be told removable.
  EXPECT_EQ(plat::DriveTypeFromMountInfo(kTable, "/media/stick/a", temp.Path() + "/none"), plat::kDriveFixed);
  EXPECT_EQ(plat::DriveTypeFromMountInfo("", "/a", sys), plat::kDriveUnknown);
}

// findmnt's file-system type of the mount that holds a path.
// findmnt's column (FSTYPE, TARGET) for the file system of a path.
std::string Findmnt(const char* column, const std::string& path) {
  FILE* p = popen(("findmnt -n -o " + std::string(column) + " --target '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return "";
  char line[256] = {};
  std::string out = fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST_F(PlatformDriveType, ThisSystemsMountsAgreeWithFindmnt) {
  if (Findmnt("FSTYPE", "/").empty()) QON_SKIP_WITHOUT_TOOL("findmnt", "util-linux");
  const std::string table = qon_test::ReadFileText("/proc/self/mountinfo");
  ASSERT_FALSE(table.empty());
  const auto mounts = plat::ParseMountInfo(table);
  for (const std::string& path : {std::string("/"), std::string("/proc/self"), std::string("/dev/shm"),
                                  fs::canonical(temp.Path()).string(), fs::canonical(fs::current_path()).string()}) {
    SCOPED_TRACE(path);
    const plat::MountInfoEntry* m = plat::FindMountOf(mounts, path);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->fsType, Findmnt("FSTYPE", path));
    const int32_t type = plat::GetDriveTypeOfPath(path.c_str());
    EXPECT_EQ(type, plat::ClassifyMount(*m, "/sys"));
    EXPECT_GE(type, plat::kDriveRemovable);
    EXPECT_LE(type, plat::kDriveCdRom);
    EXPECT_EQ(plat::MountPointOfPath(path.c_str()), Findmnt("TARGET", path));
  }
  EXPECT_EQ(plat::MountPointOfPath("relative"), "");
  EXPECT_EQ(plat::MountPointOfPath(nullptr), "");
  EXPECT_EQ(plat::GetDriveTypeOfPath("relative"), plat::kDriveUnknown);
  EXPECT_EQ(plat::GetDriveTypeOfPath(nullptr), plat::kDriveUnknown);
  // A link is judged by the place it leads to.
  const std::string link = temp.File("proc-link");
  fs::create_directory_symlink("/proc", link);
  EXPECT_EQ(plat::GetDriveTypeOfPath(link.c_str()), plat::GetDriveTypeOfPath("/proc"));
}

}  // namespace
