// The browser's copy, move and link of files: the merging copy at every
// depth, a cancel inside a nested merging copy, copies onto their own
// folder, numbered shortcuts, companions as spelt on disc, the group data of
// the folder files leave, and the sweep that fails every write, rename and
// unlink of a move and of a merging copy in turn and finds no file lost,
// none partial and the group data naming what exists (sha256sum and the
// python3 group-file checker stand outside).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browser/QonNGroupData.h"
#include "browser/QonNImageMgr.h"
#include "browser/tests/SideFileTestTools.h"
#include "platform/tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using qon_test::ReadFileText;
using qon_test::TempFolder;
using qon_test::WriteBytes;
using Mgr = ::QonNImageMgr;

// Every file below the folder (relative path, links as "->target"), the
// side folder left out.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    // rfind from position 0 matches only at the start of the relative path, so it is the root's
    // own side folder that is skipped; one deeper down, such as sub/$qonfldr.fld, would still be
    // listed.
    if (rel.rfind("$qonfldr.fld", 0) == 0) continue;
    // Links must be tested first: is_regular_file follows a link, so a link to a file would
    // otherwise be recorded by the content it leads to.
    if (it->is_symlink()) out[rel] = "->" + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file()) out[rel] = ReadFileText(it->path().string());
  }
  return out;
}

// sha256sum's digest of each file of the tree.
std::map<std::string, std::string> Digests(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& [rel, _] : Tree(root)) {
    std::string text;
    // A file whose digest command fails gets no entry, and the callers then treat it as absent.
    // The quotes keep the shell from reading spaces and dollar signs in the path.
    if (qon_test::RunCommand("sha256sum '" + root + "/" + rel + "'", &text) != 0) continue;
    out[rel] = text.substr(0, 64);
  }
  return out;
}

void SetTime(const std::string& path, int64_t seconds) { qon_test::SetModifiedSeconds(path, seconds); }

std::vector<std::string> GroupNames(const std::string& folder) {
  QonNGroupData g;
  std::vector<std::string> names;
  if (g.Open(folder.c_str(), 0) == 0) g.ListFileEntries(&names);
  g.Close();
  std::sort(names.begin(), names.end());
  return names;
}

void PutInGroup(const std::string& folder, const std::vector<std::string>& names) {
  QonNGroupData g;
  ASSERT_EQ(g.Open(folder.c_str(), 0), 0);
  ASSERT_EQ(g.BeginUpdate(), 0);
  ASSERT_EQ(g.CreateGroup(names, -1), 0);
  ASSERT_EQ(g.Commit(true), 0);
  g.Close();
}

bool GroupFileSound(const std::string& folder) {
  const std::string file = folder + "/$qonfldr.fld/$qongrp.dat";
  if (access(file.c_str(), F_OK) != 0) return true;
  std::string out;
  const std::string cmd = qon_test::Python() + " '" + qon_test::TestSourceFolder() + "/check_group_file.py' '" + file + "'";
  return qon_test::RunCommand(cmd, &out) == 0;
}

class QonNImageMgrFileOperation : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root_.Ok());
    // The hooks belong to the class rather than to an object, so one left behind by a test would
    // act in the next. They are cleared before each test and again after it, also when an
    // assertion ended the test early.
    Mgr::SetStepHook(nullptr);
    Mgr::SetCancelHook(nullptr);
  }
  void TearDown() override {
    Mgr::SetStepHook(nullptr);
    Mgr::SetCancelHook(nullptr);
  }
  std::string Dir(const char* name) {
    const std::string p = root_.Path() + "/" + name;
    fs::create_directories(p);
    return p;
  }
  // Makes missing parent folders, then sets the time last, because writing the bytes would set it
  // to now. The merging copy decides by these times.
  void Put(const std::string& path, const std::string& bytes, int64_t time) {
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, bytes);
    SetTime(path, time);
  }

  TempFolder root_;
};

// The k-th step fails; count says how many were asked.
int g_failAt = 0;
int g_steps = 0;
// True lets a step go on. With g_failAt at 3 the calls give true, true, false and then true again,
// so exactly one step fails and the steps that undo or clean up afterwards are carried out. With 0
// nothing fails, because the count is raised before it is compared.
bool FailKth(Mgr::Step, const char*) { return ++g_steps != g_failAt; }

