// The detailed develop dialog: its information list, the green-balance,
// demosaic and zipper groups, page switching, and its picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/tests/CDlgControlFakes.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonE/develop/tests/DevelopTestDng.h"
#include "ui/tests/GoldenImage.h"
#include "platform/tests/TempFolder.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"

namespace dlgc_test {

// The helpers read results back from outside the dialog, from its list control and from the calls
// the controller recorded, so a test compares what a user or the controller would get and not
// private state.
class CDlgControl : public DialogFixture {
protected:
  // Returns one text per row of the given column. A missing list gives an empty vector, which then
  // differs from the expected rows and fails the test instead of crashing it.
  std::vector<std::string> Column(int32_t sub) {
    std::vector<std::string> out;
    plat::ListView* l = dlg->InfoList();
    for (int32_t i = 0; l && i < l->GetItemCount(); ++i) out.push_back(l->GetItemText(i, sub));
    return out;
  }
  int32_t Count(const std::string& call) const {
    int32_t n = 0;
    // The comparison is 0 or 1, so the sum counts calls with exactly this text. "Function 0" does
    // not match "Function 1".
    for (const std::string& c : controller.calls) n += c == call;
    return n;
  }
};

namespace {
// A std::string must not be built from a null pointer, so a string without text is turned into ""
// first.
std::string S(const QonZStringEx2& s) { return s.GetString() ? s.GetString() : ""; }

// A small CFA DNG (the develop tests' writer) at path.
bool WriteDng(const std::string& path) {
  // 16 by 16 is 256 samples of the same value; the tests here look at the tags of the file, not at
  // its image.
  std::vector<uint16_t> mosaic(16 * 16, 1000);
  return qontest::WriteFileBytes(path, qontest::MakeCfaDng(mosaic.data(), 16, 16, 0));
}

// The frame record of a file; its raw file data is the appendix given.
std::unique_ptr<BrelmonteFileData> RecordOf(const std::string& path, const QonGDevelopParamAppendix* a) {
  QonYPathSpecA p;
  p.SetPath(path.c_str());
  auto r = std::make_unique<BrelmonteFileData>(&p, 1, 0);
  r->GetMainPathA(nullptr);  // the kind is known
  // The record gets a heap copy, so the caller's appendix may be a local that is changed or ends
  // first.
  if (a) r->RawAppendix.SetLocked(new QonGDevelopParamAppendix(*a));
  return r;
}

QonGDevelopParamAppendix Shot(const char* camera, double iso, double time, double f) {
  QonGDevelopParamAppendix a;
  a.SetCameraName(camera);
  a.SetISO(iso);
  a.SetExposureTime(time);
  a.SetFNumber(f);
  return a;
}

// The numbers of a text ("1/250" is 0.004, "F5.6" 5.6, " 200" 200).
double NumberOf(const std::string& text) {
  // Letters and blanks are dropped before parsing. "N/A" keeps only its slash and becomes 0/0,
  // which is NaN, so an N/A row fails the number checks and cannot pass as zero.
  std::string t;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '/') t += c;
  const size_t slash = t.find('/');
  if (slash == std::string::npos) return std::atof(t.c_str());
  // "1/250" is split at the slash: atof gives 1 and 250, and the quotient is 0.004.
  return std::atof(t.substr(0, slash).c_str()) / std::atof(t.substr(slash + 1).c_str());
}
}  // namespace

