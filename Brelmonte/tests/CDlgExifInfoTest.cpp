// The Exif information window over the program's library: its first place
// and size, the two modes with their column widths kept across a reopening,
// the row kinds and colours (golden pictures) and refills only on a new
// record or a forced fill. Frames are small JPEG files tagged by exiftool.
#include "Brelmonte/CDlgExifInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/tests/BrelmonteLibraryFixture.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGTiffExifData.h"
#include "platform/tests/RequiredTool.h"
#include "ui/ListView.h"
#include "ui/WindowMessages.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/tests/GoldenImage.h"

#ifndef QON_RESOURCES_DIR
#define QON_RESOURCES_DIR QON_GOLDEN_DIR "/../../../resources"
#endif

namespace fs = std::filesystem;

namespace {

// mkdtemp replaces the X characters in the string itself, so f holds the real path afterwards.
// Failure gives an empty string, which the callers test for.
std::string TempFolder() {
  std::string f = (fs::temp_directory_path() / "qon-exifwin-XXXXXX").string();
  return mkdtemp(f.data()) ? f : std::string();
}

// The left w pixels of a picture.
std::shared_ptr<plat::Bitmap> LeftPart(const plat::Bitmap& b, int32_t w) {
  auto out = plat::Bitmap::CreateSection(w, b.Height(), 32);
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < w; ++x) out->SetPixel(x, y, b.GetPixel(x, y));
  return out;
}

// A missing tool makes the shell return a non-zero status, so it looks the same as a failed
// command: false.
bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class ExifWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    lib = std::make_unique<breltest::LibraryStart>(dir, 64, false);
    ASSERT_TRUE(lib->Ok());
  }
  void TearDown() override {
    // The window goes first because it was handed a bare pointer to the record. The library
    // outlives both, and the folder is removed last.
    dlg.reset();
    record.reset();
    lib.reset();
    fs::remove_all(dir);
  }
  void Open() {
    // A second call replaces the earlier window object, which is how a test reopens the window.
    dlg = std::make_unique<CDlgExifInfo>(nullptr);
    ASSERT_TRUE(dlg->CreateFromTemplateId(CDlgExifInfo::kTemplateId, nullptr));
    dlg->ShowWindow(plat::kSwShow);
    plat_test::Pump();
  }
  // The suite's tagged JPEG frame with a fixed time stamp, made once (the
  // tools are slow to start); empty when the tools are missing.
  static std::string& SuiteFrame() {
    // The static local is set on the first call only. A failure is remembered too, as the empty
    // string, so later tests don't try the tools again.
    static std::string frame = [] {
      const std::string folder = TempFolder();
      const std::string f = folder + "/frame.jpg";
      // touch has to be the last step, because exiftool rewrites the file and would leave a new
      // modification time.
      const bool ok = !folder.empty() && Shell("convert -size 32x24 xc:'#336699' '" + f + "'") &&
                      Shell("exiftool -q -overwrite_original -n -Make=Maker -Model=ModelX -ExposureTime=0.01 "
                            "-FNumber=4 -ISO=200 -FocalLength=35 -DateTimeOriginal='2020:01:02 03:04:05' '" + f + "'") &&
                      Shell("touch -d '2020-01-02 03:04:05' '" + f + "'");
      return ok ? f : std::string();
    }();
    return frame;
  }
  static void TearDownTestSuite() {
    if (!SuiteFrame().empty()) fs::remove_all(fs::path(SuiteFrame()).parent_path());
  }
  // A copy of the suite's frame (time stamp kept) in the test's folder.
  bool MakeFrame(const std::string& name = "frame.jpg") {
    // The name may contain subfolders, which are created before the copy. An error there is not
    // looked at, since cp then fails and gives false.
    const std::string f = dir + "/" + name;
    std::error_code ec;
    fs::create_directories(fs::path(f).parent_path(), ec);
    if (SuiteFrame().empty() || !Shell("cp -p '" + SuiteFrame() + "' '" + f + "'")) return false;
    QonYPathSpecA path;
    if (path.SetPath(f.c_str()) != 0) return false;
    record = std::make_unique<BrelmonteFileData>(&path, 1, 0);
    // Both SetPath and SelectFile report success as 0.
    return record->SelectFile(path) == 0;
  }
  plat::ListView& List() { return *dlg->List(); }
  // Filled while the fixture is constructed, so SetUp can already test it and hand it to the
  // library.
  std::string dir = TempFolder();
  plat_test::DialogScope scope;
  std::unique_ptr<breltest::LibraryStart> lib;
  std::unique_ptr<CDlgExifInfo> dlg;
  std::unique_ptr<BrelmonteFileData> record;
};

}  // namespace