const char* g_cancelName = nullptr;
// False asks for the cancel. The comparison is by path value, not by pointer, and g_cancelName
// must be set before the hook is installed, since a path cannot be built from null.
bool CancelAt(const char* path) { return fs::path(path).filename() != g_cancelName; }

TEST_F(QonNImageMgrFileOperation, AMergingCopyTakesOnlyMissingOrNewerFilesAtEveryDepth) {
  const std::string src = Dir("src/album"), dst = Dir("dst");
  // Each pair tries one rule by its times: 2000 against 1000 is taken, 1000 against 1500 is not,
  // 1500 against 1500 is not either, and a file without a counterpart is taken whatever its age.
  // The texts differ, so the content tells which side won.
  Put(src + "/new.jpg", "new", 2000);
  Put(src + "/old.jpg", "stale?", 1000);
  Put(src + "/missing.jpg", "m", 1000);
  Put(src + "/sub/new.jpg", "deep new", 2000);
  Put(src + "/sub/same.jpg", "same source", 1500);
  Put(src + "/sub/deeper/missing.jpg", "deepest", 1000);
  Put(dst + "/album/new.jpg", "older copy", 1000);
  Put(dst + "/album/old.jpg", "kept", 1500);
  Put(dst + "/album/sub/new.jpg", "older deep", 1000);
  Put(dst + "/album/sub/same.jpg", "same target", 1500);
  Put(dst + "/album/sub/only.jpg", "only there", 1000);
  int32_t aborted = -1;
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {src}, dst.c_str(), Mgr::kMergeCopy, nullptr, &aborted), 0);
  const std::map<std::string, std::string> want{{"new.jpg", "new"},
                                                {"old.jpg", "kept"},
                                                {"missing.jpg", "m"},
                                                {"sub/new.jpg", "deep new"},
                                                {"sub/same.jpg", "same target"},
                                                {"sub/only.jpg", "only there"},
                                                {"sub/deeper/missing.jpg", "deepest"}};
  EXPECT_EQ(Tree(dst + "/album"), want);
  // The copy carries the source's time, so that it counts as equally old in the next merge, and
  // equal times take nothing.
  EXPECT_EQ(qon_test::ModifiedSeconds(dst + "/album/sub/new.jpg"), 2000);
  // Once merged, a second merge finds nothing to take.
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {src + "/new.jpg", src + "/missing.jpg"},
                               (dst + "/album").c_str(), Mgr::kMergeCopy, nullptr, &aborted),
            0);
}

TEST_F(QonNImageMgrFileOperation, ACancelInsideANestedMergeAbortsTheOutermostCall) {
  const std::string src = Dir("src"), dst = Dir("dst");
  Put(src + "/x/p.jpg", "p", 1000);
  Put(src + "/x/q.jpg", "q", 1000);
  Put(src + "/z.jpg", "z", 1000);
  // The target folder x exists beforehand, so x is merged file by file, and the cancel comes one
  // level below the outer call.
  Dir("dst/x");
  g_cancelName = "q.jpg";
  Mgr::SetCancelHook(CancelAt);
  int32_t aborted = 0;
  // z.jpg stands after x in the list, so it would be copied if the nested cancel only ended the
  // work on x.
  Mgr::FileOperation(plat::WindowHandle{}, {src + "/x", src + "/z.jpg"}, dst.c_str(), Mgr::kMergeCopy, nullptr,
                     &aborted);
  EXPECT_EQ(aborted, 1);
  EXPECT_EQ(Tree(dst), (std::map<std::string, std::string>{{"x/p.jpg", "p"}}));
}

