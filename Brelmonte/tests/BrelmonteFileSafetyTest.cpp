// No photo is ever lost: batch rename, copy, move, trash and delete for good
// over folders of frames with companions and parameter files, with the k-th
// rename, link, unlink or write failing, for every k a run reaches. After
// every run each file that existed exists once with its sha256 (python3),
// at its old or new name (or in the trash), nothing else appears but
// parameter and trash entries, no temporary name is left but those of items
// reported at one, and every record names existing files.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/tests/RequiredTool.h"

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
    // The two JPEG files are made once and written again for each run.
    if (jpegs[0].empty()) {
      for (int i = 0; i < 2; ++i) {
        brelfiles::MakeJpeg(src + "/made.jpg", i + 1);
        jpegs[i] = brelfiles::ReadText(src + "/made.jpg");
        fs::remove(src + "/made.jpg");
      }
    }
    brelfiles::WriteText(src + "/a.jpg", jpegs[0]);
    brelfiles::WriteText(src + "/b.jpg", jpegs[1]);
    brelfiles::WriteText(src + "/a.txt", "note a");
    brelfiles::WriteText(src + "/b.mvj", "params b");
    brelfiles::WriteText(src + "/B.thm", "thumb b");
    // A second image file of frame b, in its record's path list.
    brelfiles::WriteText(src + "/b.tif", "tiff b");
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
    CheckAfter(All(), before, temporary, what, copied, deleted);
  }
  // The folders of a run set aside (under runs/<n> beside each), to be
  // hashed with the others by one python3 call.
  void Keep(const std::set<std::string>& temporary, const std::string& what, bool copied = false,
            bool deleted = false) {
    const std::string n = std::to_string(kept.size());
    std::string roots;
    for (const std::string& d : {src, dst, data}) {
      const std::string parent = d.substr(0, d.rfind('/')) + "/runs/" + n;
      fs::create_directories(parent);
      const std::string to = parent + d.substr(d.rfind('/'));
      fs::rename(d, to);
      roots += " " + brelfiles::Quote(to);
    }
    kept.push_back({roots, temporary, what, copied, deleted});
  }
  void CheckKept(const std::multimap<std::string, std::string>& before) {
    const std::string script =
        "import hashlib,os,sys\n"
        "run=0\n"
        "for r in sys.argv[1:]:\n"
        " if r=='--':\n"
        "  run+=1\n"
        "  continue\n"
        " for d,_,fs in os.walk(r):\n"
        "  for f in fs:\n"
        "   p=os.path.join(d,f)\n"
        "   print(run, hashlib.sha256(open(p,'rb').read()).hexdigest(), os.path.relpath(p,os.path.dirname(r)))\n";
    std::string args;
    for (const Kept& k : kept) args += k.roots + " --";
    const std::string out = brelfiles::Run(QON_TEST_PYTHON " -c " + brelfiles::Quote(script) + args);
    std::vector<std::multimap<std::string, std::string>> after(kept.size());
    size_t i = 0;
    while (i < out.size()) {
      size_t e = out.find('\n', i);
      if (e == std::string::npos) e = out.size();
      const std::string line = out.substr(i, e - i);
      const size_t a = line.find(' ');
      const size_t run = a == std::string::npos ? kept.size() : size_t(std::stoul(line.substr(0, a)));
      if (run < kept.size() && line.size() > a + 66) after[run].emplace(line.substr(a + 1, 64), line.substr(a + 66));
      i = e + 1;
    }
    for (size_t r = 0; r < kept.size(); ++r)
      CheckAfter(after[r], before, kept[r].temporary, kept[r].what, kept[r].copied, kept[r].deleted);
    kept.clear();
  }
  void CheckAfter(const std::multimap<std::string, std::string>& after,
                  const std::multimap<std::string, std::string>& before, const std::set<std::string>& temporary,
                  const std::string& what, bool copied, bool deleted) {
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
  std::string jpegs[2];
  struct Kept {
    std::string roots;
    std::set<std::string> temporary;
    std::string what;
    bool copied, deleted;
  };
  std::vector<Kept> kept;
  brelfake::Scope fakes;
};

