// The main dialog's renames on real files in a temporary folder: a single
// rename gives every file of the frame's base name the new name and keeps
// the extensions, a name differing only in case is refused with its
// message and renames nothing; the batch rename renames the selection in
// the chosen order, updates the records and keeps its choices for the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Brelmonte/CDlgRename.h"
#include "Brelmonte/tests/BrelmonteFileFixtures.h"
#include "Brelmonte/tests/CDlgMainTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the two modal rename dialogs, so that RenameItem and RenameSelectedItems run to
// their end without a window waiting for input. A test sets the fields first and then calls the
// rename.
class RenameDialog : public cdlgtest::TestDialog {
public:
  std::string singleName;
  int32_t batchAnswer = plat::kIdCancel;
  uint32_t batchOptions = 0;
  std::string batchAreaA;
  int32_t RunSingleRename(CDlgRename1& d) override { return d.Decide(singleName); }
  int32_t RunBatchRename(CDlgRename& d) override {
    // Every answer but OK leaves before SaveChoice, so a cancelled run cannot change the choices
    // kept for the next one.
    if (batchAnswer != plat::kIdOk) return batchAnswer;
    d.SaveChoice(batchOptions, QonZStringEx2(batchAreaA.c_str()));
    d.ApplyOptions();
    return plat::kIdOk;
  }
};

// A sorted set makes the comparison independent of the order in which the directory is read. It
// takes this one level only, with extensions and their case as they stand on disk.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The name comes from the record and not from the disk, so a test can tell whether a rename also
// reached the dialog's data.
std::string MainName(BrelmonteFileData* r) {
  QonYPathSpecA p;
  r->GetFirstPath(&p);
  return p.GetFileName().GetString();
}

}  // namespace

class CDlgMainRename : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(brelfiles::HaveTool("cjpeg"));
    ASSERT_TRUE(dir.Ok());
    frames = dir.Path() + "/frames";
    fs::create_directories(frames);
    // n[4] is the digit behind "IMG_", so the three pictures are made with different numbers (the
    // character codes 49, 50 and 51).
    for (const char* n : {"IMG_1", "IMG_2", "IMG_3"}) ASSERT_TRUE(brelfiles::MakeJpeg(frames + "/" + n + ".jpg", n[4]));
    brelfiles::WriteText(frames + "/IMG_1.txt", "side");
    brelfiles::WriteText(frames + "/IMG_1.Xmp", "side");
    top.Create(0, "host", plat::kWsPopup, plat::Rect{0, 0, 400, 300}, {});
    ASSERT_TRUE(d.Create(top.Handle(), &host));
    QonYPathSpecDirA folder;
    folder.SetFolderText(frames.c_str());
    ASSERT_EQ(d.SelectNewFolder(folder, 0), 0);
    d.SetDisplayType(25, true, false);
    // The folder holds five files but three frames: the .txt and .Xmp beside IMG_1 get no record
    // of their own.
    ASSERT_EQ(d.GetFileCount(), 3);
    plat::ClearRecordedMessages();
  }
  // GoogleTest calls this after a fatal failure in SetUp too. The frames are deselected while
  // their records still exist, and the dialog goes before its parent window.
  void TearDown() override {
    for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), false);
    d.CloseFiles();
    d.DestroyWindow();
    top.DestroyWindow();
  }
  // Gives the place in the display order of type 25, or -1 when no frame has the name. Look it up
  // again after a rename, since the order may have changed.
  int32_t ListIndexOf(const std::string& name) {
    for (int32_t i = 0; i < d.GetDisplayOrderCount(25); ++i)
      if (MainName(d.GetListData(i, 25)) == name) return i;
    return -1;
  }
  qon_test::TempFolder dir;
  std::string frames;
  plat::Window top;
  cdlgtest::RecordingHost host;
  // Declared after host, and so destroyed before it: the dialog was given the host's address in
  // Create.
  RenameDialog d;
};