// UpdateInfoList takes the set first and the frame record second. The record fills column 1 and
// the set column 2, and a null argument blanks its column.
TEST_F(CDlgControl, InfoListFillsTheColumnOfEachSourceGiven) {
  const std::vector<std::string> items = {"CAMERA", "ISO", "Shutter Speed", "Aperture FNo", "Tiff/Exif OT"};
  EXPECT_EQ(Column(0), items);  // from OnInitDialog, two nulls
  EXPECT_EQ(Column(1), std::vector<std::string>(5, ""));

  qon_test::TempFolder tmp;
  ASSERT_TRUE(WriteDng(tmp.Path() + "/frame.dng"));
  const QonGDevelopParamAppendix shot = Shot("CAM-1", 200, 1.0 / 250, 5.6);
  auto record = RecordOf(tmp.Path() + "/frame.dng", &shot);
  ASSERT_TRUE(record->IsRaw);
  dlg->UpdateInfoList(nullptr, record.get());
  std::vector<std::string> raw = Column(1);
  ASSERT_EQ(raw.size(), 5u);
  // The wording of this row is not fixed here, only that it is not N/A. It is then blanked so that
  // the other four can be compared in one go.
  EXPECT_NE(raw[4], "N/A");  // a DNG is a Tiff/Exif file
  raw[4] = "";
  // The ISO is padded to four characters: 200 comes with a leading blank, while 1600 below has
  // none.
  EXPECT_EQ(raw, (std::vector<std::string>{"CAM-1", " 200", S(FormatExposureTimeText(1.0 / 250)),
                                           S(FormatFNumberText(5.6)), ""}));
  EXPECT_EQ(Column(2), std::vector<std::string>(5, ""));
  // A file without Tiff/Exif data (and so without raw data).
  ASSERT_TRUE(qontest::WriteFileBytes(tmp.Path() + "/junk.dng", std::vector<uint8_t>(64, 0)));
  // With a record given but nothing readable in it, the rows say N/A. They are blank only when no
  // record is given at all.
  auto junk = RecordOf(tmp.Path() + "/junk.dng", nullptr);
  dlg->UpdateInfoList(nullptr, junk.get());
  EXPECT_EQ(Column(1), std::vector<std::string>(5, "N/A"));

  // An empty camera name and a zero ISO, shutter or F number are N/A.
  struct Case {
    QonGDevelopParamAppendix shot;
    std::vector<std::string> own;
  } cases[] = {
      {Shot("", 0, 0, 0), {"N/A", "N/A", "N/A", "N/A", ""}},
      {Shot("B", 1600, 2.0, 11), {"B", "1600", S(FormatExposureTimeText(2.0)), S(FormatFNumberText(11)), ""}},
  };
  // Column 1 still holds the N/A texts of the junk file when the first case runs, so the check on
  // it shows that a null record clears old rows. The last row of column 2 stays blank because a
  // set brings no file.
  for (const Case& c : cases) {
    QonGDevelopParam set;
    set.SetAppendix(&c.shot);
    dlg->UpdateInfoList(&set, nullptr);
    EXPECT_EQ(Column(2), c.own);
    EXPECT_EQ(Column(1), std::vector<std::string>(5, ""));
  }
}

// Exiftool writes the tags and reads them back, so the expected numbers come from a program other
// than the code under test.
TEST_F(CDlgControl, InfoListAgreesWithExiftoolOnATaggedDng) {
  if (plat_test::FindOnPath("exiftool").empty()) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  qon_test::TempFolder tmp;
  const std::string path = tmp.Path() + "/tagged.dng";
  ASSERT_TRUE(WriteDng(path));
  // The start value is not 0, so a run that never sets the status fails the check below.
  int status = -1;
  plat_test::RunAndRead({"exiftool", "-q", "-overwrite_original", "-Model=TAGCAM", "-ISO=400",
                         "-ExposureTime=1/125", "-FNumber=4.5", path},
                        &status);
  ASSERT_EQ(status, 0);
  // With -n and -s3 exiftool prints bare numbers, one a line, in the order asked for. The
  // extraction below relies on that order.
  std::istringstream peer(plat_test::RunAndRead({"exiftool", "-n", "-s3", "-ISO", "-ExposureTime", "-FNumber", path}));
  double iso = 0, time = 0, f = 0;
  peer >> iso >> time >> f;
  // One product checks three values: a tag that is missing or cannot be read leaves a zero, and
  // the product is then 0.
  ASSERT_GT(iso * time * f, 0.0);

  QonYPathSpecA p;
  p.SetPath(path.c_str());
  BrelmonteFileData record(&p, 1, 0);
  record.GetKindFlag();
  EXPECT_TRUE(record.IsRaw);
  record.IsRaw = 1;
  dlg->UpdateInfoList(nullptr, &record);
  const std::vector<std::string> raw = Column(1);
  ASSERT_EQ(raw.size(), 5u);
  EXPECT_EQ(NumberOf(raw[1]), iso);
  // The shutter text may be rounded, so it gets a relative tolerance of a thousandth: for 1/125,
  // or 0.008, that is 0.000008. The ISO must match exactly.
  EXPECT_NEAR(NumberOf(raw[2]), time, time * 1e-3);
  EXPECT_NEAR(NumberOf(raw[3]), f, 1e-9);
  EXPECT_NE(raw[4], "N/A");
}