#define NEED_TOOLS()                                                    \
  if (!brelfiles::HaveTool("cjpeg") || !brelfiles::HaveTool("python3")) \
  QON_SKIP_WITHOUT_TOOL("cjpeg or python3", "libjpeg-turbo-progs python3")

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
  const auto before = s.All();  // every run starts from the same bytes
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
      temporary.clear();
      {
        plat::FaultSeamScope seam(kOps[i], k, kErrors[i]);
        EXPECT_NE(RenameRun(s, &temporary, &records), 0) << i << " " << k;
      }
      EXPECT_EQ(records, "") << i << " " << k;
      s.Keep(temporary, "rename " + std::to_string(i) + " " + std::to_string(k));
    }
  }
  s.CheckKept(before);
}

// Copy (0), move (1), trash (2), delete for good (3) of both frames.
int16_t FileRun(Scene& s, int kind, std::string* records) {
  BrelmonteMainMarkFilesDouble m;
  if (m.Open(s.src) != 0) return -100;
  // Every frame but the user's own file of a temporary-looking name.
  for (int32_t i = 0; i < m.GetFileCount(); ++i) {
    QonYPathSpecA main;
    m.GetFileData(i)->GetMainPathA(&main);
    SetItemSelected(m.GetFileData(i), std::string(main.GetFullPathText()).find("/$QONtmp") == std::string::npos);
  }
  // Frame b's record lists b.jpg and b.tif: a delete that stops after
  // b.tif leaves a record that must no longer name it.
  size_t listed = 0;
  for (int32_t i = 0; i < m.GetFileCount(); ++i) listed += m.GetFileData(i)->GetPathList().size();
  EXPECT_EQ(listed, 4u) << "a.jpg, b.jpg, b.tif and the user's own file";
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
  s.Make();
  const auto before = s.All();  // every run starts from the same bytes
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
        int16_t status;
        {
          plat::FaultSeamScope seam(kOps[i], k, kErrors[i]);
          status = FileRun(s, kind, &records);
        }
        const std::string what = "kind " + std::to_string(kind) + " op " + std::to_string(i) + " k " + std::to_string(k);
        // An EXDEV rename of a move is a move across file systems: it succeeds.
        if (!(kind == 1 && kOps[i] == FaultOp::Rename && kErrors[i] == EXDEV)) {
          EXPECT_NE(status, 0) << what;
        }
        EXPECT_EQ(records, "") << what;
        s.Keep({}, what, kind == 0, kind == 3);
      }
    }
  }
  s.CheckKept(before);
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// Switches the seam off when the test ends, even through a failed ASSERT.
struct SeamOff {
  ~SeamOff() { plat::FaultSeamStop(); }
};

// A folder on another file system than the test folder (a tmpfs under
// /dev/shm), or "" when there is none.
std::string OtherFileSystemFolder(const std::string& near) {
  char shm[] = "/dev/shm/qon-safety-XXXXXX";
  if (mkdtemp(shm) == nullptr) return "";
  struct stat a {}, b {};
  if (::stat(near.c_str(), &a) != 0 || ::stat(shm, &b) != 0 || a.st_dev == b.st_dev) {
    fs::remove_all(shm);
    return "";
  }
  return shm;
}

