// The file dialog with save options, run modally over a test home: the
// process's current directory and the remembered folder, the quality
// entry on a test clock, the exclusive checks, the type's options and the
// default extension.
#include "Brelmonte/QonFileDialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Brelmonte/tests/SteppedDialog.h"
#include "browser/tests/FileTreeTestScene.h"
#include "platform/ControlMessages.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/UpDown.h"
#include "platform/tests/DialogTestUtil.h"

namespace file_dialog_test {
namespace {
namespace fs = std::filesystem;
using Dlg = stepped_test::Stepped<::QonFileDialog>;

std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}
bool Visible(Dlg& d, int32_t id) { return d.Control(id) && d.Control(id)->IsVisible(); }
int32_t Check(Dlg& d, int32_t id) { return int32_t(d.Control(id)->SendMessage(plat::kBmGetCheck)); }
}  // namespace

class QonFileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    plat::ClearRecordedMessages();
    ::QonFileDialog::s_format = -1;
    ::QonFileDialog::s_quality = 75;
    ::QonFileDialog::s_progressive = 0;
    ::QonFileDialog::s_exifDcf = 0;
    ::QonFileDialog::s_transparentGif = 0;
    ::QonFileDialog::s_lastFolder.clear();
    work = fixture.data + "/work";
    fs::create_directories(work + "/sub");
    std::ofstream(work + "/b.jpg") << "x";
  }
  void TearDown() override { ::QonFileDialog::s_lastFolder.clear(); }
  void Prepare(Dlg& d) {
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = work;
  }
  static constexpr const char* kJpeg = "JPEG (*.jpg)|*.jpg|GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp||";
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  std::string work;
};

