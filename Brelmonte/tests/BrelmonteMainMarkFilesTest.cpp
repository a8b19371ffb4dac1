// Marks of the frames and the copy, move and delete of marked or selected
// frames over real folders; the trash is checked with trash-cli.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/BrelmonteMainMarkFilesDouble.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using brelfiles::Snapshot;
using brelfiles::WriteText;

// Runs marking, selecting, copying, moving and deleting against real files in a temporary folder,
// then compares the controller's list with what is on disk. Folder writes the named files, the
// test opens them through the double, and the double supplies the answer to each question and
// records the texts. Folder is declared before the controller in each test, so the directory and
// the fakes outlive it.
struct Folder {
  explicit Folder(const std::vector<std::string>& names) {
    dir = t.File("frames");
    fs::create_directory(dir);
    int seed = 0;
    for (const std::string& n : names) {
      // The length is tested first because size() - 4 would wrap round for a shorter name and
      // substr would throw. Without cjpeg a .jpg name gets plain text as its content.
      if (n.size() > 4 && n.substr(n.size() - 4) == ".jpg" && brelfiles::HaveTool("cjpeg"))
        brelfiles::MakeJpeg(dir + "/" + n, ++seed);
      else
        WriteText(dir + "/" + n, "bytes of " + n);
    }
  }
  qon_test::TempFolder t;
  std::string dir;
  brelfake::Scope fakes;
};

TEST(BrelmonteMainMarkFiles, ReservationsToggleSetAndCount) {
  Folder f({"a.jpg", "b.jpg", "c.jpg"});
  BrelmonteMainMarkFilesDouble m;
  ASSERT_EQ(m.Open(f.dir), 0);
  BrelmonteFileData* a = m.Frame("a.jpg");
  BrelmonteFileData* b = m.Frame("b.jpg");
  BrelmonteFileData* c = m.Frame("c.jpg");
  m.SetMark(b->fileIndex, 4);
  m.Select({"a.jpg", "b.jpg"});
  // Toggle with one already reserved: both cleared.
  EXPECT_EQ(m.SetMark4SelectedItem(4, 0, 0), 0);
  EXPECT_EQ(m.GetMark(a->fileIndex), 0);
  EXPECT_EQ(m.GetMark(b->fileIndex), 0);
  // Counters are indexed by bit number: mark 4 is 1 << 2, so counter 2. It held b's mark until the
  // toggle cleared it.
  EXPECT_EQ(m.GetMarkCounter(2), 0);
  // Set on a frame that is not ready: its mark stays, its file is written.
  m.Select({"c.jpg"});
  c->error = 1;
  // Removed beforehand so that finding the file afterwards proves this call wrote it; fs::remove
  // just returns false if there is none.
  fs::remove(f.dir + "/c.mvj");
  EXPECT_EQ(m.SetMark4SelectedItem(4, 1, 0), 0);
  EXPECT_EQ(m.GetMark(c->fileIndex), 0);
  EXPECT_TRUE(fs::exists(f.dir + "/c.mvj"));
  c->error = 0;
  // Mark 2 to 3: counter 0 up by one, counter 1 unchanged.
  m.SetMark(a->fileIndex, 2);
  // Read while a holds 2, so a is already counted. Going from 2 to 3 adds only bit 0, which takes
  // counter 0 from 0 to 1.
  const int32_t before1 = m.GetMarkCounter(1);
  m.SetMark(a->fileIndex, 3);
  EXPECT_EQ(m.GetMarkCounter(0), 1);
  EXPECT_EQ(m.GetMarkCounter(1), before1);
  EXPECT_TRUE(m.IsValidMark(1, -1));
  EXPECT_FALSE(m.IsValidMark(32, -2));
  m.SetMark(c->fileIndex, 8 | 32);
  // Marks survive reopening the folder.
  BrelmonteMainMarkFilesDouble again;
  // The first controller is still open here, so the marks must have reached the disk without
  // waiting for it to close.
  ASSERT_EQ(again.Open(f.dir), 0);
  EXPECT_EQ(again.GetMark(again.Frame("a.jpg")->fileIndex), 3);
  EXPECT_EQ(again.GetMark(again.Frame("c.jpg")->fileIndex), 40);
  EXPECT_EQ(again.GetMarkCounter(5), 1);
}

TEST(BrelmonteMainMarkFiles, SelectByMark) {
  Folder f({"a.jpg", "b.jpg", "c.jpg"});
  BrelmonteMainMarkFilesDouble m;
  ASSERT_EQ(m.Open(f.dir), 0);
  m.SetMark(m.Frame("b.jpg")->fileIndex, 8);
  m.SetMark(m.Frame("c.jpg")->fileIndex, 8);
  m.Select({"a.jpg"});
  // No frame carries mark 2: the call returns 100 and leaves the selection of a as it was.
  EXPECT_EQ(m.SelectMarkedItem(2), 100);
  EXPECT_EQ(m.Frame("a.jpg")->GetSelected(), 1);
  EXPECT_EQ(m.SelectMarkedItem(8), 0);
  EXPECT_EQ(m.GetCurrentIndex(), m.Frame("b.jpg")->fileIndex);
  EXPECT_NE(m.Frame("a.jpg")->GetSelected(), 1);
  EXPECT_EQ(m.Frame("c.jpg")->GetSelected(), 1);
}

