// The data a folder keeps about its frames follows them into another
// folder, read back by independent readers of the files' layouts: group
// members that travel together form a group of the target with the
// representative they had, a lone member arrives without its group, the
// folder's representative stays the target's own; a move takes the
// entries out of the source only once the target has them, and a target
// that cannot take them is named before anything changes.
#include "Brelmonte/BrelmonteFolderData.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "Brelmonte/tests/FolderDataReaders.h"
#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"

namespace {

using folderdata::StoredAngles;
using folderdata::StoredGroups;

class BrelmonteFolderData : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(home.Path().empty());
    from = Source("from");
  }
  // A folder of four files: x and w with an angle; x, y and z one group, y
  // its representative; w the folder's.
  std::string Source(const char* name) {
    std::string f = home.Folder(name);
    f.pop_back();
    for (const char* n : {"x.nef", "y.nef", "z.nef", "w.nef"}) std::ofstream(f + "/" + n) << n;
    EXPECT_EQ(QonNImageMgr::SetRotation((f + "/x.nef").c_str(), 90, nullptr), 1);
    EXPECT_EQ(QonNImageMgr::SetRotation((f + "/w.nef").c_str(), 180, nullptr), 1);
    QonNGroupData g;
    EXPECT_EQ(g.Open(f.c_str(), 0), 0);
    EXPECT_EQ(g.BeginUpdate(), 0);
    EXPECT_EQ(g.CreateGroup({"x.nef", "y.nef", "z.nef"}, -1), 0);
    EXPECT_EQ(g.SetGroupRepresentative("y.nef"), 0);
    EXPECT_EQ(g.SetFolderRepresentative("w.nef"), 0);
    EXPECT_EQ(g.Commit(true), 0);
    g.Close();
    return f;
  }
  // A target folder; with its own representative when asked.
  std::string Target(const char* name, bool representative) {
    std::string to = home.Folder(name);
    to.pop_back();
    if (representative) {
      std::ofstream(to + "/own.nef") << "own";
      QonNGroupData g;
      EXPECT_EQ(g.Open(to.c_str(), 0), 0);
      EXPECT_EQ(g.BeginUpdate(), 0);
      EXPECT_EQ(g.SetFolderRepresentative("own.nef"), 0);
      EXPECT_EQ(g.Commit(true), 0);
      g.Close();
    }
    return to;
  }
  static bool Has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }

  apptest::Scratch home;
  std::string from;
};

TEST_F(BrelmonteFolderData, GroupsFormAgainInTheTargetAndAMoveEmptiesTheSource) {
  // x and y moved into a folder with a representative of its own.
  const std::string to = Target("to", true);
  const BrelmonteFolderDataTrip trip{from, to, {"x.nef", "y.nef"}};
  ASSERT_EQ(CheckFolderDataTarget(trip), "");
  ASSERT_EQ(CarryFolderData(trip, true), "");
  EXPECT_EQ(StoredAngles(to), (std::map<std::string, double>{{"x.nef", 90.0}}));
  EXPECT_EQ(StoredAngles(from), (std::map<std::string, double>{{"w.nef", 180.0}}));
  const std::string there = StoredGroups(to);
  for (const char* line : {"x.nef/GROUP=0", "y.nef/GROUP=0", "y.nef/FLAG=1", "x.nef/FLAG=0",
                           "*group00000/*Representative=y.nef", "*global/*Representative=own.nef"})
    EXPECT_TRUE(Has(there, line)) << line << "\n" << there;
  // Left alone, z's group is dissolved; w keeps its place.
  const std::string left = StoredGroups(from);
  EXPECT_FALSE(Has(left, "x.nef/GROUP=0")) << left;
  EXPECT_TRUE(Has(left, "z.nef/GROUP=-1")) << left;
  EXPECT_TRUE(Has(left, "*global/*Representative=w.nef")) << left;

  // w and z copied into an empty folder: no group, as z's is gone; w the
  // folder's representative there too. The source keeps both.
  const std::string other = Target("other", false);
  ASSERT_EQ(CarryFolderData({from, other, {"w.nef", "z.nef"}}, false), "");
  EXPECT_EQ(StoredAngles(other), (std::map<std::string, double>{{"w.nef", 180.0}}));
  const std::string copied = StoredGroups(other);
  EXPECT_TRUE(Has(copied, "w.nef/FLAG=4")) << copied;
  EXPECT_TRUE(Has(copied, "*global/*Representative=w.nef")) << copied;
  EXPECT_EQ(StoredGroups(from), left);
  EXPECT_EQ(StoredAngles(from), (std::map<std::string, double>{{"w.nef", 180.0}}));
}

TEST_F(BrelmonteFolderData, ATargetThatCannotTakeTheDataIsNamedAndTheSourceKeepsIt) {
  const std::string info = Target("info", false), group = Target("group", false);
  std::filesystem::create_directory(info + "/$ImgInfo.qaf");
  std::ofstream(group + "/$qonfldr.fld") << "not a folder";
  const std::string groupsBefore = StoredGroups(from);
  // What can be written goes, what cannot stays in the source: x's angle
  // with the broken image information, the group with the broken group
  // data.
  struct Case {
    std::string to, says;
    std::map<std::string, double> angles, left;
    bool groupsLeft;
  };
  for (const Case& c : {Case{info, "画像情報ファイルに書き込めません: " + info + "/$ImgInfo.qaf",
                             {{"walk failed", 0}}, {{"w.nef", 180.0}, {"x.nef", 90.0}}, false},
                        Case{group, "グループ情報に書き込めません: " + group + "/$qonfldr.fld",
                             {{"x.nef", 90.0}}, {{"w.nef", 180.0}}, true}}) {
    SCOPED_TRACE(c.to);
    const std::string source = Source(c.groupsLeft ? "source2" : "source1");
    const BrelmonteFolderDataTrip trip{source, c.to, {"x.nef", "y.nef"}};
    EXPECT_EQ(CheckFolderDataTarget(trip), c.says);
    // Carried all the same (the files went first), the move says why.
    EXPECT_EQ(CarryFolderData(trip, true), c.says);
    EXPECT_EQ(StoredAngles(c.to), c.angles);
    EXPECT_EQ(StoredAngles(source), c.left);
    EXPECT_EQ(StoredGroups(source) == groupsBefore, c.groupsLeft) << StoredGroups(source);
  }
}

}  // namespace