namespace suites {
using CDlgExifInfo = ExifWindow;

// The alias makes the fixture carry the window's name here, so the window class itself is written
// ::CDlgExifInfo.
TEST_F(CDlgExifInfo, WithoutASavedPlaceItOpens533By300) {
  Open();
  const plat::Rect r = dlg->GetWindowRect();
  EXPECT_EQ(r.Width(), 533);
  EXPECT_EQ(r.Height(), 300);
  EXPECT_GT(r.left, 0);
  EXPECT_GE(r.top, 1);
  EXPECT_EQ(dlg->GetViewMode(), 0);
  EXPECT_EQ(List().ColumnCount(), 2);
  // Release mode: the item controls and the check boxes stay hidden.
  for (int32_t id : {::CDlgExifInfo::kIdItems, ::CDlgExifInfo::kIdAbsentTags, ::CDlgExifInfo::kIdReleaseMode})
    EXPECT_FALSE(plat::Window::FromHandle(dlg->GetDlgItem(id))->IsVisible()) << id;
}

TEST_F(CDlgExifInfo, ModesRebuildTheColumnsWithTheirWidthsAndAReopeningRestoresThem) {
  Open();
  dlg->SelectMode(1);
  ASSERT_EQ(dlg->GetViewMode(), 1);
  ASSERT_EQ(List().ColumnCount(), 4);
  // These widths differ from one another, so a mix-up between columns would show.
  List().SetColumnWidth(0, 111);
  List().SetColumnWidth(1, 61);
  List().SetColumnWidth(2, 71);
  // Leaving mode 1 removes its columns, so the widths found on the return must have been kept
  // elsewhere than in the list.
  dlg->SelectMode(0);
  EXPECT_EQ(List().ColumnCount(), 2);
  dlg->SelectMode(1);
  ASSERT_EQ(List().ColumnCount(), 4);
  EXPECT_EQ(List().GetColumnWidth(0), 111);
  EXPECT_EQ(List().GetColumnWidth(1), 61);
  EXPECT_EQ(List().GetColumnWidth(2), 71);
  dlg->SetWindowPos(plat::WindowHandle{}, 30, 40, 600, 320, plat::kSwpNoZOrder);
  // The checks below read the environment, so the window must be destroyed first to have its mode,
  // widths and place stored there.
  dlg->DestroyWindow();
  const QonGEnvironment& env = GetQonGGlobal()->environment;
  EXPECT_EQ(env.ModeExifInfoDialog, 1);
  // One array serves both modes: two widths for mode 0, then four for mode 1. Index 2 is therefore
  // the first column of mode 1, set to 111 above.
  ASSERT_EQ(env.ColumnExifInfoDialog.GetCount(), 6);
  EXPECT_EQ(*env.ColumnExifInfoDialog.At(2), 111);
  EXPECT_EQ(env.DialogRect.At(::CDlgExifInfo::kRectSlot)->left, 30);

  // This is a new window object, so the mode, widths and place can only come from the stored
  // settings.
  Open();
  EXPECT_EQ(dlg->GetViewMode(), 1);
  ASSERT_EQ(List().ColumnCount(), 4);
  EXPECT_EQ(List().GetColumnWidth(0), 111);
  EXPECT_EQ(List().GetColumnWidth(2), 71);
  const plat::Rect r = dlg->GetWindowRect();
  EXPECT_TRUE(r.left == 30 && r.top == 40 && r.Width() == 600 && r.Height() == 320);
}

TEST_F(CDlgExifInfo, WithoutDataEveryRowIsGreyAndSeparatorsAreGrey) {
  Open();
  ASSERT_GT(dlg->RowKinds().size(), 0u);
  for (uint8_t k : dlg->RowKinds()) EXPECT_EQ(k, ::CDlgExifInfo::kKindGrey);
  EXPECT_FALSE(List().IsWindowEnabled());
  plat_test::Pump();
  EXPECT_EQ(plat_test::CompareWithGolden("CDlgExifInfo_noData", *dlg->Compose()), "");

  if (!MakeFrame()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  dlg->SetFileData(record.get());
  EXPECT_TRUE(List().IsWindowEnabled());
  // The flags work in opposite ways: sawValue must be turned on by the "ModelX" row having kind 0,
  // while sawGreyEmpty stays true until a row without a value is not grey.
  bool sawValue = false, sawGreyEmpty = true;
  for (int32_t r = 0; r < List().GetItemCount(); ++r) {
    const std::string value = List().GetItemText(r, 1);
    const uint8_t kind = dlg->RowKinds()[size_t(r)];
    if (value == QonGTiffExifData::kNoValueText) sawGreyEmpty = sawGreyEmpty && kind == ::CDlgExifInfo::kKindGrey;
    if (value == "ModelX") sawValue = kind == 0;
  }
  EXPECT_TRUE(sawValue);
  EXPECT_TRUE(sawGreyEmpty);
  plat_test::Pump();
  // The labels with the row colours (the values hold the test's folder).
  const int32_t labels = List().ClientToScreen({List().GetColumnWidth(0), 0}).x - dlg->GetWindowRect().left;
  // The cut is the right edge of column 0, measured from the window's left edge. With the window
  // at x 100, the list's client area at 110 and a column of 150, the left 160 pixels are compared.
  EXPECT_EQ(plat_test::CompareWithGolden("CDlgExifInfo_frame", *LeftPart(*dlg->Compose(), labels)), "");
}

// The file's name and folder are shown as they are on disk, in both views,
// beside labels given as code page 932 (a name read as code page 932
// would garble: "桜" as "譁ｪ").
TEST_F(CDlgExifInfo, TheNameAndFolderRowsShowTheNamesOnDisk) {
  Open();
  if (!MakeFrame("写真/二〇二六年/桜_nikon.jpg")) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  dlg->SetFileData(record.get());
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode == 0 ? "simple view" : "detailed view");
    dlg->SelectMode(mode);
    // The value is in the last column of both views: column 1 of two in the simple view, column 3
    // of four in the detailed one.
    const int32_t last = List().ColumnCount() - 1;
    std::string name, folder;
    for (int32_t r = 0; r < List().GetItemCount(); ++r) {
      // The labels are matched with their four leading spaces, which belong to the row's text.
      const std::string label = List().GetItemText(r, 0);
      if (label == "    ファイル名") name = List().GetItemText(r, last);
      if (label == "    フォルダ") folder = List().GetItemText(r, last);
    }
    EXPECT_EQ(name, "桜_nikon.jpg");
    EXPECT_EQ(folder, dir + "/写真/二〇二六年");
  }
}