TEST_F(CDlgControl, ManualGreenBalanceOutOfRangeIsClampedWithTheMessageAndStored) {
  auto set = panel_test::Fixture();
  // The four presets are made valid because a group with fewer than two is disabled, and its boxes
  // would not be read back.
  MakeValid(set->tmc, {0, 1, 2, 3});
  set->tmc.SetMethod(3);
  Show(*set);
  EXPECT_TRUE(Enabled(*dlg, Dialog::kIdGrB));
  // 1000 is one above the upper limit of 999. The 12 in the other box is in range and must come
  // through untouched, without a message of its own.
  SetTextOf(*dlg, Dialog::kIdGrB, "1000");
  SetTextOf(*dlg, Dialog::kIdGbR, "12");
  QonGDevelopParam* held = dlg->GetDevelopParam();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{"混色補正 GrB は、0 ～ 999 までで指定してください"});
  EXPECT_EQ(held->tmc.GetAt(3)->FactGrB, 999);
  EXPECT_EQ(held->tmc.GetAt(3)->FactGbR, 12);
  EXPECT_EQ(int32_t(held->tmc.GetMethod()), 3);
  // The box must show the clamped number too, or the screen and the held set would disagree.
  EXPECT_EQ(TextOf(*dlg, Dialog::kIdGrB), "999");
}

TEST_F(CDlgControl, TmcMethodButtonsEnableTheirControls) {
  auto set = panel_test::Fixture();
  MakeValid(set->tmc, {0, 1, 2, 3});
  set->tmc.SetMethod(0);
  Show(*set);
  struct Case {
    int32_t button;
    bool labels, manual;
  } cases[] = {{1011, true, false}, {1015, false, true}, {1014, false, false}, {1010, false, false}};
  // The clicks start away from the button of method 0 and end on it, so the method read back after
  // the loop is 0 again. Buttons 1014 and 1010 must switch off what 1015 has enabled before them.
  for (const Case& c : cases) {
    Click(*dlg, c.button);
    EXPECT_EQ(Enabled(*dlg, 1012), c.labels) << c.button;
    EXPECT_EQ(Enabled(*dlg, 1013), c.labels) << c.button;
    for (int32_t id : {1016, 1017, 1022, 1018, 1019, 1025, 1026}) EXPECT_EQ(Enabled(*dlg, id), c.manual) << id;
  }
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->tmc.GetMethod()), 0);
}

TEST_F(CDlgControl, GroupsWithFewerThanTwoPresetsAreDisabledAndNeverReadBack) {
  auto set = panel_test::Fixture();  // one Tmc and one zipper preset; demosaic usable
  // The method is noted before the dialog sees the set, so the later comparison does not depend on
  // anything the dialog does.
  const int32_t dcMethod = int32_t(set->dc.GetMethod());
  Show(*set);
  for (int32_t id : Dialog::kTmcRadioIds) EXPECT_FALSE(Enabled(*dlg, id)) << id;
  for (int32_t id : Dialog::kDcRadioIds) EXPECT_FALSE(Enabled(*dlg, id)) << id;
  // Whatever the buttons say.
  dlg->tmcMethodIndex = 3;
  // The button fields are set by hand to choices the disabled groups do not offer. GetDevelopParam
  // must leave the methods of both groups as they were and give no message.
  dlg->m_dcMethod = 0;
  dlg->RefreshControls();
  QonGDevelopParam* held = dlg->GetDevelopParam();
  EXPECT_EQ(int32_t(held->tmc.GetMethod()), int32_t(set->tmc.GetMethod()));
  EXPECT_EQ(int32_t(held->dc.GetMethod()), dcMethod);
  EXPECT_TRUE(Messages().empty());
  // Without a set every group is off and nothing is answered.
  dlg->SetDevelopParam(nullptr);
  EXPECT_EQ(dlg->GetDevelopParam(), nullptr);
  EXPECT_FALSE(Enabled(*dlg, Dialog::kIdTmcBox));
  for (int32_t id : Dialog::kDaRadioIds) EXPECT_FALSE(Enabled(*dlg, id)) << id;
}

// Methods 7 and 8 have no button of their own. Both check button 1049, index 0, and reading the
// dialog back stores 6, so showing such a set and taking it back changes its method.
TEST_F(CDlgControl, DemosaicMethodsSevenAndEightShowAsOneSixAndReadBackAsSix) {
  for (int32_t method : {7, 8}) {
    auto set = panel_test::Fixture();
    MakeValid(set->da, {8});
    set->da.SetMethod(method);
    Show(*set);
    EXPECT_EQ(dlg->m_daIndex, 0);
    EXPECT_EQ(Checked(*dlg, 1049), plat::kBstChecked);
    for (int32_t id : {1050, 1051, 1052}) EXPECT_FALSE(Enabled(*dlg, id)) << method;
    EXPECT_EQ(int32_t(dlg->GetDevelopParam()->da.GetMethod()), 6) << method;
  }
}