TEST_F(QonNImageMgrFileOperation, ACopyOntoItsOwnFolderNamesTheCopiesFromTwo) {
  const std::string d = Dir("d");
  Put(d + "/a.jpg", "A", 1000);
  Put(d + "/b", "B", 1000);
  // The first round makes the (2) copies; the second finds them taken and goes on to (3). The
  // number stands before the extension, or at the end of a name without one.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {d + "/a.jpg", d + "/b"}, d.c_str(), Mgr::kCopy, nullptr,
                                 nullptr),
              1);
  EXPECT_EQ(Tree(d), (std::map<std::string, std::string>{
                         {"a.jpg", "A"}, {"a (2).jpg", "A"}, {"a (3).jpg", "A"}, {"b", "B"}, {"b (2)", "B"}, {"b (3)", "B"}}));
  // Into another folder a clash is never replaced.
  const std::string e = Dir("e");
  Put(e + "/a.jpg", "mine", 1000);
  Mgr::FileOperation(plat::WindowHandle{}, {d + "/a.jpg"}, e.c_str(), Mgr::kCopy, nullptr, nullptr);
  EXPECT_EQ(ReadFileText(e + "/a.jpg"), "mine");
}

TEST_F(QonNImageMgrFileOperation, ShortcutsToEqualNamesAreNumberedAndLeadToTheirItems) {
  const std::string d = Dir("d");
  std::vector<std::string> items;
  for (const char* f : {"x", "y", "z"}) {
    items.push_back(Dir(f) + "/a.jpg");
    Put(items.back(), f, 1000);
  }
  ASSERT_EQ(::symlink(items[0].c_str(), (root_.Path() + "/x/s.lnk").c_str()), 0);
  // The fourth item is itself a link to x/a.jpg. Its shortcut is named after a.jpg, hence (4), yet
  // it points to s.lnk and not past it.
  items.push_back(root_.Path() + "/x/s.lnk");
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, items, d.c_str(), Mgr::kLink, nullptr, nullptr), 1);
  const std::string base = d + "/a.jpgへのｼｮｰﾄｶｯﾄ";
  const std::vector<std::string> names{base + ".lnk", base + " (2).lnk", base + " (3).lnk", base + " (4).lnk"};
  for (size_t i = 0; i < names.size(); ++i) {
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(names[i], ec).string(), items[i]) << names[i];
  }
  EXPECT_EQ(ReadFileText(names[2]), "z");  // it resolves to the item
}

TEST_F(QonNImageMgrFileOperation, AMovedFileLeavesItsGroupDataACopiedOneKeepsIt) {
  const std::string from = Dir("from"), to = Dir("to"), copies = Dir("copies");
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) Put(from + "/" + n, n, 1000);
  Put(to + "/c.jpg", "already there", 1000);
  PutInGroup(from, {"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_EQ(GroupNames(from), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {from + "/b.jpg"}, copies.c_str(), Mgr::kCopy, nullptr,
                               nullptr),
            1);
  EXPECT_EQ(GroupNames(from), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  // c.jpg is declined (its target existed before): it stays and keeps its entry.
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {from + "/a.jpg", from + "/c.jpg"}, to.c_str(), Mgr::kMove,
                               nullptr, nullptr),
            1);
  EXPECT_EQ(GroupNames(from), (std::vector<std::string>{"b.jpg", "c.jpg"}));
  EXPECT_EQ(ReadFileText(to + "/c.jpg"), "already there");
  EXPECT_EQ(ReadFileText(from + "/c.jpg"), "c.jpg");
  EXPECT_EQ(ReadFileText(to + "/a.jpg"), "a.jpg");
  EXPECT_TRUE(GroupFileSound(from));
}

TEST_F(QonNImageMgrFileOperation, ImageInformationGoesWithMovedAndCopiedFiles) {
  const std::string from = Dir("from"), to = Dir("to"), copies = Dir("copies");
  for (const char* n : {"a.qlf", "b.qlf", "c.qlf"}) Put(from + "/" + n, n, 1000);
  QonNAlbumCorrection s;
  for (const char* n : {"a.qlf", "b.qlf", "c.qlf"}) {
    // Each file gets its own first letter as its value ('a' is 97), so settings that reached the
    // wrong file would show.
    s.cyan = n[0];
    ASSERT_EQ(Mgr::StoreCorrection((from + "/" + n).c_str(), &s, nullptr, nullptr), 1);
  }
  Mgr::FileOperation(plat::WindowHandle{}, {from + "/a.qlf"}, to.c_str(), Mgr::kMove, nullptr, nullptr);
  Mgr::FileOperation(plat::WindowHandle{}, {from + "/b.qlf"}, copies.c_str(), Mgr::kCopy, nullptr, nullptr);
  Mgr::FileOperation(plat::WindowHandle{}, {from + "/c.qlf"}, from.c_str(), Mgr::kCopy, nullptr, nullptr);
  struct Case {
    std::string path;
    int32_t had, cyan;
  };
  // A moved file keeps no entry at the source, a copied one has it in both places, and a copy into
  // its own folder passes it on to the numbered name. The first case expects cyan 0, the value an
  // unsuccessful load leaves in a fresh object.
  for (const Case& c : {Case{from + "/a.qlf", 0, 0}, Case{to + "/a.qlf", 1, 'a'}, Case{from + "/b.qlf", 1, 'b'},
                        Case{copies + "/b.qlf", 1, 'b'}, Case{from + "/c (2).qlf", 1, 'c'}}) {
    QonNAlbumCorrection got;
    EXPECT_EQ(Mgr::LoadCorrection(c.path.c_str(), &got, nullptr, nullptr, nullptr, false, false, false), c.had)
        << c.path;
    EXPECT_EQ(got.cyan, c.cyan) << c.path;
  }
}

