// Renaming in the file list's label edit on the headless back end: typed
// names that would leave the folder or replace a file are refused and the
// edit starts again on the old name (both files keep their sha256sum); a
// scrambled file keeps its suffix, and another extension is refused with a
// message. A failed rename or a full disk loses neither the file nor its
// image information.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/QonNFileList3.h"
#include "browser/QonNImageMgr.h"
#include "browser/tests/FileListTestScene.h"
#include "browser/tests/FileListWindowScene.h"
#include "platform/FaultSeam.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "ui/Edit.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

using namespace plat;
using plat_test::DialogScope;
using plat_test::Pump;
namespace fs = std::filesystem;

std::vector<std::string> g_messages;
int32_t RecordMessage(const char* text, const char* caption, MessageIcon, int32_t answer) {
  g_messages.push_back(std::string(caption) + ": " + text);
  return answer;
}

struct Scene : qon_test::FileListScene {
  explicit Scene(const std::string& folder) : FileListScene(folder, 700, 240) {
    g_messages.clear();
    SetMessageBoxHandler(&RecordMessage);
  }
  ~Scene() { SetMessageBoxHandler(nullptr); }
  // Types the text into the item's label edit and presses Enter; the text
  // of the label edit that is open afterwards ("" when none).
  std::string Rename(const std::string& onDisk, const std::string& typed) {
    const int32_t item = Item(onDisk);
    EXPECT_GE(item, 0) << onDisk;
    list.SelectOnly(item);
    Edit* edit = list.List().EditLabel(item);
    EXPECT_NE(edit, nullptr) << onDisk;
    if (!edit) return "";
    EXPECT_TRUE(list.IsEditingLabel());
    edit->SendMessage(kWmSetText, 0, LParam(typed.c_str()));
    SetFocus(edit->Handle());
    InjectKey(kVkReturn, true);
    InjectKey(kVkReturn, false);
    Pump();
    Edit* again = list.List().GetEditControl();
    std::string text;
    if (again) {
      char buffer[512] = {};
      again->SendMessage(kWmGetText, sizeof buffer, LParam(buffer));
      text = buffer;
    }
    if (again) list.List().CancelEditLabel();
    Pump();
    return text;
  }
};

std::string Sha(const std::string& path) {
  return qon_test::RunRead("sha256sum " + qon_test::Quote(path) + " | cut -d' ' -f1");
}

TEST(QonNFileListCommands, RenamesThatWouldLeaveTheFolderOrReplaceAFileAreRefused) {
  // The listed folder lies inside a private one, so that "../x" would land
  // in a folder no other program writes to.
  qon_test::TempFolder outer;
  qon_test::TempFolder dir(outer.Path());
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 100, 'a'));
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("b.jpg"), 200, 'b'));
  fs::create_directory(dir.File("sub"));
  const std::string shaA = Sha(dir.File("a.jpg")), shaB = Sha(dir.File("b.jpg"));
  Scene s(dir.Path());
  for (const char* typed : {"b.jpg", "sub", "a/b", "..", ".", "../x", "sub/x.jpg", ""}) {
    // The edit comes back with the old name.
    EXPECT_EQ(s.Rename("a.jpg", typed), "a.jpg") << typed;
    EXPECT_FALSE(s.list.IsEditingLabel());
  }
  EXPECT_EQ(Sha(dir.File("a.jpg")), shaA);
  EXPECT_EQ(Sha(dir.File("b.jpg")), shaB);
  EXPECT_FALSE(fs::exists(dir.File("x")));
  EXPECT_FALSE(fs::exists(dir.File("sub/x.jpg")));
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()).parent_path() / "x"));
  EXPECT_TRUE(g_messages.empty());
  // An accepted name moves the file and the record.
  EXPECT_EQ(s.Rename("a.jpg", "c.jpg"), "");
  EXPECT_FALSE(fs::exists(dir.File("a.jpg")));
  EXPECT_EQ(Sha(dir.File("c.jpg")), shaA);
  const int32_t c = s.Item("c.jpg");
  ASSERT_GE(c, 0);
  EXPECT_EQ(s.list.List().GetItemText(c, 0), "c.jpg");
  EXPECT_EQ(s.list.RecordAt(c)->sourcePath, QonNFileData::LookupKey(dir.File("c.jpg")));
}

TEST(QonNFileListCommands, AScrambledFileKeepsItsSuffixAndItsExtension) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("IMG_0001.JPG.$qons1"), 64));
  Scene s(dir.Path());
  ASSERT_EQ(s.list.List().GetItemText(s.Item("IMG_0001.JPG.$qons1"), 0), "IMG_0001.JPG");
  EXPECT_EQ(s.Rename("IMG_0001.JPG.$qons1", "IMG_0002.TIF"), "IMG_0001.JPG");
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], std::string(QonNFileList3::kRenameCaption) + ": " + QonNFileList3::kScrambledRenameMessage);
  EXPECT_TRUE(fs::exists(dir.File("IMG_0001.JPG.$qons1")));
  EXPECT_EQ(s.Rename("IMG_0001.JPG.$qons1", "IMG_0002.jpg"), "");
  EXPECT_TRUE(fs::exists(dir.File("IMG_0002.jpg.$qons1")));
  EXPECT_FALSE(fs::exists(dir.File("IMG_0001.JPG.$qons1")));
  EXPECT_EQ(s.list.List().GetItemText(s.Item("IMG_0002.jpg.$qons1"), 0), "IMG_0002.jpg");
}

TEST(QonNFileListCommands, AFailedRenameOrAFullDiskKeepsTheNamesAndTheImageInformationWhole) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(qon_test::WriteBytes(dir.File("a.jpg"), 100, 'a'));
  ASSERT_EQ(QonNImageMgr::SetRotation(dir.File("a.jpg").c_str(), 90.0, nullptr), 1);
  const std::string info = dir.File("$ImgInfo.qaf");
  ASSERT_TRUE(fs::exists(info));
  const std::string infoSha = Sha(info);
  {
    // The rename itself fails: the old name stays with its image information.
    plat::FaultSeamScope seam(plat::FaultOp::Rename, 1, EIO);
    Scene s(dir.Path());
    EXPECT_EQ(s.Rename("a.jpg", "c.jpg"), "a.jpg");
  }
  EXPECT_TRUE(fs::exists(dir.File("a.jpg")));
  EXPECT_FALSE(fs::exists(dir.File("c.jpg")));
  EXPECT_DOUBLE_EQ(QonNImageMgr::GetRotation(dir.File("a.jpg").c_str(), nullptr), 90.0);
  {
    // A full disk: every write fails once the file is renamed.
    plat::FaultSeamScope seam(plat::FaultOp::Write, 1, ENOSPC);
    for (int n = 2; n <= 64; ++n) plat::FaultSeamAdd(plat::FaultOp::Write, n, ENOSPC);
    Scene s(dir.Path());
    EXPECT_EQ(s.Rename("a.jpg", "c.jpg"), "");
  }
  EXPECT_TRUE(fs::exists(dir.File("c.jpg")));
  EXPECT_FALSE(fs::exists(dir.File("a.jpg")));
  EXPECT_EQ(Sha(info), infoSha) << "the old information file is kept whole";
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