TEST_F(CDlgControl, DemosaicSlidersPreviewOnEveryMoveButNotOnRelease) {
  auto set = panel_test::Fixture();
  Show(*set);
  Click(*dlg, Dialog::kIdPreview);  // Preview on (applies once)
  ASSERT_EQ(Count("Function 0"), 1);
  // Each pass scrolls to another position, 100 to 108, so a missing preview cannot be explained by
  // an unchanged value.
  for (uint32_t code = 0; code <= 8; ++code) {
    controller.calls.clear();
    Scroll(*dlg, Dialog::kIdLpf16, code, 100 + int32_t(code));
    // The conditional operator binds last: either of the two release codes expects 0 calls, and
    // each other code expects exactly 1.
    EXPECT_EQ(Count("Function 0"), code == plat::kTbThumbPosition || code == plat::kTbEndTrack ? 0 : 1) << code;
  }
  // The slider's value reaches the held set.
  EXPECT_EQ(dlg->GetDevelopParam()->da.GetAt(6)->lpfLevel, 108);
  // Preview off: nothing until a develop button.
  Click(*dlg, Dialog::kIdPreview);
  // The calls are cleared after the click, so that only the scroll that follows is judged.
  controller.calls.clear();
  Scroll(*dlg, Dialog::kIdLpf16, plat::kTbThumbTrack, 50);
  EXPECT_TRUE(controller.calls.empty());
  Click(*dlg, Dialog::kIdDevelop);
  Click(*dlg, Dialog::kIdDevelopAndSave);
  EXPECT_EQ(controller.calls, (std::vector<std::string>{"Function 0", "Develop 0"}));
}

TEST_F(CDlgControl, PageButtonsOfTheDialogAlwaysRunAndThoseOfAPageOnlyOnAChange) {
  Show(*panel_test::Fixture());
  // The place is taken while the dialog itself is in view; each page must later cover exactly this
  // rectangle.
  const plat::Rect place = cbrel::RectInParent(*dlg);
  PageButton(0);  // "1" on the dialog: shown again
  EXPECT_TRUE(dlg->IsShown());
  // A null current page means that the dialog itself is the page in view.
  EXPECT_EQ(dlg->CurrentPage(), nullptr);

  PageButton(1);  // "2"
  brelwin::CDlgControlPage* page2 = dlg->CurrentPage();
  ASSERT_NE(page2, nullptr);
  EXPECT_NE(dynamic_cast<brelwin::CDlgControl2*>(page2), nullptr);
  EXPECT_FALSE(dlg->IsShown());
  EXPECT_TRUE(page2->IsShown());
  EXPECT_EQ(cbrel::RectInParent(*page2), place);
  EXPECT_EQ(page2->m_pageRadio, 1);

  PageButton(1);  // its own button: nothing
  // The same pointer shows that the page was kept and not made again.
  EXPECT_EQ(dlg->CurrentPage(), page2);
  PageButton(2);  // "3"
  ASSERT_NE(dlg->CurrentPage(), nullptr);
  EXPECT_NE(dynamic_cast<brelwin::CDlgControl3*>(dlg->CurrentPage()), nullptr);
  PageButton(0);  // back to the dialog
  EXPECT_EQ(dlg->CurrentPage(), nullptr);
  EXPECT_TRUE(dlg->IsShown());
  EXPECT_EQ(dlg->m_page, 0);

  // Every button of the dialog makes its page, and the page's "1" comes back.
  for (int32_t i = 1; i <= 5; ++i) {
    PageButton(i);
    ASSERT_NE(dlg->CurrentPage(), nullptr) << i;
    EXPECT_EQ(dlg->CurrentPage()->OwnPage(), i);
    EXPECT_EQ(cbrel::RectInParent(*dlg->CurrentPage()), place);
    // Going back after each page makes the next button pressed one of the dialog's own. The step
    // from "2" to "3" above covered a page's buttons.
    PageButton(0);
    EXPECT_EQ(dlg->CurrentPage(), nullptr) << i;
    EXPECT_TRUE(dlg->IsShown()) << i;
  }

  // ShowWithPages hides and shows the dialog with its page.
  PageButton(2);
  dlg->ShowWithPages(plat::kSwHide);
  EXPECT_FALSE(dlg->CurrentPage()->IsShown());
  dlg->ShowWithPages(plat::kSwShow);
  EXPECT_TRUE(dlg->CurrentPage()->IsShown());
}

