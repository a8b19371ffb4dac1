// Upkeep of a folder's groups: entries of files that are gone, the folder's
// representative, removal by paths over two folders, and grouping by the
// shooting times that exiftool wrote into JPEGs made by cjpeg. Every group
// file written is checked by the independent python3 reader.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZTime.h"
#include "browser/QonNGroupData.h"
#include "browser/tests/SideFileTestTools.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;

class QonNGroupDataMaintenance : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ok());
    QonNGroupData::SetNoCreate(false);
  }
  // Every group file a test left, in any folder below its own, passes the
  // independent python3 reader.
  void TearDown() override {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_.Path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename() != "$qongrp.dat") continue;
      EXPECT_EQ(qon_test::GroupFileCheck(it->path().string()), "") << it->path();
    }
  }
  std::string GroupFile(const std::string& folder) const { return folder + "/$qonfldr.fld/$qongrp.dat"; }

  TempFolder dir_;
};

TEST_F(QonNGroupDataMaintenance, CleanUpDropsGoneFilesAndRepairsTheRepresentative) {
  const std::string f = dir_.Path();
  for (const char* n : {"A.JPG", "B.JPG", "C.JPG.$qons1", "D.JPG.BAK", "E.JPG", "F.JPG"}) WriteBytes(f + "/" + n, "x");
  {
    QonNGroupData data;
    ASSERT_EQ(data.Open(f.c_str(), 0), 0);
    ASSERT_EQ(data.CreateGroup({"A.JPG", "B.JPG", "D.JPG"}, -1), 0);
    ASSERT_EQ(data.CreateGroup({"C.JPG", "E.JPG", "F.JPG"}, -1), 0);
    ASSERT_EQ(data.SetFolderRepresentative("A.JPG"), 0);
    ASSERT_EQ(data.Close(), 0);
  }
  std::filesystem::remove(f + "/A.JPG");
  EXPECT_EQ(QonNGroupData::CleanUpFolder(f.c_str()), 1);

  QonNGroupData data;
  ASSERT_EQ(data.Open(f.c_str(), 0), 0);
  std::vector<std::string> names;
  data.ListFileEntries(&names);
  // Section names are stored lower-cased; listing runs last section first.
  EXPECT_EQ(names, (std::vector<std::string>{"f.jpg", "e.jpg", "c.jpg", "b.jpg"}));
  // The first listed entry is the representative, named as on disk.
  std::string rep;
  data.GetFolderRepresentative(&rep);
  EXPECT_EQ(rep, "F.JPG");
  EXPECT_EQ(data.GetFlag("F.JPG") & 4u, 4u);
  // A and D are gone, so the first group fell below two members.
  EXPECT_EQ(data.GetEntry("B.JPG", false)->group, -1);
  std::vector<std::string> members;
  data.GetGroupMembers(1, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"C.JPG", "E.JPG", "F.JPG"}));
  EXPECT_EQ(data.FindUsedGroup(0), 1);
}

TEST_F(QonNGroupDataMaintenance, EntriesAreFoundOnlyAsTheirFileOrItsScrambledForm) {
  const std::string f = dir_.Path();
  for (const char* n : {"A.JPG.BAK", "b.jpg.$QONS1", "C.jpg", "sub", "d.jpg.$qon"}) WriteBytes(f + "/" + n, "x");
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"A.JPG", false}, {"B.JPG", true},      {"c.JPG", true},  {"d.jpg", false}, {"../" "C.jpg", false},
               {"..", false},    {"C.jpg/", false},    {"", false},      {"C.j", false},   {"A.JPG.BAK", true}};
  for (const Case& c : cases) EXPECT_EQ(QonNGroupData::EntryFileExists(f.c_str(), c.name), c.found) << c.name;
}