TEST(BrelmonteMainMarkFiles, DeleteTakesTheWholeSetIntoTheTrash) {
  if (!brelfiles::HaveTool("trash-list")) QON_SKIP_WITHOUT_TOOL("trash-list", "trash-cli");
  // A set shares the name before the extension, ignoring case, so img_0001.txt goes with the raw
  // frame. The .bak file has the longer stem IMG_0001.CR2, and IMG_00012 merely begins with the
  // same characters; both must stay.
  Folder f({"IMG_0001.CR2", "IMG_0001.jpg", "img_0001.txt", "IMG_0001.CR2.bak", "IMG_00012.jpg"});
  const std::string data = f.t.File("data");
  fs::create_directory(data);
  const char* old = getenv("XDG_DATA_HOME");
  // Copied because the setenv below may invalidate the text old points to; from then on old serves
  // only to tell whether the variable was set.
  const std::string saved = old ? old : "";
  // Sends the home trash into the temporary folder, so the user's own trash is not touched and
  // trash-list sees only this test's files.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  {
    BrelmonteMainMarkFilesDouble m;
    ASSERT_EQ(m.Open(f.dir), 0);
    m.Select({"IMG_0001.CR2"});
    m.confirm = false;
    // A declined question returns 1 and leaves the files alone. It is still recorded, which is why
    // the confirmed one is questions[1] below.
    EXPECT_EQ(m.DeleteMarkItem(true, BrelmonteMain::kMaskSelected), 1);
    EXPECT_TRUE(fs::exists(f.dir + "/IMG_0001.CR2"));
    m.confirm = true;
    EXPECT_EQ(m.DeleteMarkItem(true, BrelmonteMain::kMaskSelected), 0);
    ASSERT_EQ(m.questions.size(), 2u);
    EXPECT_FALSE(m.questionDefaultsCancel[1]);
    EXPECT_NE(m.questions[1].find("ゴミ箱"), std::string::npos);
    EXPECT_EQ(m.Frame("IMG_0001.CR2"), nullptr);
    EXPECT_NE(m.Frame("IMG_00012.jpg"), nullptr);
  }
  const std::string listed = brelfiles::Run("XDG_DATA_HOME=" + brelfiles::Quote(data) + " trash-list 2>/dev/null");
  // The newline after the name ties the match to the end of a listed path; otherwise IMG_0001.CR2
  // would also be found within IMG_0001.CR2.bak.
  for (const char* n : {"IMG_0001.CR2", "IMG_0001.jpg", "img_0001.txt"})
    EXPECT_NE(listed.find(f.dir + "/" + n + "\n"), std::string::npos) << n << "\n" << listed;
  EXPECT_EQ(listed.find(".bak"), std::string::npos);
  EXPECT_TRUE(fs::exists(f.dir + "/IMG_0001.CR2.bak"));
  EXPECT_TRUE(fs::exists(f.dir + "/IMG_00012.jpg"));
  if (old)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST(BrelmonteMainMarkFiles, DeletingTheOnlyFrameForGoodClosesTheList) {
  Folder f({"only.jpg", "only.txt"});
  BrelmonteMainMarkFilesDouble m;
  ASSERT_EQ(m.Open(f.dir), 0);
  m.SetMark(m.Frame("only.jpg")->fileIndex, 2);
  EXPECT_EQ(m.DeleteMarkItem(false, 2), 0);
  ASSERT_EQ(m.questions.size(), 1u);
  EXPECT_TRUE(m.questionDefaultsCancel[0]);  // for good: Cancel is the default
  EXPECT_EQ(m.GetFileCount(), 0);
  // An empty folder means that only.txt and any parameter file written for the mark went with the
  // frame.
  EXPECT_TRUE(Snapshot(f.dir).empty());
  EXPECT_EQ(m.DeleteMarkItem(false, 2), -1);
}

TEST(BrelmonteMainMarkFiles, CopyKeepsTheListMoveTakesFramesWithTheirNewParameters) {
  Folder f({"a.jpg", "a.txt", "b.jpg", "c.jpg"});
  const std::string to = f.t.File("to");
  fs::create_directory(to);
  QonYPathSpecDirA dest;
  dest.SetFolderText(to.c_str());
  BrelmonteMainMarkFilesDouble m;
  ASSERT_EQ(m.Open(f.dir), 0);
  m.Select({"a.jpg", "b.jpg"});
  EXPECT_EQ(m.CopyMoveItems(dest, true, BrelmonteMain::kMaskSelected), 0);
  EXPECT_EQ(m.GetFileCount(), 3);
  EXPECT_EQ(Snapshot(to).size(), 3u);
  // Empties the target again so that b.jpg, written below, is the one name the move collides with.
  for (const char* n : {"a.jpg", "a.txt", "b.jpg"}) fs::remove(to + "/" + n);
  // A pending mark, not yet written: its first parameter file (".mvj"
  // beside a JPEG frame) moves along.
  m.Frame("a.jpg")->SetUserMark(16);
  ASSERT_FALSE(fs::exists(f.dir + "/a.mvj"));
  WriteText(to + "/b.jpg", "already there");
  const auto before = Snapshot(f.dir);
  // The selection made before the copy still applies. The move is not all or nothing: a.jpg goes
  // over with its companions, b.jpg stays because the target name is taken, and the single
  // conflict makes the result -1. The list drops from 3 frames to 2.
  EXPECT_EQ(m.CopyMoveItems(dest, false, BrelmonteMain::kMaskSelected), -1);
  ASSERT_EQ(m.warnings.size(), 1u);
  EXPECT_NE(m.warnings[0].find(to + "/b.jpg"), std::string::npos);
  EXPECT_TRUE(fs::exists(to + "/a.mvj"));
  EXPECT_TRUE(fs::exists(to + "/a.txt"));
  EXPECT_EQ(Snapshot(to).at("a.jpg"), before.at("a.jpg"));
  EXPECT_EQ(m.Frame("a.jpg"), nullptr);
  EXPECT_NE(m.Frame("b.jpg"), nullptr);
  EXPECT_EQ(m.GetFileCount(), 2);
  EXPECT_EQ(brelfiles::ReadText(to + "/b.jpg"), "already there");
}

}  // namespace
