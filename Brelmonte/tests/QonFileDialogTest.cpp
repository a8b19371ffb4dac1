// The file dialog with save options, run modally over a test home: the
// process's current directory and the remembered folder, the quality
// entry on a test clock, the exclusive checks, the type's options and the
// default extension, and which selections the preview asks a thumbnail for.
#include "Brelmonte/QonFileDialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Brelmonte/tests/BrelmonteMainDrawSupport.h"
#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "Brelmonte/tests/SteppedDialog.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "browser/QonNImageFunctions.h"
#include "ui/SystemColors.h"
#include "platform/Threads.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNThumbThread.h"
#include "browser/tests/FileTreeTestScene.h"
#include "ui/ControlMessages.h"
#include "platform/MessageBox.h"
#include "ui/MessageQueue.h"
#include "ui/UpDown.h"
#include "ui/tests/DialogTestUtil.h"
#include "platform/tests/RequiredTool.h"

namespace file_dialog_test {
namespace {
namespace fs = std::filesystem;
using Dlg = stepped_test::Stepped<::QonFileDialog>;

// Gives an empty string when getcwd fails, which includes a path that does not fit into the 4096
// bytes.
std::string Cwd() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}
// A control the dialog did not create counts as not visible, so the open dialog's missing options
// need no test of their own.
bool Visible(Dlg& d, int32_t id) { return d.Control(id) && d.Control(id)->IsVisible(); }
// The control must exist: the pointer from Control is used without a test, unlike in Visible.
int32_t Check(Dlg& d, int32_t id) { return int32_t(d.Control(id)->SendMessage(plat::kBmGetCheck)); }
}  // namespace

// The fixture has the same name as the dialog class, so inside this namespace the plain name means
// the fixture. The dialog has to be written ::QonFileDialog, here and in every test below.
class QonFileDialog : public ::testing::Test {
protected:
  // The dialog keeps its choices in static members, which outlive it and would carry over from one
  // test to the next. Setting them here makes the tests independent of their order; the quality of
  // 75 is the value the spin test counts up from.
  void SetUp() override {
    plat::ClearRecordedMessages();
    ::QonFileDialog::s_format = -1;
    ::QonFileDialog::s_quality = 75;
    ::QonFileDialog::s_progressive = 0;
    ::QonFileDialog::s_exifDcf = 0;
    ::QonFileDialog::s_transparentGif = 0;
    ::QonFileDialog::s_lastFolder.clear();
    // These two entries are counted on below: "sub" is the folder to enter, b.jpg the existing
    // file of the overwrite question, and the open dialog's list is expected to hold exactly both.
    work = fixture.data + "/work";
    fs::create_directories(work + "/sub");
    std::ofstream(work + "/b.jpg") << "x";
  }
  // The remembered folder lies in this test's own tree, so it must not reach a dialog run later in
  // the same process.
  void TearDown() override { ::QonFileDialog::s_lastFolder.clear(); }
  // Call it before DoModal. The start folder set here counts only while no folder is remembered,
  // which SetUp sees to.
  void Prepare(::QonFileDialog& d) {
    d.SetTreeSource(fixture.Source());
    d.m_startFolder = work;
  }
  // Pairs of shown text and pattern, closed by a double bar. The lines count from 0: JPEG, GIF,
  // BMP.
  static constexpr const char* kJpeg = "JPEG (*.jpg)|*.jpg|GIF (*.gif)|*.gif|BMP (*.bmp)|*.bmp||";
  // Members are destroyed in reverse order, so the dialog scope declared first outlasts the file
  // tree.
  plat_test::DialogScope scope;
  qon_test::TreeFixture fixture;
  std::string work;
};