TEST_F(QonNImageMgrFileOperation, CompanionsComeAsSpeltOnDiscAndNeverTwice) {
  const std::string d = Dir("d"), u = Dir("u");
  // Of these a.thm and a.x.y belong to a.crw: their names go on with a dot after the a. The plain
  // a and ab.thm are there to be passed over.
  for (const char* n : {"a.crw", "a.thm", "ab.thm", "a", "a.x.y"}) Put(d + "/" + n, n, 1000);
  for (const char* n : {"A.CRW", "A.THM"}) Put(u + "/" + n, n, 1000);
  struct Case {
    std::vector<std::string> items, added;
  };
  // The first case already lists a.thm, so only a.x.y may be added; the last names a file that is
  // not on disc and gets nothing.
  const Case cases[] = {
      {{d + "/a.crw", d + "/a.thm"}, {d + "/a.x.y"}},
      {{d + "/a.crw"}, {d + "/a.thm", d + "/a.x.y"}},
      {{u + "/A.CRW"}, {u + "/A.THM"}},
      // Names match without regard to case; what is added is spelt as on disc.
      {{u + "/a.crw"}, {u + "/A.THM"}},
      {{d + "/gone.crw"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> items = c.items;
    EXPECT_EQ(Mgr::AddCompanionFiles(&items), int32_t(c.added.size())) << c.items[0];
    EXPECT_EQ(std::vector<std::string>(items.begin() + long(c.items.size()), items.end()), c.added) << c.items[0];
  }
  const std::string e = Dir("e");
  EXPECT_EQ(Mgr::FileOperation(plat::WindowHandle{}, {u + "/A.CRW"}, e.c_str(), Mgr::kCopy | Mgr::kWithCompanions,
                               nullptr, nullptr),
            1);
  EXPECT_EQ(Tree(e), (std::map<std::string, std::string>{{"A.CRW", "A.CRW"}, {"A.THM", "A.THM"}}));
  std::vector<std::string> listed;
  EXPECT_TRUE(Mgr::ListFolderItems(&listed, e.c_str()));
  EXPECT_EQ(listed, (std::vector<std::string>{e + "/A.CRW", e + "/A.THM"}));
  EXPECT_FALSE(Mgr::ListFolderItems(&listed, Dir("empty").c_str()));
}
// The k-th write, rename or unlink fails, for every k the operation reaches.
TEST_F(QonNImageMgrFileOperation, NoFileIsLostWhicheverStepFails) {
  const std::string big(300000, 'b');
  for (int32_t code : {Mgr::kMove, Mgr::kMergeCopy}) {
    bool reachedEnd = false;
    // One run for each k. When an operation asks for fewer than k steps, nothing failed in it, and
    // the sweep ends with that complete run; the bound of 400 only stops an endless loop.
    for (g_failAt = 1; g_failAt < 400 && !reachedEnd; ++g_failAt) {
      TempFolder run(root_.Path());
      const std::string src = run.Path() + "/src", dst = run.Path() + "/dst";
      fs::create_directories(dst);
      Put(src + "/a.jpg", "new a", 2000);
      Put(src + "/big.jpg", big, 2000);
      Put(src + "/sub/c.jpg", "new c", 2000);
      Put(src + "/sub/d.jpg", "new d", 2000);
      Put(dst + "/a.jpg", "old a", 1000);
      // For the merge the target has an older sub/c.jpg, so sub is merged file by file; for the
      // move the target has no sub at all.
      if (code == Mgr::kMergeCopy) Put(dst + "/sub/c.jpg", "old c", 1000);
      PutInGroup(src, {"a.jpg", "big.jpg"});
      // Taken before the hook is set and again after it is removed, so that nothing the test does
      // itself is counted or made to fail.
      const auto srcBefore = Digests(src), dstBefore = Digests(dst);
      g_steps = 0;
      Mgr::SetStepHook(FailKth);
      Mgr::FileOperation(plat::WindowHandle{}, {src + "/a.jpg", src + "/big.jpg", src + "/sub"}, dst.c_str(), code,
                         nullptr, nullptr);
      Mgr::SetStepHook(nullptr);
      // Say the operation asks for 12 steps: with g_failAt at 12 the last one fails, and at 13 the
      // count stays at 12, below 13, which marks the run without a failure.
      reachedEnd = g_steps < g_failAt;
      const auto srcAfter = Digests(src), dstAfter = Digests(dst);
      SCOPED_TRACE("code " + std::to_string(code) + " failing step " + std::to_string(g_failAt));
      for (const auto& [rel, digest] : srcBefore) {
        const bool atSource = srcAfter.count(rel) && srcAfter.at(rel) == digest;
        const bool atTarget = dstAfter.count(rel) && dstAfter.at(rel) == digest;
        if (code == Mgr::kMergeCopy) {
          EXPECT_TRUE(atSource) << rel;
        } else if (rel == "a.jpg") {
          // The old target is never replaced by a move.
          EXPECT_TRUE(atSource) << rel;
        } else {
          EXPECT_NE(atSource, atTarget) << rel;  // exactly once
        }
      }
      // Nothing else appears, and no target is partial.
      for (const auto& [rel, digest] : dstAfter) {
        // A target must be either the old file or a whole source file of the same relative path. A
        // half-written big.jpg matches neither, and a temporary name is in neither map.
        const bool old = dstBefore.count(rel) && dstBefore.at(rel) == digest;
        const bool fresh = srcBefore.count(rel) && srcBefore.at(rel) == digest;
        EXPECT_TRUE(old || fresh) << rel;
      }
      for (const auto& [rel, digest] : srcAfter) EXPECT_TRUE(srcBefore.count(rel)) << rel;
      // The group may have lost names, but it may not hold one whose file has left the folder.
      for (const std::string& name : GroupNames(src)) EXPECT_TRUE(fs::exists(src + "/" + name)) << name;
      EXPECT_TRUE(GroupFileSound(src));
      if (reachedEnd) {
        // Without a failure everything arrived.
        EXPECT_EQ(dstAfter.at("big.jpg"), srcBefore.at("big.jpg"));
        EXPECT_EQ(dstAfter.at("sub/d.jpg"), srcBefore.at("sub/d.jpg"));
      }
    }
    EXPECT_TRUE(reachedEnd) << code;
  }
}

TEST_F(QonNImageMgrFileOperation, AFullDiscLeavesTheOldTargetWholeAndNoTemporaryFile) {
  const std::string src = Dir("src"), dst = Dir("dst");
  // The source is newer and twice the size limit set below, so the copy is wanted but cannot be
  // written to its end.
  Put(src + "/a.jpg", std::string(200000, 'n'), 2000);
  Put(dst + "/a.jpg", "old", 1000);
  const auto fresh = Digests(src), old = Digests(dst);
  {
    // The limit holds for this block only; the second copy needs it lifted.
    qon_test::FileSizeLimit limit(100000);
    Mgr::FileOperation(plat::WindowHandle{}, {src + "/a.jpg"}, dst.c_str(), Mgr::kMergeCopy, nullptr, nullptr);
  }
  EXPECT_EQ(Digests(dst), old);  // nothing else beside it either
  EXPECT_EQ(Digests(src), fresh);
  Mgr::FileOperation(plat::WindowHandle{}, {src + "/a.jpg"}, dst.c_str(), Mgr::kMergeCopy, nullptr, nullptr);
  EXPECT_EQ(Digests(dst), fresh);
}

}  // namespace