TEST_F(CDlgControl, APageThatCannotBeMadeLeavesTheDialogInView) {
  Show(*panel_test::Fixture());
  // The factory is set on the class and not on this dialog, so it outlives the test unless taken
  // out; the null at the end does that.
  Dialog::SetPageFactory([](Dialog* owner, int32_t page) -> brelwin::CDlgControlPage* {
    return page == 3 ? nullptr : Dialog::MakeDefaultPage(owner, page);
  });
  PageButton(2);  // "3"
  ASSERT_NE(dlg->CurrentPage(), nullptr);
  // The switch starts from page "3", which is gone by the time the making of "4" fails. The dialog
  // must come back, or nothing would be in view.
  PageButton(3);  // "4": none made
  EXPECT_EQ(dlg->CurrentPage(), nullptr);
  EXPECT_TRUE(dlg->IsShown());
  dlg->SelectPage(9, false);  // no such page
  EXPECT_TRUE(dlg->IsShown());
  Dialog::SetPageFactory(nullptr);
}

TEST_F(CDlgControl, TheHeldSetCarriesThePagesGroupsAcrossSwitches) {
  auto set = panel_test::Fixture();
  set->isRaw = 1;  // sets compare their groups only when raw
  Show(*set);
  PageButton(2);  // sharpness
  auto* page = dynamic_cast<brelwin::CDlgControl3*>(dlg->CurrentPage());
  ASSERT_NE(page, nullptr);
  Click(*page, brelwin::CDlgControl3::kIdManual);
  Scroll(*page, 1067, plat::kTbThumbTrack, 300);
  PageButton(0);
  ASSERT_EQ(dlg->CurrentPage(), nullptr);
  // The expected set is the original with only the edit applied: preset 2 at 300 and method 2. A
  // page that altered another compared group would show up here.
  QonGDevelopParam expected(*set);
  QonGDPSharp manual(*expected.sharp.GetAt(2));
  manual.SharpFactor = 300;
  expected.sharp.SetAt(2, &manual);
  expected.sharp.SetMethod(2);
  QonGDevelopParam* held = dlg->GetDevelopParam();
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(*held != expected);
  // This guards the check above: a comparison that called every pair equal would pass there and
  // fail here.
  EXPECT_TRUE(*held != *set);
  // The page made again shows what it left.
  PageButton(2);
  page = dynamic_cast<brelwin::CDlgControl3*>(dlg->CurrentPage());
  ASSERT_NE(page, nullptr);
  // The index counts the page's buttons and is not the method number: method 2 is shown by button
  // index 4.
  EXPECT_EQ(page->methodIndex, 4);
  EXPECT_EQ(Track(*page, 1067)->GetPos(), 300);
}

TEST_F(CDlgControl, AnEditedSetCountsAsChangedForTheMainDialog) {
  auto set = panel_test::Fixture();
  BrelmonteFileData* frame = controller.GetFileData(0);
  ASSERT_NE(frame, nullptr);
  QonGDevelopParam* own = controller.GetDevelopParam(0);
  if (own == nullptr) GTEST_SKIP() << "the headless controller holds no frame set";
  Show(*own);
  EXPECT_FALSE(dlg->IsDevelopParamChanged());
  Scroll(*dlg, Dialog::kIdLpf16, plat::kTbThumbTrack, 77);
  // The edit counts as a change only if the demosaic group has several valid presets, since a
  // group with fewer is not read back. The expectation therefore follows the set the controller
  // supplied.
  EXPECT_EQ(dlg->IsDevelopParamChanged(), dlg->GetDevelopParam()->da.HasSeveralValidPresets());
}

TEST_F(CDlgControl, PictureOfTheDialog) {
  auto set = panel_test::Fixture();
  MakeValid(set->tmc, {0, 1, 3});
  set->tmc.SetMethod(3);
  Show(*set);
  // The comparison returns an empty text on a match, so a mismatch prints its reason in the test
  // output.
  EXPECT_EQ(plat_test::CompareWithGolden("CDlgControl_131", *plat_test::Picture(parent)), "");
}

}  // namespace dlgc_test
