// No photo is ever lost: batch rename, copy, move, trash and delete for good
// over folders of frames with companions and parameter files, with the k-th
// rename, link, unlink or write failing, for every k a run reaches. After
// every run each file that existed exists once with its sha256 (python3),
// at its old or new name (or in the trash), nothing else appears but
// parameter and trash entries, no temporary name is left but those of items
// reported at one, and every record names existing files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteRename.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/BrelmonteMainMarkFilesDouble.h"
#include "platform/FaultSeam.h"

namespace {

namespace fs = std::filesystem;
using plat::FaultOp;

const FaultOp kOps[] = {FaultOp::Rename, FaultOp::Link, FaultOp::Unlink, FaultOp::Write};
const int kErrors[] = {EIO, ENOSPC, EXDEV, EIO};

struct Scene {
  Scene() {
    src = t.File("src");
    dst = t.File("dst");
    data = t.File("data");
  }
  void Make() {
    for (const std::string& d : {src, dst, data}) {
      fs::remove_all(d);
      fs::create_directory(d);
    }
    brelfiles::MakeJpeg(src + "/a.jpg", 1);
    brelfiles::MakeJpeg(src + "/b.jpg", 2);
    brelfiles::WriteText(src + "/a.txt", "note a");
    brelfiles::WriteText(src + "/b.mvj", "params b");
    brelfiles::WriteText(src + "/B.thm", "thumb b");
    brelfiles::WriteText(src + "/$QONtmp00000.jpg", "the user's own");
  }
  // hash -> places across the folders (the trash's files included).
  std::multimap<std::string, std::string> All() {
    std::multimap<std::string, std::string> m;
    const std::string all = brelfiles::Quote(src) + " " + brelfiles::Quote(dst) + " " + brelfiles::Quote(data);
    for (const auto& [name, hash] : brelfiles::Snapshot(all, true)) m.emplace(hash, name);
    return m;
  }
  // Every file of before once, and nothing new but parameter and trash
  // entries; temporary names only those allowed.
  // A copy (copied set) keeps every file at its place and adds whole copies.
  void Check(const std::multimap<std::string, std::string>& before, const std::set<std::string>& temporary,
             const std::string& what, bool copied = false, bool deleted = false) {
    const auto after = All();
    for (auto it = before.begin(); it != before.end(); it = before.upper_bound(it->first)) {
      size_t n = after.count(it->first);
      if (copied)
        for (auto [a, b] = after.equal_range(it->first); a != b; ++a) n -= a->second.rfind("dst/", 0) == 0;
      // Deleted for good: a frame's files may be gone, never doubled.
      const bool frameFile = it->second != "src/$QONtmp00000.jpg";
      if (deleted && frameFile)
        EXPECT_LE(n, before.count(it->first)) << what << " doubled " << it->second;
      else
        EXPECT_EQ(n, before.count(it->first)) << what << " lost or doubled " << it->second;
    }
    for (const auto& [hash, place] : after) {
      if (before.count(hash)) continue;
      const bool allowed = place.find(".mvj") != std::string::npos || place.find(".trashinfo") != std::string::npos;
      EXPECT_TRUE(allowed) << what << " new file " << place;
    }
    for (const auto& [hash, place] : after) {
      const size_t p = place.find("$QONtmp");
      if (p == std::string::npos || place == "src/$QONtmp00000.jpg") continue;
      const std::string base = place.substr(p, place.find('.', p) - p);
      EXPECT_TRUE(temporary.count(base)) << what << " temporary name left " << place;
    }
  }
  qon_test::TempFolder t;
  std::string src, dst, data;
  brelfake::Scope fakes;
};

#define NEED_TOOLS()                                                              \
  if (!brelfiles::HaveTool("cjpeg") || !brelfiles::HaveTool("python3")) \
  GTEST_SKIP() << "cjpeg and python3 are needed"

// A rename run of both frames into each other's names and a third one.
int16_t RenameRun(Scene& s, std::set<std::string>* temporary, std::string* records) {
  BrelmonteRenameItemList items;
  for (const char* n : {"b.jpg", "a.jpg"}) {
    BrelmonteRenameItem item;
    item.path.SetPath((s.src + "/" + n).c_str());
    items.AddTail(item);
  }
  BrelmonteRenameStartNumber = 1;
  BrelmonteRenameBase e(&items, 3u | 0u << 4 | 6u << 8, "a");  // a1, a2
  e.ApplyOptions();
  const int16_t status = e.Execute();
  records->clear();
  for (int32_t i = 0; i < items.GetCount(); ++i) {
    BrelmonteRenameItem* item = items.GetValueAt(i);
    if (item->state == 1) temporary->insert(item->newName.GetString());
    // The record the window side points at: the new name for states 1 and
    // 2, else the old one; its main file must exist.
    QonYPathSpecA p(item->path);
    if (item->state == 1 || item->state == 2) p.SetFileBaseName(item->newName.GetString());
    if (!fs::exists(p.GetFullPathText())) *records += std::string(" missing ") + p.GetFullPathText();
  }
  return status;
}

TEST(BrelmonteFileSafety, BatchRenameUnderEveryFault) {
  NEED_TOOLS();
  Scene s;
  s.Make();
  std::set<std::string> temporary;
  std::string records;
  plat::FaultSeamStart();
  ASSERT_EQ(RenameRun(s, &temporary, &records), 0);
  int counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = plat::FaultSeamCount(kOps[i]);
  plat::FaultSeamStop();
  EXPECT_GT(counts[0], 0);
  for (int i = 0; i < 4; ++i) {
    for (int k = 1; k <= counts[i]; ++k) {
      s.Make();
      const auto before = s.All();
      temporary.clear();
      {
        plat::FaultSeamScope seam(kOps[i], k, kErrors[i]);
        EXPECT_NE(RenameRun(s, &temporary, &records), 0) << i << " " << k;
      }
      EXPECT_EQ(records, "") << i << " " << k;
      s.Check(before, temporary, "rename " + std::to_string(i) + " " + std::to_string(k));
    }
  }
}

// Copy (0), move (1), trash (2), delete for good (3) of both frames.
int16_t FileRun(Scene& s, int kind, std::string* records) {
  BrelmonteMainMarkFilesDouble m;
  if (m.Open(s.src) != 0) return -100;
  m.Select({"a.jpg", "b.jpg"});
  QonYPathSpecDirA dest;
  dest.SetFolderText(s.dst.c_str());
  int16_t status;
  if (kind < 2)
    status = m.CopyMoveItems(dest, kind == 0, BrelmonteMain::kMaskSelected);
  else
    status = m.DeleteMarkItem(kind == 2, BrelmonteMain::kMaskSelected);
  records->clear();
  for (int32_t i = 0; i < m.GetFileCount(); ++i)
    for (const QonYPathSpecA& p : m.GetFileData(i)->GetPathList())
      if (!fs::exists(QonYPathSpecA(p).GetFullPathText()))
        *records += std::string(" missing ") + QonYPathSpecA(p).GetFullPathText();
  return status;
}

TEST(BrelmonteFileSafety, CopyMoveTrashAndDeleteUnderEveryFault) {
  NEED_TOOLS();
  Scene s;
  const char* old = getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", s.data.c_str(), 1);
  for (int kind = 0; kind < 4; ++kind) {
    s.Make();
    std::string records;
    plat::FaultSeamStart();
    ASSERT_EQ(FileRun(s, kind, &records), 0) << kind;
    int counts[4];
    for (int i = 0; i < 4; ++i) counts[i] = plat::FaultSeamCount(kOps[i]);
    plat::FaultSeamStop();
    for (int i = 0; i < 4; ++i) {
      for (int k = 1; k <= counts[i]; ++k) {
        s.Make();
        const auto before = s.All();
        int16_t status;
        {
          plat::FaultSeamScope seam(kOps[i], k, kErrors[i]);
          status = FileRun(s, kind, &records);
        }
        const std::string what = "kind " + std::to_string(kind) + " op " + std::to_string(i) + " k " + std::to_string(k);
        // An EXDEV rename of a move is a move across file systems: it succeeds.
        if (!(kind == 1 && kOps[i] == FaultOp::Rename && kErrors[i] == EXDEV)) EXPECT_NE(status, 0) << what;
        EXPECT_EQ(records, "") << what;
        s.Check(before, {}, what, kind == 0, kind == 3);
      }
    }
  }
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