TEST_F(CDlgMainRename, ASingleRenameRenamesEveryFileOfTheBaseNameAndKeepsTheExtensions) {
  const int32_t i = ListIndexOf("IMG_1.jpg");
  ASSERT_GE(i, 0);
  d.singleName = "Shot";
  EXPECT_EQ(d.RenameItem(i, 10, 10), 0);
  EXPECT_EQ(Names(frames), (std::set<std::string>{"Shot.jpg", "Shot.txt", "Shot.Xmp", "IMG_2.jpg", "IMG_3.jpg"}));
  EXPECT_EQ(MainName(d.GetListData(ListIndexOf("Shot.jpg"), 25)), "Shot.jpg");
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
  EXPECT_EQ(d.RenameItem(99, 0, 0), -1);
}

TEST_F(CDlgMainRename, ANameDifferingOnlyInCaseIsRefusedAndNothingMoves) {
  const std::set<std::string> before = Names(frames);
  // One name is the frame's own in other case, one is another frame's in other case, and one is
  // another frame's exactly. On a case-sensitive file system the first two would be free, so the
  // refusal has to come from a comparison that ignores case.
  for (const char* name : {"img_1", "img_2", "IMG_3"}) {
    plat::ClearRecordedMessages();
    d.singleName = name;
    // A refused name still returns 0; only the message and the unchanged folder show the refusal.
    EXPECT_EQ(d.RenameItem(ListIndexOf("IMG_1.jpg"), 10, 10), 0);
    EXPECT_EQ(Names(frames), before) << name;
    ASSERT_EQ(plat::RecordedMessageCount(), 1) << name;
    EXPECT_STREQ(plat::RecordedMessage(0), CDlgRename1::kExistsText);
  }
  EXPECT_GE(ListIndexOf("IMG_1.jpg"), 0);
}

TEST_F(CDlgMainRename, TheBatchRenameRenamesTheSelectionAndKeepsItsChoices) {
  for (int32_t i = 0; i < d.GetFileCount(); ++i) SetItemSelected(d.GetFileData(i), true);
  // The options, area A and the start number outlive the dialog, so they are copied here and put
  // back at the end. The checks in between are EXPECTs, which do not return early; an ASSERT would
  // skip the restore.
  const uint32_t savedOptions = CDlgRename::LastOptions();
  const QonZStringEx2 savedArea = CDlgRename::LastAreaA();
  const int32_t savedStart = BrelmonteRenameStartNumber;
  BrelmonteRenameStartNumber = 7;
  // Cancel: nothing moves, the choices stay.
  d.batchAnswer = plat::kIdCancel;
  const std::set<std::string> before = Names(frames);
  EXPECT_EQ(d.RenameSelectedItems(), 0);
  EXPECT_EQ(Names(frames), before);
  // By file name, reversed, three digits, no area B.
  d.batchAnswer = plat::kIdOk;
  // The parts do not overlap: 2 + 32 + 1536 + 2048 = 3618, which LastOptions must give back after
  // the run.
  d.batchOptions = 2u | (2u << 4) | (6u << 8) | (1u << 11);
  d.batchAreaA = "T_";
  EXPECT_EQ(d.RenameSelectedItems(), 0);
  // Counting starts at 7 and runs backwards through the names: IMG_3 becomes 007, IMG_2 008 and
  // IMG_1 009, whose two side files take the same number.
  EXPECT_EQ(Names(frames),
            (std::set<std::string>{"T_007.jpg", "T_008.jpg", "T_009.jpg", "T_009.txt", "T_009.Xmp"}));
  std::set<std::string> records;
  for (int32_t i = 0; i < d.GetFileCount(); ++i) records.insert(MainName(d.GetFileData(i)));
  EXPECT_EQ(records, (std::set<std::string>{"T_007.jpg", "T_008.jpg", "T_009.jpg"}));
  EXPECT_EQ(CDlgRename::LastOptions(), d.batchOptions);
  EXPECT_STREQ(CDlgRename::LastAreaA().GetString(), "T_");
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
  CDlgRename::LastOptions() = savedOptions;
  CDlgRename::LastAreaA() = savedArea;
  BrelmonteRenameStartNumber = savedStart;
}