TEST_F(CDlgExifInfo, TheSameRecordIsNotRefilledUnlessForced) {
  Open();
  if (!MakeFrame()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  dlg->SetFileData(record.get());
  // The counts below are relative to this first fill, so fills made while the window opened don't
  // matter.
  const int32_t fills = dlg->FillCount();
  dlg->SetFileData(record.get());
  dlg->Refresh();
  EXPECT_EQ(dlg->FillCount(), fills);
  dlg->SelectMode(1);  // a mode change forces
  EXPECT_EQ(dlg->FillCount(), fills + 1);
  // Hiding adds no fill of its own; the pair raises the count by one.
  dlg->ShowWindow(plat::kSwHide);
  dlg->ShowWindow(plat::kSwShow);  // so does showing
  EXPECT_EQ(dlg->FillCount(), fills + 2);
  // Null counts as a change of record, so the list is filled once more.
  dlg->SetFileData(nullptr);
  EXPECT_EQ(dlg->FillCount(), fills + 3);
}

TEST_F(CDlgExifInfo, SizingKeepsTheMinimumSize) {
  Open();
  const plat::Rect now = dlg->GetWindowRect();
  const int32_t L = now.left, T = now.top;
  struct Case {
    int32_t edge;
    plat::Rect proposed, want;
  };
  // The edges are numbered as in WM_SIZING: 1 left, 2 right, 5 top right, 6 bottom, 7 bottom left.
  // The minimum is 230 by 300. A right edge dragged to L + 100 is moved out to L + 230, but a left
  // edge that goes too far returns to the window's present left: from L + 500 to L, not to L +
  // 370.
  for (const Case& c : {Case{2, {L, T, L + 100, T + 400}, {L, T, L + 230, T + 400}},
                        Case{1, {L + 500, T, L + 600, T + 400}, {L, T, L + 600, T + 400}},
                        Case{6, {L, T, L + 400, T + 10}, {L, T, L + 400, T + 300}},
                        Case{5, {L, T + 200, L + 100, T + 300}, {L, T, L + 230, T + 300}},
                        Case{7, {L + 300, T, L + 400, T + 10}, {L, T, L + 400, T + 300}}}) {
    plat::Rect r = c.proposed;
    // The handler corrects the rectangle in place through the pointer, so r holds the result after
    // the call.
    dlg->SendMessage(0x0214, plat::WParam(c.edge), plat::LParam(&r));
    EXPECT_TRUE(r.left == c.want.left && r.top == c.want.top && r.right == c.want.right && r.bottom == c.want.bottom)
        << c.edge << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

}  // namespace suites