TEST_F(QonNGroupDataMaintenance, PathsOfTwoFoldersAreRemovedFolderByFolder) {
  const std::string one = dir_.File("one"), two = dir_.File("two");
  for (const std::string& folder : {one, two}) {
    std::filesystem::create_directory(folder);
    QonNGroupData data;
    ASSERT_EQ(data.Open(folder.c_str(), 0), 0);
    ASSERT_EQ(data.CreateGroup({"a.jpg", "b.jpg", "c.jpg"}, -1), 0);
    ASSERT_EQ(data.Close(), 0);
  }
  const std::string oneBefore = ReadFileText(GroupFile(one));
  EXPECT_EQ(QonNGroupData::RemoveFilesOfPaths({}), 0);
  EXPECT_EQ(ReadFileText(GroupFile(one)), oneBefore);
  EXPECT_EQ(QonNGroupData::RemoveFilesOfPaths({one + "/a.jpg", two + "/b.jpg.$qons1", two + "/c.jpg", one + "/x.jpg"}),
            0);
  QonNGroupData data;
  std::vector<std::string> members;
  ASSERT_EQ(data.Open(one.c_str(), 0), 0);
  data.GetGroupMembers(0, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"b.jpg", "c.jpg"}));
  ASSERT_EQ(data.Open(two.c_str(), 0), 0);
  EXPECT_EQ(data.GetEntry("a.jpg", false)->group, -1);
  EXPECT_EQ(data.FindUsedGroup(0), -1);

  // Files in a folder without group data leave it without group data.
  const std::string three = dir_.File("three");
  std::filesystem::create_directory(three);
  EXPECT_EQ(QonNGroupData::RemoveFilesOfPaths({three + "/a.jpg"}), 0);
  EXPECT_FALSE(std::filesystem::exists(three + "/$qonfldr.fld"));
}

TEST_F(QonNGroupDataMaintenance, AnEmptyOrMissingFolderIsLeftAlone) {
  EXPECT_EQ(QonNGroupData::CleanUpFolder(""), -1);
  EXPECT_EQ(QonNGroupData::CleanUpFolder(dir_.File("missing").c_str()), -1);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("missing")));
  // A folder without side folder gets none.
  EXPECT_EQ(QonNGroupData::CleanUpFolder(dir_.Path().c_str()), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("$qonfldr.fld")));
}