// Moves onto another file system copy, then remove their originals: every
// k-th rename, link, unlink or write of that road fails; a rename failing
// with EXDEV inside one file system takes the same road.
TEST(BrelmonteFileSafety, MoveAcrossFileSystemsUnderEveryFault) {
  NEED_TOOLS();
  SeamOff off;
  Scene s;
  s.Make();
  const auto before = s.All();  // every run starts from the same bytes
  std::string records;
  // EXDEV at each rename a move within one file system reaches.
  plat::FaultSeamStart();
  ASSERT_EQ(FileRun(s, 1, &records), 0);
  const int renames = plat::FaultSeamCount(FaultOp::Rename);
  for (int k = 1; k <= renames; ++k) {
    s.Make();
    plat::FaultSeamArm(FaultOp::Rename, k, EXDEV);
    FileRun(s, 1, &records);
    plat::FaultSeamStop();
    const std::string what = "EXDEV rename k " + std::to_string(k);
    EXPECT_EQ(records, "") << what;
    s.Keep({}, what);
  }
  const std::string other = OtherFileSystemFolder(s.src.substr(0, s.src.rfind('/')));
  if (other.empty()) {
    s.CheckKept(before);
    GTEST_SKIP() << "no second file system under /dev/shm";
  }
  s.dst = other + "/dst";  // the same names and bytes as before
  s.Make();
  plat::FaultSeamStart();
  ASSERT_EQ(FileRun(s, 1, &records), 0);
  int counts[4];
  for (int i = 0; i < 4; ++i) counts[i] = plat::FaultSeamCount(kOps[i]);
  plat::FaultSeamStop();
  EXPECT_TRUE(fs::exists(s.dst + "/b.tif"));
  EXPECT_FALSE(fs::exists(s.src + "/b.tif"));
  EXPECT_GT(counts[3], 0) << "the files were copied";
  for (int i = 0; i < 4; ++i) {
    for (int k = 1; k <= counts[i]; ++k) {
      s.Make();
      plat::FaultSeamArm(kOps[i], k, i == 3 ? ENOSPC : EIO);
      const int16_t status = FileRun(s, 1, &records);
      plat::FaultSeamStop();
      const std::string what = "across op " + std::to_string(i) + " k " + std::to_string(k);
      EXPECT_NE(status, 0) << what;
      EXPECT_EQ(records, "") << what;
      s.Keep({}, what);
    }
  }
  s.CheckKept(before);
  fs::remove_all(other);
}

// A real move from this file system onto a full one (a tmpfs under /dev/shm,
// the child process limited in the size of the files it writes): frames
// that do not fit stay whole where they were.
TEST(BrelmonteFileSafety, MoveAcrossFileSystemsOntoAFullDiskChildHalf) {
  const char* env = getenv("BRELMONTE_SAFETY_CHILD");
  if (env == nullptr) GTEST_SKIP() << "runs in the child of MoveAcrossFileSystemsOntoAFullDisk";
  const std::string folders = env;
  const size_t bar = folders.find('|');
  Scene s;
  s.src = folders.substr(0, bar);
  s.dst = folders.substr(bar + 1);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {
    16 * 1024, 16 * 1024
  };
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string records;
  const int16_t status = FileRun(s, 1, &records);
  brelfiles::WriteText(s.src + "/../result.txt", std::to_string(status) + records);
}

TEST(BrelmonteFileSafety, MoveAcrossFileSystemsOntoAFullDisk) {
  NEED_TOOLS();
  Scene s;
  const std::string other = OtherFileSystemFolder(s.src.substr(0, s.src.rfind('/')));
  if (other.empty()) GTEST_SKIP() << "no second file system under /dev/shm";
  s.dst = other + "/dst";
  s.Make();
  // Frame a holds a file larger than the limit; frame b fits.
  brelfiles::WriteText(s.src + "/a.txt", std::string(64 * 1024, 'a'));
  const auto before = s.All();
  const std::string filter = "--gtest_filter=BrelmonteFileSafety.MoveAcrossFileSystemsOntoAFullDiskChildHalf";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("BRELMONTE_SAFETY_CHILD", (s.src + "|" + s.dst).c_str(), 1);
    if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
    execl("/proc/self/exe", "child", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait = 0;
  ASSERT_EQ(waitpid(pid, &wait, 0), pid);
  ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << wait;
  const std::string result = brelfiles::ReadText(s.src + "/../result.txt");
  EXPECT_EQ(result, "-1") << "a frame failed, every record names existing files";
  s.Check(before, {}, "full disk");
  EXPECT_TRUE(fs::exists(s.dst + "/b.jpg")) << "the frame that fits moved";
  EXPECT_FALSE(fs::exists(s.src + "/b.jpg"));
  EXPECT_TRUE(fs::exists(s.src + "/a.jpg")) << "the frame too large stays whole";
  EXPECT_FALSE(fs::exists(s.dst + "/a.jpg"));
  fs::remove_all(other);
}

}  // namespace