TEST_F(QonFileDialog, TheCurrentDirectoryStaysAndTheNextDialogOpensInTheLastFolder) {
  const std::string before = Cwd();
  std::string during;
  {
    Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
    Prepare(d);
    d.steps = {[](Dlg& s) { s.FileList().SelectByNames({s.CurrentFolder() + "/sub"}); }, [](Dlg& s) { s.Ok(); },
               [&](Dlg& s) {
                 during = Cwd();
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  }
  EXPECT_EQ(::QonFileDialog::s_lastFolder, work + "/sub");
  std::string startedIn;
  {
    Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = fixture.desktop;  // the remembered folder wins
    d.steps = {[&](Dlg& s) {
      startedIn = s.CurrentFolder();
      s.EndDialog(plat::kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  }
  EXPECT_EQ(startedIn, work + "/sub");
  EXPECT_EQ(during, before);
  EXPECT_EQ(Cwd(), before);
}

TEST_F(QonFileDialog, TheQualityFollowsTheSpinAtOnceAndATypedValueAfterASecondOrOnFocusLoss) {
  plat::ManualClock clock(1000);
  plat::SetMessageClock(&clock);
  Dlg d(false, "jpg", "", 0, kJpeg, {}, true, false);
  Prepare(d);
  std::string afterSpin, beforeDelay, afterDelay, afterFocus, afterEmpty;
  d.steps = {[&](Dlg& s) {
               static_cast<plat::UpDown*>(s.Control(::QonFileDialog::kIdQualitySpin))->Step(true, 1);
               afterSpin = s.TextOf(::QonFileDialog::kIdQuality);
               s.Type(::QonFileDialog::kIdQuality, "150");
               clock.Advance(999);
             },
             [&](Dlg& s) {
               beforeDelay = s.TextOf(::QonFileDialog::kIdQuality);
               clock.Advance(1);
             },
             [&](Dlg& s) {
               afterDelay = s.TextOf(::QonFileDialog::kIdQuality);
               s.Type(::QonFileDialog::kIdQuality, "250");
               s.GotoControl(s.Control(::CDlgFileSelect::kIdName)->Handle());  // the edit loses the focus
             },
             [&](Dlg& s) {
               afterFocus = s.TextOf(::QonFileDialog::kIdQuality);
               s.Control(::QonFileDialog::kIdQuality)->SetText("");
               clock.Advance(1000);
             },
             [&](Dlg& s) {
               afterEmpty = s.TextOf(::QonFileDialog::kIdQuality);
               s.EndDialog(plat::kIdCancel);
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  plat::SetMessageClock(nullptr);
  EXPECT_EQ(afterSpin, "76");
  EXPECT_EQ(beforeDelay, "150");
  EXPECT_EQ(afterDelay, "100");
  EXPECT_EQ(afterFocus, "100");
  EXPECT_EQ(afterEmpty, "0");
  EXPECT_EQ(::QonFileDialog::s_quality, 0);  // kept for the next dialog
}

TEST_F(QonFileDialog, ExifDcfAndProgressiveClearEachOther) {
  Dlg d(false, "jpg", "", 0, kJpeg, {}, true, false);
  Prepare(d);
  std::vector<int32_t> seen;
  d.steps = {[&](Dlg& s) {
    plat_test::ClickAt(*s.Control(::QonFileDialog::kIdProgressive), 3, 3);
    seen.push_back(Check(s, ::QonFileDialog::kIdProgressive));
    seen.push_back(::QonFileDialog::s_progressive);
    plat_test::ClickAt(*s.Control(::QonFileDialog::kIdExifDcf), 3, 3);
    seen.push_back(Check(s, ::QonFileDialog::kIdProgressive));
    seen.push_back(::QonFileDialog::s_exifDcf);
    plat_test::ClickAt(*s.Control(::QonFileDialog::kIdProgressive), 3, 3);
    seen.push_back(Check(s, ::QonFileDialog::kIdExifDcf));
    seen.push_back(::QonFileDialog::s_exifDcf);
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_EQ(seen, (std::vector<int32_t>{plat::kBstChecked, 1, plat::kBstUnchecked, 1, plat::kBstUnchecked, 0}));
}

TEST_F(QonFileDialog, TheTypeChoosesTheOptionsShown) {
  struct Case {
    int32_t line;
    int32_t format;
    bool quality, progressive, exif, gif;
    const char* progressiveText;
  };
  const Case cases[] = {{0, 3, true, true, true, false, "プログレッシブJPEG"},
                        {1, 2, false, true, false, true, "インターレスGIF"},
                        {2, 0, false, false, false, false, "インターレスGIF"}};
  for (const Case& c : cases) {
    Dlg d(false, "", "", 0, kJpeg, {}, true, true);
    Prepare(d);
    d.m_imageWidth = 640, d.m_imageHeight = 480;
    bool quality = false, progressive = false, exif = false, gif = false;
    std::string text, size;
    d.steps = {[&](Dlg& s) {
                 plat::Window* type = s.Control(::CDlgFileSelect::kIdType);
                 s.GotoControl(type->Handle());
                 for (int32_t i = 0; i < c.line; ++i) plat_test::Press(plat::kVkDown);
               },
               [&](Dlg& s) {
                 quality = s.Control(::QonFileDialog::kIdQuality)->IsWindowEnabled();
                 progressive = Visible(s, ::QonFileDialog::kIdProgressive);
                 exif = Visible(s, ::QonFileDialog::kIdExifDcf);
                 gif = Visible(s, ::QonFileDialog::kIdTransparentGif);
                 text = s.TextOf(::QonFileDialog::kIdProgressive);
                 size = s.TextOf(::QonFileDialog::kIdSourceSize);
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
    EXPECT_EQ(::QonFileDialog::s_format, c.format) << c.line;
    EXPECT_EQ(quality, c.quality) << c.line;
    EXPECT_EQ(progressive, c.progressive) << c.line;
    EXPECT_EQ(exif, c.exif) << c.line;
    EXPECT_EQ(gif, c.gif) << c.line;
    EXPECT_EQ(text, c.progressiveText) << c.line;
    EXPECT_EQ(size, "横 640  ×  縦 480  ピクセル");
  }
}

TEST_F(QonFileDialog, ASaveWithADefaultExtensionAppendsItOnceAndAnExistingFileIsAsked) {
  Dlg d(false, "jpg", "", 0, kJpeg, {}, true, false);
  Prepare(d);
  std::string afterFirst;
  bool openAfterNo = false;
  d.steps = {[](Dlg& s) {
               s.Control(::CDlgFileSelect::kIdName)->SetText("abc");
               s.Ok();
             },
             [&](Dlg& s) {
               afterFirst = s.TextOf(::CDlgFileSelect::kIdName);
               s.Control(::CDlgFileSelect::kIdName)->SetText("b");
               s.Ok();  // b.jpg
             },
             [](Dlg& s) { s.Ok(); },  // exists: No is the default answer
             [&](Dlg& s) {
               openAfterNo = s.IsAlive();
               s.Control(::CDlgFileSelect::kIdName)->SetText("abc.jpg");
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterFirst, "abc.jpg");
  EXPECT_TRUE(openAfterNo);
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_EQ(std::string(plat::RecordedMessage(0)), work + "/b.jpg は既に存在します。\n上書きしますか？");
  EXPECT_EQ(plat::RecordedMessageButtons(0), plat::MessageButtons::YesNo);
  EXPECT_EQ(plat::RecordedMessageDefaultButton(0), 2);
  EXPECT_EQ(d.GetPathName(), work + "/abc.jpg");
}

TEST_F(QonFileDialog, AnOpenDialogHasNoOptionsAndEndsBelowCancel) {
  Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
  Prepare(d);
  int32_t bottom = 0, cancelBottom = 0;
  bool options = true;
  std::vector<std::string> listed;
  d.steps = {[&](Dlg& s) {
    const plat::Rect w = s.GetWindowRect();
    bottom = w.bottom;
    cancelBottom = s.Control(plat::kIdCancel)->GetWindowRect().bottom;
    options = s.Control(::QonFileDialog::kIdOptionsGroup) != nullptr;
    for (int32_t i = 0; i < s.FileList().List().GetItemCount(); ++i) listed.push_back(s.FileList().RecordAt(i)->name);
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_FALSE(options);
  EXPECT_GT(bottom, cancelBottom);
  EXPECT_LT(bottom - cancelBottom, 20);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"b.jpg", "sub"}));  // "*.*" lists every file
}

}  // namespace file_dialog_test
