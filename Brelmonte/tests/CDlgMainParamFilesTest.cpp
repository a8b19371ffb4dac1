// Develop-parameter files from the main dialog on a started library, the
// file dialog answered by the test: a saved set reloads equal, compressed
// and as plain text; a set not made for raw files is refused with its
// message; the file dialog's list view comes from the settings and goes
// back into them on OK only. A set of the definitions reloads equal (the
// presets a file lacks come from the definitions), and a set made for
// another engine generation is refused before the raw check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/DialogTestUtil.h"

namespace {

class ScriptedParamFiles : public CDlgMainDevelopSave {
public:
  bool ok = true;
  std::string answer;
  int32_t viewShown = -1, viewLeft = -1;
  std::string folderShown;

protected:
  bool AskParamFile(ParamFileChoice* choice) override {
    viewShown = choice->view;
    folderShown = choice->folder;
    if (viewLeft >= 0) choice->view = viewLeft;
    choice->path = answer;
    return ok;
  }
};

void SetDebugFlag(uint32_t flag, int32_t listType) {
  QonGEnvironment e;
  e.Assign(GetQonGGlobal()->environment);
  e.uDebugFlag = flag;
  e.FileDlgListType = listType;
  ASSERT_EQ(SetGlobalEnvironment(e), 0);
}

}  // namespace

TEST(CDlgMainParamFiles, ASavedSetReloadsEqualCompressedAndPlain) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  plat::ClearRecordedMessages();
  for (const uint32_t flag : {0u, 1u}) {
    SetDebugFlag(flag, 1);
    ScriptedParamFiles dialog;
    QonGDevelopParam set;
    set.isRaw = 1;
    set.userMark = 5;
    set.userOrientation = 6;
    const std::string path = tmp.File(flag ? "plain.mvd" : "compressed.mvd");
    dialog.answer = path;
    ASSERT_EQ(GetQonGGlobal()->environment.uDebugFlag, flag);
    ASSERT_EQ(dialog.SaveDevelopParamFile(&set), 0) << flag;
    ASSERT_TRUE(std::filesystem::exists(path));
    // Read back: the frame's own fields as saved; saved again and read
    // again, the whole set is equal.
    QonGDevelopParam read, again;
    EXPECT_EQ(dialog.LoadDevelopParamFile(&read), 0) << flag;
    // The folder chosen is where the next dialog starts.
    EXPECT_EQ(dialog.folderShown, tmp.Path() + "/");
    EXPECT_EQ(read.Compare(set) & (QON_DP_DIFF_ORIENTATION | QON_DP_DIFF_MARK), 0u) << flag;
    EXPECT_EQ(read.isRaw, 1);
    ASSERT_EQ(dialog.SaveDevelopParamFile(&read), 0) << flag;
    EXPECT_EQ(dialog.LoadDevelopParamFile(&again), 0) << flag;
    EXPECT_EQ(again.Compare(read), 0u) << flag;
  }
  // The plain form is text; the compressed one is not the same bytes.
  std::ifstream plain(tmp.File("plain.mvd")), packed(tmp.File("compressed.mvd"));
  const std::string a((std::istreambuf_iterator<char>(plain)), {}), b((std::istreambuf_iterator<char>(packed)), {});
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find("QON Multi purpose"), std::string::npos) << a.substr(0, 60);
  EXPECT_EQ(b.find("QON Multi purpose"), 0u);
  EXPECT_EQ(plat::RecordedMessageCount(), 0);
}

TEST(CDlgMainParamFiles, ASetOfTheDefinitionsReloadsEqual) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  // The set of a camera without a definition of its own, with edits.
  QonGDevelopParam definition;
  const QonGDevelopParamAppendix none;
  ASSERT_EQ(GetDefaultDevelopParam(&definition, &none, nullptr), 0);
  definition.userMark = 9;
  definition.userOrientation = 8;
  for (const uint32_t flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    SetDebugFlag(flag, 1);
    ScriptedParamFiles dialog;
    dialog.answer = tmp.File("definition.mvd");
    ASSERT_EQ(dialog.SaveDevelopParamFile(&definition), 0);
    // The file lacks the presets the definitions give (the temperature
    // presets among them), which the load takes from there.
    QonGDevelopParam file;
    QonYPathSpecA path;
    ASSERT_EQ(path.SetPath(dialog.answer.c_str()), 0);
    ASSERT_EQ(file.ReadFile(path, false), 0);
    EXPECT_NE(file.Compare(definition), 0u);
    QonGDevelopParam read;
    ASSERT_EQ(dialog.LoadDevelopParamFile(&read), 0);
    EXPECT_EQ(read.Compare(definition), 0u);
  }
}