TEST_F(QonNGroupDataMaintenance, EntriesNotInTheListAreRemovedAndReported) {
  const std::string f = dir_.Path();
  QonNGroupData data;
  ASSERT_EQ(data.Open(f.c_str(), 0), 0);
  ASSERT_EQ(data.CreateGroup({"a.jpg", "b.jpg", "c.jpg"}, -1), 0);
  ASSERT_EQ(data.Commit(true), 0);
  bool changed = true;
  EXPECT_EQ(data.RemoveEntriesNotIn({"C.JPG", "b.jpg", "a.jpg", "b.jpg"}, &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(data.RemoveEntriesNotIn({"B.JPG", "a.jpg"}, &changed), 0);
  EXPECT_TRUE(changed);
  std::vector<std::string> names;
  data.ListFileEntries(&names);
  EXPECT_EQ(names, (std::vector<std::string>{"b.jpg", "a.jpg"}));
}

// The browser's file probe, read from what exiftool wrote: the first
// "YYYY:MM:DD HH:MM:SS" text of a JPEG; false for a file that is not one.
class ExifTextProbe : public QonNFileTimeProbe {
public:
  bool Probe(const char* path, int64_t* fileTime, std::string* recordedTime) override {
    std::string bytes = ReadFileText(path);
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
      return false;
    *fileTime = qon_test::ModifiedSeconds(path);
    recordedTime->clear();
    for (size_t i = 0; i + 19 <= bytes.size(); ++i) {
      bool ok = true;
      for (size_t k = 0; k < 19 && ok; ++k) {
        char c = bytes[i + k];
        ok = (k == 4 || k == 7) ? c == ':' : k == 10 ? c == ' ' : (k == 13 || k == 16) ? c == ':' : c >= '0' && c <= '9';
      }
      if (ok) {
        *recordedTime = bytes.substr(i, 19);
        break;
      }
    }
    return true;
  }
};

TEST_F(QonNGroupDataMaintenance, ShotsCloseInTimeBecomeGroupsAndAGapSplitsThem) {
  if (!qon_test::HaveProgram("exiftool") || !qon_test::HaveProgram("cjpeg"))
    QON_SKIP_WITHOUT_TOOL("exiftool or cjpeg", "libimage-exiftool-perl libjpeg-turbo-progs");
  const std::string f = dir_.Path();
  WriteBytes(f + "/p.ppm", std::string("P6\n2 2\n255\n") + std::string(12, '\x80'));
  struct Shot {
    const char* name;
    const char* date;  // null: no recorded date
  } shots[] = {{"P1.jpg", "2024:05:01 10:00:00"}, {"p2.jpg", "2024:05:01 10:00:10"},
               {"p3.jpg", "2024:05:01 10:00:20"}, {"p4.jpg", "2024:05:01 10:05:20"},
               {"p5.JPG", "2024:05:01 10:05:30"}, {"p3old.jpg", nullptr}, {"p1x.jpg", "1970:01:01 00:00:05"}};
  std::string out;
  ASSERT_EQ(qon_test::RunCommand("cjpeg -outfile '" + f + "/p.jpg' '" + f + "/p.ppm'", &out), 0) << out;
  // One exiftool run tags every file (its start is the slow part).
  std::string tag = "exiftool -q -overwrite_original";
  bool first = true;
  for (const Shot& s : shots) {
    const std::string path = f + "/" + s.name;
    std::filesystem::copy_file(f + "/p.jpg", path);
    if (!s.date) continue;
    tag += std::string(first ? "" : " -execute -q -overwrite_original") + " '-DateTimeOriginal=" + s.date + "' '" +
           path + "'";
    first = false;
  }
  ASSERT_EQ(qon_test::RunCommand(tag, &out), 0) << out;
  // Without a recorded date the file's own time counts: 1970 takes no part.
  qon_test::SetModifiedSeconds(f + "/p3old.jpg", 30);
  // A 1970 recorded date is not used; the file's time (near p1) is.
  int64_t p1;
  ASSERT_EQ(QonZTime::FromLocal(2024, 5, 1, 10, 0, 5, -1, &p1), 0);
  qon_test::SetModifiedSeconds(f + "/p1x.jpg", p1);
  WriteBytes(f + "/p2b.jpg", "not a jpeg");

  std::vector<std::string> files = {"p5.JPG", "p2b.jpg", "p4.jpg", "p3.jpg", "p3old.jpg", "p2.jpg", "p1x.jpg", "P1.jpg"};
  ExifTextProbe probe;
  EXPECT_EQ(QonNGroupData::AutoGroupByTime(files, f.c_str(), 30, &probe), 0);

  QonNGroupData data;
  ASSERT_EQ(data.Open(f.c_str(), 0), 0);
  std::vector<std::string> members;
  data.GetGroupMembers(0, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"P1.jpg", "p1x.jpg", "p2.jpg", "p3.jpg"}));
  data.GetGroupMembers(1, &members);
  EXPECT_EQ(members, (std::vector<std::string>{"p4.jpg", "p5.JPG"}));
  EXPECT_EQ(data.GetEntry("p2b.jpg", false)->group, -1);
  EXPECT_EQ(data.GetEntry("p3old.jpg", false)->group, -1);
  EXPECT_EQ(data.FindUsedGroup(2), -1);
  // Representatives: the first of each run in name order.
  EXPECT_EQ(data.GetFlag("P1.jpg") & 1u, 1u);
  EXPECT_EQ(data.GetFlag("p4.jpg") & 1u, 1u);
}

TEST_F(QonNGroupDataMaintenance, TheFolderRepresentativeIsReadWithoutKeepingTheDataOpen) {
  const std::string f = dir_.Path();
  {
    QonNGroupData data;
    ASSERT_EQ(data.Open(f.c_str(), 0), 0);
    ASSERT_EQ(data.SetFolderRepresentative("Cover.JPG"), 0);
    ASSERT_EQ(data.SetFolderRepresentative("Other.JPG"), 0);
    ASSERT_EQ(data.Close(), 0);
  }
  std::string rep;
  EXPECT_EQ(QonNGroupData::GetFolderRepresentativeOf(f.c_str(), &rep), 0);
  EXPECT_EQ(rep, "Other.JPG");
  QonNGroupData data;
  ASSERT_EQ(data.Open(f.c_str(), 0), 0);
  EXPECT_EQ(data.GetFlag("Cover.JPG") & 4u, 0u);
  EXPECT_EQ(data.GetFlag("Other.JPG") & 4u, 4u);
}

}  // namespace
