// The save dialog's offer and start folder, the folder write test that
// never touches what it finds, and the progress window over a write: its
// caption counts the frames, Cancel in it gives 5.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CProgressDlg.h"
#include "ui/ControlMessages.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "QonG/QonGEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The name dialog answered by the test: the folder and name it was shown
// with are kept, the answer is scripted.
class ScriptedSave : public CDlgMainDevelopSave {
public:
  bool ok = true;
  std::string typed;  // empty: the offered name as it stands
  std::vector<std::pair<std::string, std::string>> shown;

protected:
  bool AskSavePath(const std::string& folder, const std::string& name, const char*, std::string* path) override {
    shown.emplace_back(folder, name);
    *path = typed.empty() ? folder + "/" + name : typed;
    return ok;
  }
};

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(CDlgMainDevelopSave, TheOfferCarriesTheSaveTypesExtension) {
  struct Case {
    const char* source;
    int32_t type;
    const char* offered;
  };
  for (const Case& c : {Case{"/p/IMG_0001.CR2", QonGEnvironment::EXIF_JPEG420, "IMG_0001.jpg"},
                        Case{"/p/IMG_0001.CR2", QonGEnvironment::TIFFRGB8, "IMG_0001.tif"},
                        Case{"/p/a.b.NEF", QonGEnvironment::JFIF444, "a.b.jpg"},
                        Case{"/p/.hidden", QonGEnvironment::TIFFRGB16, ".hidden.tif"},
                        Case{"/p/noext", QonGEnvironment::EXIF_JPEG422, "noext.jpg"}})
    EXPECT_EQ(CDlgMainDevelopSave::OfferedName(c.source, c.type), c.offered) << c.source << " " << c.type;
}

TEST(CDlgMainDevelopSave, TheFirstDialogStartsInTheSourcesFolderALaterOneInTheLastSaveFolder) {
  ScriptedSave d;
  QonGEnvironment settings;
  settings.FileType = QonGEnvironment::EXIF_JPEG420;
  QonYPathSpecA source, out;
  ASSERT_EQ(source.SetPath("/photos/day1/IMG_0001.CR2"), 0);
  d.typed = "/exports/IMG_0001.jpg";
  // With a source only through the record the controller passes, the
  // proposed path stands for it here.
  EXPECT_EQ(d.ShowDevelopSaveDialog(&out, nullptr, &settings, nullptr, nullptr, 0), 1);  // no source
  EXPECT_TRUE(d.shown.empty());
  EXPECT_EQ(d.StartFolder("/photos/day1/IMG_0001.CR2"), "/photos/day1");
  // The proposed path of the name conflict keeps its folder.
  ASSERT_EQ(d.ShowDevelopSaveDialog(&out, nullptr, &settings, &source, "taken", 0), 0);
  ASSERT_FALSE(d.shown.empty());
  EXPECT_EQ(d.shown.back(), (std::pair<std::string, std::string>{"/photos/day1", "IMG_0001.jpg"}));
  EXPECT_STREQ(out.GetFullPathText(), "/exports/IMG_0001.jpg");
  EXPECT_EQ(d.LastSaveFolder(), "/exports");
  EXPECT_EQ(d.StartFolder("/photos/day2/IMG_0002.CR2"), "/exports");
  // Cancel: 1 and no path.
  d.ok = false;
  EXPECT_EQ(d.ShowDevelopSaveDialog(&out, nullptr, &settings, &source, nullptr, 0), 1);
  EXPECT_FALSE(out.IsValid());
}