// The first dialog enters "sub" and is cancelled; the second must open there. The current
// directory is read before, during and after, since a dialog that changed it would alter what
// relative paths mean for the whole process.
TEST_F(QonFileDialog, TheCurrentDirectoryStaysAndTheNextDialogOpensInTheLastFolder) {
  const std::string before = Cwd();
  std::string during;
  {
    Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
    Prepare(d);
    // Ok on a selected folder enters it and leaves the dialog open, so the third step still runs
    // and reads the directory while the dialog is inside "sub".
    d.steps = {[](Dlg& s) { s.FileList().SelectByNames({s.CurrentFolder() + "/sub"}); }, [](Dlg& s) { s.Ok(); },
               [&](Dlg& s) {
                 during = Cwd();
                 s.EndDialog(plat::kIdCancel);
               }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  }
  // Cancel does not take it back: the folder entered is remembered although no file was chosen.
  EXPECT_EQ(::QonFileDialog::s_lastFolder, work + "/sub");
  std::string startedIn;
  {
    // Prepare is not used here, because the start folder has to differ from the remembered one for
    // the test to tell them apart.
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
  // The variable starts empty, so a third step that did not run would show here too.
  EXPECT_EQ(during, before);
  EXPECT_EQ(Cwd(), before);
}

// The clock starts at 1000 and moves only by Advance. The text typed at 1000 is still untouched at
// 1999 and is corrected at 2000, so 150 becomes 100.
TEST_F(QonFileDialog, TheQualityFollowsTheSpinAtOnceAndATypedValueAfterASecondOrOnFocusLoss) {
  plat::ManualClock clock(1000);
  // The message clock is a pointer to a local object, so it is taken back below before the
  // function returns.
  plat::SetMessageClock(&clock);
  Dlg d(false, "jpg", "", 0, kJpeg, {}, true, false);
  Prepare(d);
  std::string afterSpin, beforeDelay, afterDelay, afterFocus, afterEmpty;
  d.steps = {[&](Dlg& s) {
               // One step up from 75 shows 76 in the entry at once, with no time passing.
               static_cast<plat::UpDown*>(s.Control(::QonFileDialog::kIdQualitySpin))->Step(true, 1);
               afterSpin = s.TextOf(::QonFileDialog::kIdQuality);
               s.Type(::QonFileDialog::kIdQuality, "150");
               // One tick short of the delay; the next step reads the entry and then adds the
               // missing tick.
               clock.Advance(999);
             },
             [&](Dlg& s) {
               beforeDelay = s.TextOf(::QonFileDialog::kIdQuality);
               clock.Advance(1);
             },
             [&](Dlg& s) {
               afterDelay = s.TextOf(::QonFileDialog::kIdQuality);
               // The clock stands still from here to the next step, so the correction of 250 to
               // 100 can come only from the loss of focus.
               s.Type(::QonFileDialog::kIdQuality, "250");
               s.GotoControl(s.Control(::CDlgFileSelect::kIdName)->Handle());  // the edit loses the focus
             },
             [&](Dlg& s) {
               afterFocus = s.TextOf(::QonFileDialog::kIdQuality);
               // An emptied entry takes the same delay of 1000 and then reads as 0, the lower end,
               // where 100 was the upper one.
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

// Checks both the box and the static value behind it. The first click sets progressive, the second
// sets Exif DCF and clears progressive, the third sets progressive again and clears Exif DCF.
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
  // In pairs of box state and static value: progressive checked and 1, progressive unchecked while
  // Exif DCF is 1, Exif DCF unchecked and 0.
  EXPECT_EQ(seen, (std::vector<int32_t>{plat::kBstChecked, 1, plat::kBstUnchecked, 1, plat::kBstUnchecked, 0}));
}

// Runs one dialog for each type line and compares the options it leaves enabled or visible.
TEST_F(QonFileDialog, TheTypeChoosesTheOptionsShown) {
  struct Case {
    // The line is also the number of Down presses that reach it from the first entry.
    int32_t line;
    int32_t format;
    bool quality, progressive, exif, gif;
    const char* progressiveText;
  };
  // The BMP row expects the GIF wording as well: the box is hidden there, but its text is still
  // compared.
  const Case cases[] = {{0, 3, true, true, true, false, "プログレッシブJPEG"},
                        {1, 2, false, true, false, true, "インターレスGIF"},
                        {2, 0, false, false, false, false, "インターレスGIF"}};
  for (const Case& c : cases) {
    // A new dialog for each row, while the static choices carry over between rows because SetUp
    // runs once for the whole test.
    Dlg d(false, "", "", 0, kJpeg, {}, true, true);
    Prepare(d);
    // Set before DoModal; the dialog shows the two numbers in its source size text, checked at the
    // end of each pass.
    d.m_imageWidth = 640, d.m_imageHeight = 480;
    bool quality = false, progressive = false, exif = false, gif = false;
    std::string text, size;
    d.steps = {[&](Dlg& s) {
                 plat::Window* type = s.Control(::CDlgFileSelect::kIdType);
                 // Press names no target window, so the type box gets the focus first.
                 s.GotoControl(type->Handle());
                 for (int32_t i = 0; i < c.line; ++i) plat_test::Press(plat::kVkDown);
               },
               [&](Dlg& s) {
                 // The quality entry is judged by being enabled and the other options by being
                 // visible, so it has to exist for every type.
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

// An Ok that has to add the extension only writes the full name into the entry and keeps the
// dialog open; another Ok is needed to accept it. That is why "b" takes two steps, and why the
// last step types the name with its extension to end the dialog.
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
               // Answering No must bring the user back to the dialog instead of closing it.
               openAfterNo = s.IsAlive();
               s.Control(::CDlgFileSelect::kIdName)->SetText("abc.jpg");
               s.Ok();
             }};
  EXPECT_EQ(d.DoModal(), plat::kIdOk);
  EXPECT_EQ(afterFirst, "abc.jpg");
  EXPECT_TRUE(openAfterNo);
  // One question in four presses of Ok: the two that added the extension asked nothing, and
  // abc.jpg does not exist. The assertion stops the test before message 0 is read from an empty
  // record.
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_EQ(std::string(plat::RecordedMessage(0)), work + "/b.jpg は既に存在します。\n上書きしますか？");
  EXPECT_EQ(plat::RecordedMessageButtons(0), plat::MessageButtons::YesNo);
  EXPECT_EQ(plat::RecordedMessageDefaultButton(0), 2);
  EXPECT_EQ(d.GetPathName(), work + "/abc.jpg");
}

// The options are not created at all for opening, and the window is cut to end shortly below the
// Cancel button.
TEST_F(QonFileDialog, AnOpenDialogHasNoOptionsAndEndsBelowCancel) {
  Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
  Prepare(d);
  int32_t bottom = 0, cancelBottom = 0;
  // Starts as true, so a step that did not run fails the check below.
  bool options = true;
  std::vector<std::string> listed;
  d.steps = {[&](Dlg& s) {
    const plat::Rect w = s.GetWindowRect();
    bottom = w.bottom;
    // Both bottoms come from GetWindowRect, so they can be compared directly.
    cancelBottom = s.Control(plat::kIdCancel)->GetWindowRect().bottom;
    options = s.Control(::QonFileDialog::kIdOptionsGroup) != nullptr;
    for (int32_t i = 0; i < s.FileList().List().GetItemCount(); ++i) listed.push_back(s.FileList().RecordAt(i)->name);
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  EXPECT_FALSE(options);
  EXPECT_GT(bottom, cancelBottom);
  // Less than 20 pixels below Cancel leaves no room for the options of the save dialog.
  EXPECT_LT(bottom - cancelBottom, 20);
  // The order of the list is not under test, so the names are sorted before comparing.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"b.jpg", "sub"}));  // "*.*" lists every file
}

namespace {

// The file dialog's worker taking ".jpg" files and the file "k" only; it
// answers every request without a thumbnail.
class JpegOnlyWorker : public QonPreviewWorker<QonNThumbThread> {
public:
  // The thread is ended in this destructor, while the overrides below still exist. Once it has
  // run, a virtual call from the thread would reach the base class instead.
  ~JpegOnlyWorker() override { EndThread(); }
  // The name "k" has no extension and is let through so that a name of one character can be asked
  // for. The comparison is case-sensitive, so ".JPG" is refused.
  bool IsSupportedFile(const std::string& path) override {
    const std::string name = fs::path(path).filename().string();
    return name == "k" || fs::path(path).extension() == ".jpg";
  }

protected:
  int ProcessRequest(QonNFileData* record) override {
    FinishWithoutThumbnail(record);
    return 0;
  }
};

// Puts the worker above in place through MakeWorker and lets a test read the current request, so
// the tests see what was asked for without decoding a picture.
class PreviewFileDialog : public ::QonFileDialog {
public:
  using ::QonFileDialog::QonFileDialog;
  // The list selects the names (none for an empty list) and reports it.
  void Select(const std::vector<std::string>& paths) {
    FileList().SelectByNames(paths);
    // SendMessage returns after the dialog has handled the notification, so Asked and Serial can
    // be read right after Select.
    SendMessage(QonNNotifyMessage(), 6, 0);
  }
  // The path the worker was asked for ("" for none) and the request's serial.
  std::string Asked() const { return Requests().Current() ? Requests().Current()->path : ""; }
  // The record's listIndex field carries the serial here; 0 means there is no current request.
  int32_t Serial() const { return Requests().Current() ? Requests().Current()->listIndex : 0; }

protected:
  std::unique_ptr<QonNThumbThread4> MakeWorker() override { return std::make_unique<JpegOnlyWorker>(); }
};
using PreviewDlg = stepped_test::Stepped<PreviewFileDialog>;

}  // namespace

// Goes through the rows in one dialog, so a refused selection must also drop the request of the
// row before: after l.jpg, b!.jpg has to leave nothing asked.
TEST_F(QonFileDialog, ThePreviewAsksOnlyForExistingReadableFilesWithoutWildcardsAndFollowsLinks) {
  // Besides the plain file there are names with "!" and "*", an extension the worker refuses, a
  // file to be deleted later and the name of one character.
  for (const char* f : {"a.jpg", "b!.jpg", "c*.jpg", "d.txt", "e.jpg", "k"}) std::ofstream(work + "/" + f) << "x";
  fs::create_symlink(work + "/a.jpg", work + "/l.jpg");
  // The canonical path resolves links in the folders above as well, so it can differ from the work
  // path and is expected only for the link l.jpg.
  const std::string a = fs::canonical(work + "/a.jpg").string();
  struct Row {
    const char* select;  // "" selects nothing
    std::string asked;   // the thumbnail asked for, "" none
    bool shown;          // the preview area is visible
  };
  // The area shows for every single selection, even a folder or a refused file, and hides for
  // none. The last row returns to a.jpg because the serial check afterwards selects it again.
  const std::vector<Row> rows = {
      {"a.jpg", work + "/a.jpg", true}, {"l.jpg", a, true},      {"b!.jpg", "", true}, {"c*.jpg", "", true},
      {"d.txt", "", true},    {"sub", "", true},       {"e.jpg", "", true},  {"", "", false},
      {"k", work + "/k", true}, {"a.jpg", work + "/a.jpg", true},
  };
  struct Seen {
    std::string asked;
    bool shown;
    size_t selected;
  };
  std::vector<Seen> seen;
  // The two start values differ, so a step that did not run cannot pass as an unchanged serial.
  int32_t serialBefore = 0, serialAfter = -1;
  PreviewDlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
  Prepare(d);
  d.steps = {[&](PreviewDlg& s) {
    // The list was filled before this, so the entry can still be selected while its file no longer
    // exists.
    fs::remove(work + "/e.jpg");  // listed, then gone
    for (const Row& r : rows) {
      // An empty name must give an empty list, not the path of the work folder with a slash.
      s.Select(*r.select ? std::vector<std::string>{work + "/" + r.select} : std::vector<std::string>{});
      std::vector<std::string> items;
      // The count proves that the name was really selected. Without it, a name missing from the
      // list would also ask for nothing and pass as a refusal.
      s.FileList().CollectSelectedPaths(&items, false);
      seen.push_back({s.Asked(), s.PreviewArea().IsVisible(), items.size()});
    }
    // The same selection again starts nothing new.
    serialBefore = s.Serial();
    s.Select({work + "/a.jpg"});
    serialAfter = s.Serial();
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  ASSERT_EQ(seen.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(seen[i].asked, rows[i].asked) << rows[i].select;
    EXPECT_EQ(seen[i].shown, rows[i].shown) << rows[i].select;
    EXPECT_EQ(seen[i].selected, *rows[i].select ? 1u : 0u) << rows[i].select << " is selected";
  }
  EXPECT_NE(serialBefore, 0);
  // An equal serial shows that the request was left as it was, not replaced by one for the same
  // path.
  EXPECT_EQ(serialAfter, serialBefore);
}

// The same two files are selected without and with the multiple selection flag. Only "k" changes:
// it is asked for in the first dialog and gives an empty path in the second, while a.jpg is asked
// for in both.
TEST_F(QonFileDialog, WithMultipleSelectionAllowedANameOfOneCharacterHasNoPreview) {
  std::ofstream(work + "/k") << "x";
  std::ofstream(work + "/a.jpg") << "x";
  std::vector<std::string> asked;
  for (uint32_t flags : {0u, ::QonFileDialog::kAllowMultiSelect}) {
    PreviewDlg d(true, "*.*", "", flags, "all Files (*.*)|*.*||", {}, false, false);
    Prepare(d);
    d.steps = {[&](PreviewDlg& s) {
      for (const char* f : {"k", "a.jpg"}) {
        s.Select({work + "/" + f});
        asked.push_back(s.Asked());
      }
      s.EndDialog(plat::kIdCancel);
    }};
    EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  }
  const std::string a = work + "/a.jpg", k = work + "/k";
  EXPECT_EQ(asked, (std::vector<std::string>{k, a, "", a}));
}

// Runs the dialog with its own worker and real readers, then measures the painted picture pixel by
// pixel.
TEST_F(QonFileDialog, AJpegMadeByImageMagickIsPreviewedFittedWithItsHalvesInPlaceAndABrokenOneFails) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  // 400 x 280: the left half red, the right half blue.
  const std::string jpeg = work + "/halves.jpg";
  // The rectangle covers columns 200 to 399, exactly half of the 400.
  ASSERT_EQ(std::system(("convert -size 400x280 xc:'#FF0000' -fill '#0000FF' -draw 'rectangle 200,0 399,279' "
                         "-quality 95 '" + jpeg + "'").c_str()),
            0);
  // The extension is right and the content is not, so the failure has to come from decoding.
  std::ofstream(work + "/broken.jpg") << "not a JPEG";
  brelpreview::TileStore store;
  ASSERT_TRUE(store.Ok());
  breldraw::Painter painter;
  QonBGIORAccessAllNoExifDLL readers;
  QonBMDeviceAccess devices;
  // The choosers are pointers to the local objects above, so they are reset after the dialog has
  // ended and before those objects go.
  QonNSetReaderChooser(&readers);
  QonNSetDeviceChooser(&devices);
  struct Seen {
    int32_t w = 0, h = 0;
    plat::Rect painted;
    plat::ColorRef left = 0, right = 0;
  } seen;
  // Each flag starts with the value that fails its check.
  bool thumbnail = false, brokenFailed = false, brokenThumbnail = true;
  Dlg d(true, "*.*", "", 0, "all Files (*.*)|*.*||", {}, false, false);
  Prepare(d);
  d.steps = {[&](Dlg& s) {
    s.FileList().SelectByNames({jpeg});
    s.SendMessage(QonNNotifyMessage(), 6, 0);
    // The thumbnail is made on another thread, so messages are pumped until it is there. The limit
    // of 5000 rounds with a sleep of 1 ms turns a missing thumbnail into a failed check instead of
    // an endless wait.
    for (int32_t i = 0; i < 5000 && !s.Preview().thumbnail; ++i) {
      plat::SleepMs(1);
      plat_test::Pump();
    }
    thumbnail = s.Preview().thumbnail != nullptr;
    s.PreviewArea().InvalidateRect(nullptr, true);
    auto top = plat_test::Picture(s);
    ASSERT_TRUE(top);
    const plat::Rect wr = s.GetWindowRect();
    // The captured picture covers the whole window, so the preview's client origin is taken on the
    // screen and the window's corner subtracted from it when a pixel is read.
    const plat::Point o = s.PreviewArea().ClientToScreen({0, 0});
    const plat::Rect c = s.PreviewArea().GetClientRect();
    seen.w = c.Width();
    seen.h = c.Height();
    auto at = [&](int32_t x, int32_t y) { return top->GetPixel(o.x - wr.left + x, o.y - wr.top + y) & 0xFFFFFF; };
    const plat::ColorRef face = plat::GetSysColor(plat::kColorButtonFace);
    // The box starts inside out, so the first pixel that differs from the button face sets all
    // four sides. Right and bottom are exclusive. If nothing was painted, the width stays negative
    // and fails the comparison.
    plat::Rect r{seen.w, seen.h, 0, 0};
    for (int32_t y = 0; y < seen.h; ++y)
      for (int32_t x = 0; x < seen.w; ++x)
        if (at(x, y) != face)
          r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1), std::max(r.bottom, y + 1)};
    seen.painted = r;
    // A quarter and three quarters across are the middles of the two halves: for a box from 0 to
    // 400 that is 100 and 300, well away from the colour edge at 200.
    seen.left = at((r.left * 3 + r.right) / 4, (r.top + r.bottom) / 2);
    seen.right = at((r.left + r.right * 3) / 4, (r.top + r.bottom) / 2);
    // A file the reader cannot decode ends with the failed icon.
    s.FileList().SelectByNames({work + "/broken.jpg"});
    s.SendMessage(QonNNotifyMessage(), 6, 0);
    for (int32_t i = 0; i < 5000 && !s.Preview().failed; ++i) {
      plat::SleepMs(1);
      plat_test::Pump();
    }
    brokenFailed = s.Preview().failed;
    // The thumbnail of the file shown before must be gone as well, not left beside the failure.
    brokenThumbnail = s.Preview().thumbnail != nullptr;
    s.EndDialog(plat::kIdCancel);
  }};
  EXPECT_EQ(d.DoModal(), plat::kIdCancel);
  QonNSetReaderChooser(nullptr);
  QonNSetDeviceChooser(nullptr);
  ASSERT_TRUE(thumbnail) << "the worker made a thumbnail of the JPEG";
  // The aspect 10:7 fitted into the area and centred (one pixel of rounding).
  const double scale = std::min(seen.w / 400.0, seen.h / 280.0);
  // In an area of 200 x 200 the scale is the smaller of 0.5 and 0.71, which gives 200 x 140 with
  // 30 free rows above.
  const int32_t fw = int32_t(std::lround(400 * scale)), fh = int32_t(std::lround(280 * scale));
  EXPECT_NEAR(seen.painted.Width(), fw, 1);
  EXPECT_NEAR(seen.painted.Height(), fh, 1);
  EXPECT_NEAR(seen.painted.left, (seen.w - fw) / 2, 1);
  EXPECT_NEAR(seen.painted.top, (seen.h - fh) / 2, 1);
  // A ColorRef holds red in its lowest byte and blue in the third.
  auto red = [](plat::ColorRef c) { return int32_t(c & 0xFF); };
  auto blue = [](plat::ColorRef c) { return int32_t((c >> 16) & 0xFF); };
  // The limits of 200 and 60 leave room for the losses of JPEG and of scaling.
  EXPECT_GT(red(seen.left), 200);
  EXPECT_LT(blue(seen.left), 60);
  EXPECT_GT(blue(seen.right), 200);
  EXPECT_LT(red(seen.right), 60);
  EXPECT_TRUE(brokenFailed);
  EXPECT_FALSE(brokenThumbnail);
}

}  // namespace file_dialog_test