TEST(CDlgMainParamFiles, ASetNotForRawFilesIsRefusedAndCancelGivesMinusOne) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  ScriptedParamFiles dialog;
  QonGDevelopParam set;
  set.isRaw = 0;
  dialog.answer = tmp.File("jpeg.mvd");
  ASSERT_EQ(dialog.SaveDevelopParamFile(&set), 0);
  plat::ClearRecordedMessages();
  QonGDevelopParam read;
  EXPECT_EQ(dialog.LoadDevelopParamFile(&read), -1);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), CDlgMainDevelopSave::kNotForRawText);
  // A file that is no parameter file.
  dialog.answer = tmp.File("broken.mvd");
  std::ofstream(dialog.answer) << "not a parameter file";
  plat::ClearRecordedMessages();
  EXPECT_NE(dialog.LoadDevelopParamFile(&read), 0);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), CDlgMainDevelopSave::kParamReadFailedText);
  // Cancel and no set.
  dialog.ok = false;
  EXPECT_EQ(dialog.LoadDevelopParamFile(&read), -1);
  EXPECT_EQ(dialog.SaveDevelopParamFile(&set), -1);
  EXPECT_EQ(dialog.SaveDevelopParamFile(nullptr), -1);
}

TEST(CDlgMainParamFiles, TheListViewComesFromTheSettingsAndGoesBackOnOkOnly) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  struct Case {
    int32_t stored, shown;
    bool ok;
    int32_t left, after;
  };
  for (const Case& c : {Case{7, 4, true, 4, 1}, Case{0, 2, true, 5, 2}, Case{2, 5, false, 2, 2},
                        Case{1, 4, true, 3, 1}}) {
    SetDebugFlag(0, c.stored);
    ScriptedParamFiles dialog;
    dialog.ok = c.ok;
    dialog.viewLeft = c.left;
    dialog.answer = tmp.File("set.mvd");
    QonGDevelopParam set;
    set.isRaw = 1;
    dialog.SaveDevelopParamFile(&set);
    EXPECT_EQ(dialog.viewShown, c.shown) << c.stored;
    EXPECT_EQ(GetQonGGlobal()->environment.FileDlgListType, c.ok ? c.after : c.stored) << c.stored;
  }
}

TEST(CDlgMainParamFiles, ASetOfAnotherEngineGenerationIsRefusedBeforeTheRawCheck) {
  plat_test::DialogScope scope;
  qon_test::TempFolder tmp;
  breltest::LibraryStart library(tmp.Path(), 16, false);
  ASSERT_TRUE(library.Ok());
  SetDebugFlag(1, 1);  // plain text: the generation stands in the file
  struct Case {
    int32_t version;
    uint8_t raw;
    int16_t result;
    const char* message;  // null: none
  };
  const Case cases[] = {{QonGDevelopParam::kVersion10, 1, 0, nullptr},
                        {QonGDevelopParam::kVersion15, 1, -1, CDlgMainDevelopSave::kParamReadFailedText},
                        {QonGDevelopParam::kVersion15, 0, -1, CDlgMainDevelopSave::kParamReadFailedText},
                        {QonGDevelopParam::kVersion10, 0, -1, CDlgMainDevelopSave::kNotForRawText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version * 10 + c.raw);
    ScriptedParamFiles dialog;
    QonGDevelopParam set;
    set.isRaw = c.raw;
    set.paramVersion = c.version;
    dialog.answer = tmp.File("generation.mvd");
    ASSERT_EQ(dialog.SaveDevelopParamFile(&set), 0);
    plat::ClearRecordedMessages();
    QonGDevelopParam read;
    EXPECT_EQ(dialog.LoadDevelopParamFile(&read), c.result);
    EXPECT_EQ(CDlgMainDevelopSave::EngineCompatibilityCode(read), c.version);
    ASSERT_EQ(plat::RecordedMessageCount(), c.message ? 1 : 0);
    if (c.message) {
      EXPECT_STREQ(plat::RecordedMessage(0), c.message);
    }
  }
}