TEST(CDlgMainDevelopSave, TheWriteTestLeavesNothingAndNeverTouchesWhatItFinds) {
  const std::string dir = qontest::MakeTempFolder();
  ASSERT_FALSE(dir.empty());
  const std::string target = dir + "/target.txt";
  std::ofstream(target) << "keep";
  ASSERT_EQ(::symlink(target.c_str(), (dir + "/$qon.tmp").c_str()), 0);
  const std::vector<std::string> before = Listing(dir);
  ScriptedSave d;
  QonYPathSpecDirA folder;
  ASSERT_EQ(folder.SetFolderText(dir.c_str()), 0);
  EXPECT_TRUE(d.IsFolderWritable(folder));
  EXPECT_TRUE(d.IsFolderWritable(folder));
  EXPECT_EQ(d.writeTests, 1);  // the second answer is remembered
  EXPECT_EQ(Listing(dir), before);
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(fs::is_symlink(dir + "/$qon.tmp"));
  // A folder that cannot be written answers false, and is tested again.
  const std::string locked = dir + "/locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0500);
  QonYPathSpecDirA lockedFolder;
  ASSERT_EQ(lockedFolder.SetFolderText(locked.c_str()), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(d.IsFolderWritable(lockedFolder));
    EXPECT_FALSE(d.IsFolderWritable(lockedFolder));
    EXPECT_EQ(d.writeTests, 3);
  }
  EXPECT_FALSE(CDlgMainDevelopSave::TestFolderWrite(dir + "/missing"));
  ::chmod(locked.c_str(), 0700);
  fs::remove_all(dir);
}

namespace {

// The write under the progress window stood in for: it reads the window
// and presses its Cancel when told.
class ProgressSave : public CDlgMainDevelopSave {
public:
  std::unique_ptr<BrelmonteFileData> record;
  bool pressCancel = false;
  int16_t answer = 0;
  int32_t writes = 0;
  std::string caption, status;

protected:
  BrelmonteFileData* RecordToWrite(int32_t) override { return record.get(); }
  int16_t WriteUnderProgress(int32_t, const QonYPathSpecA&, const QonGEnvironment*, QonZProgress* progress,
                             int32_t) override {
    ++writes;
    auto* window = dynamic_cast<CBrelSProgressDlg*>(progress);
    if (window == nullptr || !window->IsAlive()) return -100;
    caption = window->Text();
    status = window->StatusText();
    if (pressCancel) window->SendMessage(plat::kWmCommand, plat::WParam(plat::kIdCancel), 0);
    // The writer asks between its bands.
    progress->IsCancelled();
    return answer;
  }
};

}  // namespace

TEST(CDlgMainDevelopSave, TheProgressCountsTheFramesAndCancelGivesFive) {
  plat_test::DialogScope scope;
  struct Case {
    int32_t frame, count;
    bool cancel;
    int16_t answer, expected;
    const char* caption;
  };
  for (const Case& c : {Case{0, 0, false, 0, 0, "現像処理中..."}, Case{1, 1, false, -3, -3, "現像処理中..."},
                        Case{2, 5, false, 0, 0, "現像処理中... (2 of 5)"},
                        Case{2, 5, true, 0, 5, "現像処理中... (2 of 5)"}}) {
    ProgressSave save;
    QonYPathSpecA source;
    ASSERT_EQ(source.SetText("/photos/IMG_0001.CR2"), 0);
    save.record = std::make_unique<BrelmonteFileData>(&source, 1, 0);
    save.pressCancel = c.cancel;
    save.answer = c.answer;
    QonYPathSpecA target;
    ASSERT_EQ(target.SetText("/out/IMG_0001.jpg"), 0);
    EXPECT_EQ(save.WriteDevelopedImage(0, target, nullptr, nullptr, c.frame, c.count, 0), c.expected) << c.caption;
    EXPECT_EQ(save.writes, 1);
    EXPECT_EQ(save.caption, c.caption);
    EXPECT_EQ(save.status, "IMG_0001.CR2 → IMG_0001.jpg");
  }
  // No record: nothing written, no window.
  ProgressSave none;
  QonYPathSpecA target;
  ASSERT_EQ(target.SetText("/out/IMG_0001.jpg"), 0);
  EXPECT_EQ(none.WriteDevelopedImage(0, target, nullptr, nullptr, 2, 5, 0), -1);
  EXPECT_EQ(none.writes, 0);
}
