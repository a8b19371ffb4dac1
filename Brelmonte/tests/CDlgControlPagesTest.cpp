// The detailed dialog's pages: exposure and white balance, sharpness,
// colour space and tone, saturation with highlight and tone curve, lens
// corrections; each reached through the dialog's page buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CBrelLayerFile.h"
#include "Brelmonte/CDlgControlMorePages.h"
#include "Brelmonte/tests/CDlgControlFakes.h"
#include "platform/tests/TempFolder.h"
#include "ui/tests/GoldenImage.h"

namespace dlgc_test {

namespace {
// Sends the page the command message a control sends its parent: id in the low word, notification
// code in the high word, the control's handle as lParam. The tests need it because they change
// controls by message. The id must name a control of the page.
void Notify(plat::Dialog& page, int32_t id, uint32_t code) {
  page.SendMessage(plat::kWmCommand, plat::MakeWParam(uint32_t(id), code), page.Control(id)->Handle().ToLParam());
}
// A Windows combo box sends no kCbnSelChange when its row is set by message, so the notification
// is sent by hand. The row is set first, so that the page's handler finds the new selection.
void SelectRow(plat::Dialog& page, int32_t id, int32_t row) {
  page.Control(id)->SendMessage(plat::kCbSetCurSel, plat::WParam(row));
  Notify(page, id, plat::kCbnSelChange);
}
// The rows of a combo: (text, item data).
std::vector<std::pair<std::string, int32_t>> RowsOf(plat::Dialog& d, int32_t id) {
  std::vector<std::pair<std::string, int32_t>> out;
  plat::Window* c = d.Control(id);
  const int32_t n = int32_t(c->SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < n; ++i) {
    // The length is counted without the terminator. The copied text's terminator falls on the one
    // std::string keeps past its end, and c_str() below stops there.
    std::string text(size_t(c->SendMessage(plat::kCbGetLbTextLen, plat::WParam(i))), '\0');
    c->SendMessage(plat::kCbGetLbText, plat::WParam(i), plat::LParam(text.data()));
    out.emplace_back(text.c_str(), int32_t(c->SendMessage(plat::kCbGetItemData, plat::WParam(i))));
  }
  return out;
}
// Counts exact matches in the controller's call log; each comparison adds 0 or 1. Tests clear the
// log just before an action, so the number belongs to that action.
int32_t Count(const std::vector<std::string>& calls, const std::string& call) {
  int32_t n = 0;
  for (const std::string& c : calls) n += c == call;
  return n;
}
}  // namespace

// Page n (1..5) of the dialog as its class.
template <class Page>
class PageFixture : public DialogFixture {
protected:
  // The set goes to the dialog first, and then the page is reached by a click as a user would
  // reach it. A page of another class gives null. That is reported by an EXPECT, because ASSERT
  // cannot be used in a function that returns a value, so each caller asserts the pointer again
  // before using it.
  Page* Open(const QonGDevelopParam& set, int32_t page) {
    Show(set);
    PageButton(page);
    Page* p = dynamic_cast<Page*>(dlg->CurrentPage());
    EXPECT_NE(p, nullptr);
    return p;
  }
  // Leaves through button 0 and comes back, so the page is shown again from what the dialog holds.
  // Take the returned pointer in place of the earlier one and check it: unlike Open, a wrong page
  // is not reported here.
  Page* Reopen(int32_t page) {
    PageButton(0);
    PageButton(page);
    return dynamic_cast<Page*>(dlg->CurrentPage());
  }
};

// ---- exposure and white balance -------------------------------------------------------------------

class CDlgControl2 : public PageFixture<brelwin::CDlgControl2> {};

// The same value takes two paths: typed text arrives with kCbnEditChange, a list row with
// kCbnSelChange. 1/3 is 0.333..., so the coarse slider stands at 3 either way, while the fine one
// stays at 0 for typed text and goes to 3 for the chosen row.
TEST_F(CDlgControl2, ThirdOfAStopTypedSetsCoarseOnlyAndChosenSetsBoth) {
  auto* p = Open(*panel_test::Fixture(), 1);
  ASSERT_NE(p, nullptr);
  SetTextOf(*p, brelwin::CDlgControl2::kIdExposureCombo, "+1/3");
  Notify(*p, brelwin::CDlgControl2::kIdExposureCombo, plat::kCbnEditChange);
  EXPECT_EQ(Track(*p, 1042)->GetPos(), 3);
  EXPECT_EQ(Track(*p, 1043)->GetPos(), 0);
  SelectRow(*p, brelwin::CDlgControl2::kIdExposureCombo, 3);  // "+1/3" from the list
  EXPECT_EQ(Track(*p, 1042)->GetPos(), 3);
  // The two sliders can express no more than 0.33, so a result within 1e-12 of 1/3 has to come
  // from the text.
  EXPECT_EQ(Track(*p, 1043)->GetPos(), 3);
  // Read back: the text's value.
  EXPECT_NEAR(dlg->GetDevelopParam()->brightness.GetAt(0)->BiasEV, 1.0 / 3, 1e-12);
}

TEST_F(CDlgControl2, AMethodNeitherListedNorZeroToTwoShowsNone) {
  // Methods 1 and 2 have radios of their own, and 2 maps to radio 4, not 2. Methods 3 and 45 are
  // made valid below and still give 0, so being valid is not enough for a method to get a radio.
  struct Case {
    int32_t method;
    int32_t radio;
  } cases[] = {{1, 1}, {2, 4}, {23, 0}, {3, 0}, {45, 0}, {7, 0}};
  for (const Case& c : cases) {
    auto set = panel_test::Fixture();
    MakeValid(set->wb, {0, 1, 2, 3, 45});
    set->wb.SetMethod(c.method);
    auto* p = Open(*set, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_wbChoice, c.radio) << c.method;
    // Leaves the page, so that the next case's Open shows its set first and then enters the page
    // anew.
    PageButton(0);
  }
}

// The temperature slider is tested over a real frame's calibration (CDlgControlApply).

TEST_F(CDlgControl2, InvalidGainsGiveTheMessageAndOneAndAZeroGainBecomesTheSlidersLeast) {
  // What the read-back makes of each text: one that is no number becomes 1.0, one below the range
  // its lower end (0 and 0.1 give 0.2), one above it the upper end (12 gives 9.9). The limit 0.2
  // itself is accepted without a message.
  struct Case {
    const char* text;
    std::string message;
    double stored;
  } cases[] = {
      {"abc", "ホワイトバランス値(Rゲイン)の指定が不正です。", 1.0},
      {"0", "ホワイトバランス値(Rゲイン)は、0.200000 ～ +9.900000 までで指定してください", 0.2},
      {"0.1", "ホワイトバランス値(Rゲイン)は、0.200000 ～ +9.900000 までで指定してください", 0.2},
      {"12", "ホワイトバランス値(Rゲイン)は、0.200000 ～ +9.900000 までで指定してください", 9.9},
      {"0.2", "", 0.2},
  };
  for (const Case& c : cases) {
    auto set = panel_test::Fixture();
    // Method 2 is the manual preset, so the gain edit is read back into entry 2.
    set->wb.SetMethod(2);
    auto* p = Open(*set, 1);
    ASSERT_NE(p, nullptr);
    // Drops whatever was recorded up to here, so the list compared below holds just the boxes
    // raised by this case's read-back.
    controller.messageBoxes.clear();
    SetTextOf(*p, brelwin::CDlgControl2::kIdRGainText, c.text);
    const QonGDPWB* stored = dlg->GetDevelopParam()->wb.GetAt(2);
    // Comparing the whole list also proves that the message appears exactly once, and not at all
    // for an accepted text.
    EXPECT_EQ(Messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
        << c.text;
    EXPECT_NEAR(stored->WBR, c.stored, 1e-12) << c.text;
    // A refused text replaces the gain but leaves the preset usable.
    EXPECT_TRUE(stored->valid);
    PageButton(0);
  }
}

TEST_F(CDlgControl2, ThePointButtonsAreHiddenAndAPickedColourIsShown) {
  auto* p = Open(*panel_test::Fixture(), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->Control(1079)->IsShown());
  EXPECT_FALSE(p->Control(1080)->IsShown());
  // The message is sent without the picker, which tests the page's side alone: the colour travels
  // in wParam and comes out as text. The next tests go through the picker itself.
  p->SendMessage(brelwin::CDlgControl2::kMsgColourPicked, plat::WParam(plat::Rgb(10, 20, 30)), 0);
  EXPECT_EQ(TextOf(*p, 1160), "R=10, G=20, B=30");
}

TEST_F(CDlgControl2, ThePickerAndTheLocusViewAreMadeAndPlacedAndAPickShowsItsColour) {
  auto* p = Open(*panel_test::Fixture(), 1);
  ASSERT_NE(p, nullptr);
  CStPicColor* picker = p->Picker();
  CDlgWBKelvinCC* chart = p->Chart();
  ASSERT_TRUE(picker && picker->IsAlive() && chart && chart->IsAlive());
  EXPECT_EQ(picker->GetParent(), p->Handle());
  EXPECT_EQ(picker->GetDlgCtrlID(), 0xFFFF);
  EXPECT_TRUE(picker->IsShown());
  // The rectangle is 102 by 102 (122 - 20 and 702 - 600), the size of the charts used in these
  // tests, so a click at a client position falls on the same pixel of the chart.
  EXPECT_EQ(cbrel::RectInParent(*picker), (plat::Rect{20, 600, 122, 702}));
  // The view lies over the frame, last in the window order (on top).
  EXPECT_EQ(cbrel::RectInParent(*chart), cbrel::RectInParent(*p->Control(brelwin::CDlgControl2::kIdChartFrame)));
  EXPECT_EQ(p->Children().back(), chart->Handle());
  EXPECT_EQ(chart->m_kelvin, 2000.0);
  EXPECT_EQ(chart->m_compensation, 0.0);
  // Without a resource folder there is no chart: a click picks nothing.
  // (The page reaches below the dialog: the button goes to the picker itself.)
  auto click = [&] {
    // One complete click, press and release, at x 30 and y 40. The two coordinates differ so that
    // a swap would show in the colour.
    picker->SendMessage(plat::kWmLButtonDown, plat::kMkLButton, plat::MakeLParam(30, 40));
    picker->SendMessage(plat::kWmLButtonUp, 0, plat::MakeLParam(30, 40));
  };
  click();
  EXPECT_EQ(TextOf(*p, 1160), "");
  // Each pixel's colour encodes its place: red is twice x, green twice y. The click at (30, 40)
  // must therefore read 60 and 80, with the constant blue of 77. The largest value is 2 * 101 =
  // 202, which fits a colour byte.
  auto chartImage = plat::Bitmap::CreateSection(102, 102, 32);
  for (int32_t y = 0; y < 102; ++y)
    for (int32_t x = 0; x < 102; ++x) chartImage->SetPixel(x, y, plat::Rgb(x * 2, y * 2, 77));
  picker->SetPicture(chartImage);
  click();
  EXPECT_EQ(TextOf(*p, 1160), "R=60, G=80, B=77");
}

TEST_F(CDlgControl2, ThePickerShowsTheResourceChartAndPicksTheColourShown) {
  qon_test::TempFolder folder;
  // A 102 x 102 chart in the resource folder's col.qlf.
  std::vector<uint32_t> pixels;
  // The same place-encoding pattern as in the test above, but with blue 99, stored row by row from
  // the top as the bitmap helper takes it.
  for (int32_t y = 0; y < 102; ++y)
    for (int32_t x = 0; x < 102; ++x) pixels.push_back(cbrel_test::Argb(uint8_t(x * 2), uint8_t(y * 2), 99));
  auto layer = std::make_unique<QonZLayer>();
  QonZBSBitmap* b = cbrel_test::MakeBitmap(102, 102, pixels);
  ASSERT_NE(b, nullptr);
  layer->InsertElement(b, 0, nullptr, nullptr, false, 0);
  ASSERT_EQ(CBrelWriteLayerFile((folder.Path() + "/col.qlf").c_str(), layer.get()), 0);
  // The file and the folder both have to be in place before Open: the picker already holds its
  // chart once the page is shown, as the m_chart check below relies on.
  dlg->m_resourceFolder = folder.Path();
  auto* p = Open(*panel_test::Fixture(), 1);
  ASSERT_NE(p, nullptr);
  CStPicColor* picker = p->Picker();
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(picker->m_chart, nullptr);
  picker->SendMessage(plat::kWmLButtonDown, plat::kMkLButton, plat::MakeLParam(30, 40));
  picker->SendMessage(plat::kWmLButtonUp, 0, plat::MakeLParam(30, 40));
  EXPECT_EQ(TextOf(*p, 1160), "R=60, G=80, B=99");
  // Checks the image the picker displays as well, so the reported colour is the one the user sees
  // under the pointer.
  EXPECT_EQ(picker->m_image->GetPixel(30, 40), plat::Rgb(60, 80, 99));
}

// ---- sharpness ------------------------------------------------------------------------------------

class CDlgControl3 : public PageFixture<brelwin::CDlgControl3> {};

TEST_F(CDlgControl3, AnAbsentPresetMethodShowsThePresetChoiceAndReadsBackItsEntry) {
  auto set = panel_test::Fixture();  // sharpness presets 2, 3, 4, 5
  // The set has no preset 9, so the page cannot show the method as it is.
  set->sharp.SetMethod(9);
  auto* p = Open(*set, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->methodIndex, 2);
  // Of the four presets, 2 and 3 are not listed in the combo, which leaves rows for 4 and 5.
  ASSERT_EQ(RowsOf(*p, brelwin::CDlgControl3::kIdPresetCombo).size(), 2u);
  // A row's item data holds its preset number. The row index alone (0 or 1) would not match the
  // method read back below.
  const int32_t chosen = int32_t(p->Control(1120)->SendMessage(
      plat::kCbGetItemData, plat::WParam(p->Control(1120)->SendMessage(plat::kCbGetCurSel))));
  EXPECT_TRUE(chosen == 4 || chosen == 5) << chosen;
  // The read-back takes the method from the combo's selected row, so the absent 9 does not survive
  // it.
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->sharp.GetMethod()), chosen);
}

TEST_F(CDlgControl3, TheManualPresetIsStoredOnlyWhenAllFiveValuesAreInRange) {
  auto set = panel_test::Fixture();
  set->sharp.SetMethod(2);
  // A copy by value, to compare with after the page has been read back.
  const QonGDPSharp before = *set->sharp.GetAt(2);
  auto* p = Open(*set, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->methodIndex, 4);
  // A noise level beyond its 50, as a wider slider would hold it.
  Track(*p, 1069)->SetRange(0, 100);
  Scroll(*p, 1069, plat::kTbThumbTrack, 60);
  // 100 is an acceptable sharpness factor. It is still not stored while the noise level is 60,
  // since one value out of range holds back the whole preset.
  Scroll(*p, 1067, plat::kTbThumbTrack, 100);
  const QonGDPSharp* kept = dlg->GetDevelopParam()->sharp.GetAt(2);
  EXPECT_EQ(kept->NoiseLevel, before.NoiseLevel);
  EXPECT_EQ(kept->SharpFactor, before.SharpFactor);
  // All in range: stored.
  p = Reopen(2);
  ASSERT_NE(p, nullptr);
  // With the noise level at 40 the same factor of 100 is stored, which shows that the 60 alone was
  // the obstacle above.
  Scroll(*p, 1069, plat::kTbThumbTrack, 40);
  Scroll(*p, 1067, plat::kTbThumbTrack, 100);
  const QonGDPSharp* stored = dlg->GetDevelopParam()->sharp.GetAt(2);
  EXPECT_EQ(stored->NoiseLevel, 40);
  EXPECT_EQ(stored->SharpFactor, 100);
}

TEST_F(CDlgControl3, AnEditMovesItsSliderOnlyWhenItLosesTheFocus) {
  auto set = panel_test::Fixture();
  set->sharp.SetMethod(2);
  auto* p = Open(*set, 2);
  ASSERT_NE(p, nullptr);
  // Changing the text leaves the slider where it was; the focus notification below is what carries
  // the value over. 70 lies beyond the slider's range on purpose, so the move ends at 50.
  SetTextOf(*p, 1087, "70");
  EXPECT_NE(Track(*p, 1069)->GetPos(), 70);
  Notify(*p, 1087, plat::kEnKillFocus);
  EXPECT_EQ(Track(*p, 1069)->GetPos(), 50);  // the trackbar's end
}

// ---- colour space and tone ------------------------------------------------------------------------

class CDlgControl4 : public PageFixture<brelwin::CDlgControl4> {
protected:
  // A complete set whose colour group offers the linear matrix.
  static std::unique_ptr<QonGDevelopParam> WithMatrix(const QonZMatrix3& m, int32_t cs) {
    // Gives preset 2 the matrix, the colour space and a gamma of 2.2, and selects it. The item is
    // edited as a copy and put back with SetAt; the other presets stay as the fixture made them.
    auto set = panel_test::Fixture();
    MakeValid(set->cm, {0, 1, 2, 5});
    QonGDPCM item(*set->cm.GetAt(2));
    item.matrix = m;
    item.colorSpace = cs;
    item.gamma = 2.2;
    set->cm.SetAt(2, &item);
    set->cm.SetMethod(2);
    return set;
  }
};

TEST_F(CDlgControl4, EditsHoldTheMatrixCrosswise) {
  // Edit i, at row r and column c, holds element 3 * (2 - c) + (2 - r), a mirror image about the
  // other diagonal. Edit 1 (row 0, column 1) holds 3 * 1 + 2 = 5, and edit 5 holds 1. The mapping
  // is its own inverse, so showing and reading back can share it; 2, 4 and 6 stay in place.
  const int32_t pairs[9][2] = {{0, 8}, {1, 5}, {2, 2}, {3, 7}, {4, 4}, {5, 1}, {6, 6}, {7, 3}, {8, 0}};
  for (const auto& e : pairs) EXPECT_EQ(brelwin::CrosswiseElement(e[0]), e[1]) << e[0];
  const QonZMatrix3 m(1.5, 0.1, 0.2, 0.3, 1.4, 0.4, 0.05, 0.06, 1.3);
  auto set = WithMatrix(m, 1);
  QonZMatrix3 shown;
  // The page shows the matrix the group calculates for preset 2, so the expected values come from
  // CalcMatrix and not straight from m.
  ASSERT_EQ(set->cm.CalcMatrix(&shown, 2, nullptr), 0);
  auto* p = Open(*set, 3);
  ASSERT_NE(p, nullptr);
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      EXPECT_DOUBLE_EQ(p->m_matrix[3 * r + c], shown.m[3 * (2 - c) + (2 - r)]) << r << c;
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl4::kIdColourSpace), "adobeRGB");
  const QonGDPCM* back = dlg->GetDevelopParam()->cm.GetAt(2);
  // Two crosswise passes, one to show and one to read back, cancel out, so the elements return in
  // the order of the calculated matrix.
  for (int32_t i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(back->matrix.m[i], shown.m[i]) << i;
  EXPECT_EQ(back->colorSpace, 1);
}

TEST_F(CDlgControl4, ASingularMatrixIsNotStoredWhileGammaAndColourSpaceAre) {
  const QonZMatrix3 m(1.5, 0.1, 0.2, 0.3, 1.4, 0.4, 0.05, 0.06, 1.3);
  auto* p = Open(*WithMatrix(m, 0), 3);
  ASSERT_NE(p, nullptr);
  // Taken from the dialog's own set before any edit is typed, as this is what a refused matrix
  // must leave behind.
  const QonZMatrix3 before = dlg->Held()->cm.GetAt(2)->matrix;
  // The first three edits get 1 and the other six 2, giving rows 1 1 1, 2 2 2 and 2 2 2. The
  // determinant is 0, and reading them crosswise does not change that.
  for (int32_t i = 0; i < 9; ++i) SetTextOf(*p, brelwin::CDlgControl4::kIdFirstMatrixEdit + i, i < 3 ? "1" : "2");
  SetTextOf(*p, brelwin::CDlgControl4::kIdMatrixGamma, "1.8");
  SelectRow(*p, brelwin::CDlgControl4::kIdColourSpace, 3);  // "その他(未定義)"
  const QonGDPCM* back = dlg->GetDevelopParam()->cm.GetAt(2);
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(back->matrix.m[i], before.m[i]) << i;
  // The refusal covers the matrix alone: gamma and colour space are stored in the same read-back.
  // The last row of the colour space list is stored as -1, not as its row number 3.
  EXPECT_EQ(back->gamma, 1.8);
  EXPECT_EQ(back->colorSpace, -1);
  // Shown again: the fourth entry.
  p = Reopen(3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl4::kIdColourSpace), "その他(未定義)");
}

TEST_F(CDlgControl4, DngMethodsLeaveTheRadioAsItWas) {
  for (int32_t method : {31, 44}) {
    auto set = panel_test::Fixture();
    // The method is made valid first, so the missing radio comes from the kind of method and not
    // from an absent preset.
    MakeValid(set->cm, {0, 1, method});
    set->cm.SetMethod(method);
    auto* p = Open(*set, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_cmRadio, -1) << method;  // as the page started
    // Without leaving the page, the second method would be shown on a page the first had already
    // been shown on, and -1 would no longer stand for a fresh start.
    PageButton(0);
  }
}

TEST_F(CDlgControl4, ToneCombosSlidersAndBaseCurve) {
  struct Case {
    // The sliders stand at ten times the value, halves rounded up: 1.25 gives 12.5 and so 13, 0.45
    // gives 5, 0.05 gives 1, while 3.04 gives 30.4 and so 30. Base curves 1 and 2 keep their
    // number as list index; curve 7, which the list lacks, falls back to index 0.
    double contrast, centre, gamma;
    int32_t curve;
    int32_t positions[3];
    int32_t curveIndex;
  } cases[] = {{1.25, 0.45, 1.5, 1, {13, 5, 15}, 1}, {2.0, 0.05, 3.04, 2, {20, 1, 30}, 2}, {1.0, 0.5, 1.0, 7, {10, 5, 10}, 0}};
  for (const Case& c : cases) {
    auto set = panel_test::Fixture();  // tone presets 1, 2, 3
    MakeValid(set->tone, {12, 14}, "Tone");
    QonGDPTone t(*set->tone.GetAt(2));
    t.Contrast = c.contrast, t.ContrastCenter = c.centre, t.ContrastGamma = c.gamma;
    t.BaseCurve = decltype(t.BaseCurve)(c.curve);
    set->tone.SetAt(2, &t);
    set->tone.SetMethod(2);
    auto* p = Open(*set, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Track(*p, 1083)->GetPos(), c.positions[0]) << c.contrast;
    EXPECT_EQ(Track(*p, 1084)->GetPos(), c.positions[1]) << c.centre;
    EXPECT_EQ(Track(*p, 1085)->GetPos(), c.positions[2]) << c.gamma;
    EXPECT_EQ(p->baseCurveIndex, c.curveIndex);
    using Rows = std::vector<std::pair<std::string, int32_t>>;
    // The tone presets are split over two lists: 12 and 14 go here, 3 to the one below. Presets 1
    // and 2 appear in neither. The item data is the preset number, not the row.
    EXPECT_EQ(RowsOf(*p, 1080), (Rows{{"Tone 12", 12}, {"Tone 14", 14}}));
    EXPECT_EQ(RowsOf(*p, 1086), (Rows{{"Tone 3", 3}}));
    PageButton(0);
  }
}

// ---- saturation, highlight and tone curve ---------------------------------------------------------

class CDlgControl5 : public PageFixture<brelwin::CDlgControl5> {
protected:
  // Builds a set where saturation offers both the matrix (preset 2) and the factor (preset 3),
  // with the factor chosen. Tests can then switch between them by the page's buttons.
  static std::unique_ptr<QonGDevelopParam> Set() {
    auto set = panel_test::Fixture();  // saturation 1, 3, 4, 6; user tone 0, 1; highlight 0, 1
    MakeValid(set->sat, {0, 2});
    QonGDPSat m(*set->sat.GetAt(2));
    // Elements that trade places crosswise differ here, such as -0.1 at index 1 and -0.15 at index
    // 5, or 0.05 at 3 and -0.2 at 7, so a matrix shown without the exchange would fail the test.
    m.M = QonZMatrix3(1.2, -0.1, -0.1, 0.05, 1.1, -0.15, 0.0, -0.2, 1.2);
    set->sat.SetAt(2, &m);
    QonGDPSat f(*set->sat.GetAt(3));
    f.ManualSet = 1.3;
    set->sat.SetAt(3, &f);
    set->sat.SetMethod(3);
    return set;
  }
};

TEST_F(CDlgControl5, SaturationMatrixCrosswiseAndTheFactorsSlider) {
  auto set = Set();
  auto* p = Open(*set, 4);
  ASSERT_NE(p, nullptr);
  for (int32_t i = 0; i < 9; ++i)
    EXPECT_EQ(p->m_matrix[i], set->sat.GetAt(2)->M.m[brelwin::CrosswiseElement(i)]) << i;
  EXPECT_EQ(p->m_satRadio, 4);
  // The slider has 20 steps to a unit of the factor: 1.3 * 20 = 26.
  EXPECT_EQ(Track(*p, brelwin::CDlgControl5::kIdFactorSlider)->GetPos(), 26);
  // A negative factor is not stored; no upper limit on reading back.
  struct Case {
    const char* text;
    double stored;
  } cases[] = {{"-0.5", 1.3}, {"4.5", 4.5}, {"0", 0.0}};
  for (const Case& c : cases) {
    SetTextOf(*p, brelwin::CDlgControl5::kIdFactor, c.text);
    EXPECT_EQ(dlg->GetDevelopParam()->sat.GetAt(3)->ManualSet, c.stored) << c.text;
  }
  // The monochrome button gives method 4; the matrix button stores an invertible matrix only.
  Click(*p, brelwin::CDlgControl5::kIdSatMono);
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->sat.GetMethod()), 4);
  Click(*p, brelwin::CDlgControl5::kIdSatMatrix);
  // A matrix of nine ones has determinant 0. The method still changes to 2, but preset 2 keeps its
  // old elements, seen by the 1.2 at index 0.
  for (int32_t i = 0; i < 9; ++i) SetTextOf(*p, brelwin::CDlgControl5::kIdFirstMatrixEdit + i, "1");
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->sat.GetMethod()), 2);
  EXPECT_EQ(dlg->Held()->sat.GetAt(2)->M.m[0], 1.2);
}

TEST_F(CDlgControl5, HighlightReadsBackWithMethodOneAndTypingMovesNoSlider) {
  auto set = Set();
  // Starts from method 0, so the 1 found at the end must have been written by the read-back.
  set->cl.SetMethod(0);
  auto* p = Open(*set, 4);
  ASSERT_NE(p, nullptr);
  // Both positions are noted before typing, since the test is that they do not move, wherever they
  // stand.
  const int32_t luminance = Track(*p, brelwin::CDlgControl5::kIdLuminanceSlider)->GetPos();
  const int32_t black = Track(*p, brelwin::CDlgControl5::kIdBlackSlider)->GetPos();
  struct Edit {
    int32_t id;
    const char* text;
  } edits[] = {{brelwin::CDlgControl5::kIdLuminance, "200"}, {brelwin::CDlgControl5::kIdHue, "17"},
               {brelwin::CDlgControl5::kIdBlack, "30"}};
  for (const Edit& e : edits) {
    SetTextOf(*p, e.id, e.text);
    // Sent as typing would send it. Unlike the curve and the sliders, these edits reach the set
    // just by the read-back, which takes their text.
    Notify(*p, e.id, plat::kEnChange);
  }
  EXPECT_EQ(Track(*p, brelwin::CDlgControl5::kIdLuminanceSlider)->GetPos(), luminance);
  EXPECT_EQ(Track(*p, brelwin::CDlgControl5::kIdBlackSlider)->GetPos(), black);
  QonGDevelopParam* held = dlg->GetDevelopParam();
  EXPECT_EQ(int32_t(held->cl.GetMethod()), 1);
  EXPECT_EQ(held->cl.GetAt(1)->LuminanceFact, 200);
  EXPECT_EQ(held->cl.GetAt(1)->HueFact, 17);
}

TEST_F(CDlgControl5, TheToneCurveWritesTheRgbCurveStraightensTheOthersAndResetGivesTheStraightLine) {
  auto set = Set();
  QonGDPUserTone t(*set->userTone.GetAt(1));
  // A bend at (0.4, 0.6) and type 0 on the red curve, so that the straight line of type 1 expected
  // later differs from the start in both points and kind.
  const QonZVector2 red[3] = {{0, 0}, {0.4, 0.6}, {1, 1}};
  t.curves[QonGDPUserTone::kR].SetPoints(red, 3, true);
  t.types[QonGDPUserTone::kR] = 0;
  set->userTone.SetAt(1, &t);
  set->userTone.SetMethod(1);
  auto* p = Open(*set, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_toneRadio, 1);
  // A point added on the control, and the kind set to line.
  plat_test::ClickAt(p->Curve(), p->Curve().GetClientRect().Width() / 2, p->Curve().GetClientRect().Height() / 4);
  // Row 0 of the list is stored as type 0; a reset brings the type back to 1.
  SelectRow(*p, brelwin::CDlgControl5::kIdKind, 0);
  const QonGDPUserTone* back = dlg->GetDevelopParam()->userTone.GetAt(1);
  EXPECT_EQ(back->curves[QonGDPUserTone::kRGB].GetCount(), 3);
  EXPECT_EQ(back->types[QonGDPUserTone::kRGB], 0);
  // The R, G and B curves the page does not show become straight lines of
  // type 1 (the red one held a bend before).
  for (int32_t channel : {QonGDPUserTone::kR, QonGDPUserTone::kG, QonGDPUserTone::kB}) {
    ASSERT_EQ(back->curves[channel].GetCount(), 2) << channel;
    EXPECT_EQ(back->curves[channel].GetPoints()[0].x, 0.0) << channel;
    EXPECT_EQ(back->curves[channel].GetPoints()[0].y, 0.0) << channel;
    EXPECT_EQ(back->curves[channel].GetPoints()[1].x, 1.0) << channel;
    EXPECT_EQ(back->curves[channel].GetPoints()[1].y, 1.0) << channel;
    EXPECT_EQ(back->types[channel], 1) << channel;
  }
  // Reset: the straight line of kind 1.
  Click(*p, brelwin::CDlgControl5::kIdReset);
  // The set is read back again here, since the pointer above was fetched before the reset.
  back = dlg->GetDevelopParam()->userTone.GetAt(1);
  ASSERT_EQ(back->curves[QonGDPUserTone::kRGB].GetCount(), 2);
  EXPECT_EQ(back->curves[QonGDPUserTone::kRGB].GetPoints()[0].x, 0.0);
  EXPECT_EQ(back->curves[QonGDPUserTone::kRGB].GetPoints()[1].y, 1.0);
  EXPECT_EQ(back->types[QonGDPUserTone::kRGB], 1);
}

// ---- lens corrections -----------------------------------------------------------------------------

class CDlgControl6 : public PageFixture<brelwin::CDlgControl6> {
protected:
  // The flag decides whether shading gets valid presets and method 1, or is left at method 0.
  // Distortion and aberration are usable either way, so a test can tell whether they depend on
  // shading.
  static std::unique_ptr<QonGDevelopParam> Set(bool shadingUsable) {
    auto set = panel_test::Fixture();
    if (shadingUsable) MakeValid(set->shad, {0, 1, 2});
    set->shad.SetMethod(shadingUsable ? 1 : 0);
    MakeValid(set->dist, {0, 1, 2});
    QonGDPDist d(*set->dist.GetAt(2));
    d.DistMNFactor = 0.45;
    set->dist.SetAt(2, &d);
    set->dist.SetMethod(2);
    MakeValid(set->rb, {0, 4, 6}, "RB");
    // Four different rates, two in each preset, so that mixing up red and blue or presets 4 and 6
    // shows in the results.
    QonGDPRB r4(*set->rb.GetAt(4)), r6(*set->rb.GetAt(6));
    r4.RBFactor_R = 0.25, r4.RBFactor_B = 0.5;
    r6.RBFactor_R = 0.75, r6.RBFactor_B = 0.1;
    set->rb.SetAt(4, &r4);
    set->rb.SetAt(6, &r6);
    set->rb.SetMethod(4);
    return set;
  }
};

TEST_F(CDlgControl6, TheDistortionCoefficientIsShownAroundAHalf) {
  auto* p = Open(*Set(true), 5);
  ASSERT_NE(p, nullptr);
  // The page shows the stored factor less 0.5, so 0.45 appears as -0.05, and the slider counts
  // hundredths, hence -5. Reading back adds the half again: 0.1 is stored as 0.6.
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdDistCoefficient), "-0.05");
  EXPECT_EQ(Track(*p, brelwin::CDlgControl6::kIdDistCoefficientSlider)->GetPos(), -5);
  SetTextOf(*p, brelwin::CDlgControl6::kIdDistCoefficient, "0.1");
  EXPECT_DOUBLE_EQ(dlg->GetDevelopParam()->dist.GetAt(2)->DistMNFactor, 0.6);
  SetTextOf(*p, brelwin::CDlgControl6::kIdDistCoefficient, "-0.05");
  EXPECT_DOUBLE_EQ(dlg->GetDevelopParam()->dist.GetAt(2)->DistMNFactor, 0.45);
}

TEST_F(CDlgControl6, AShadingFactorBeyondTwoIsNotStored) {
  auto set = Set(true);
  const double before = set->shad.GetAt(1)->ShadFactor;
  auto* p = Open(*set, 5);
  ASSERT_NE(p, nullptr);
  // A value beyond the limit is dropped and the old one stays. It is not brought to the nearest
  // limit, as the white balance gain is.
  SetTextOf(*p, brelwin::CDlgControl6::kIdShadFactor, "2.5");
  EXPECT_EQ(dlg->GetDevelopParam()->shad.GetAt(1)->ShadFactor, before);
  SetTextOf(*p, brelwin::CDlgControl6::kIdShadFactor, "1.5");
  EXPECT_EQ(dlg->GetDevelopParam()->shad.GetAt(1)->ShadFactor, 1.5);
}

TEST_F(CDlgControl6, ANewAberrationPresetShowsItsRatesWithoutAPreview) {
  auto* p = Open(*Set(true), 5);
  ASSERT_NE(p, nullptr);
  // Preview has to be on, otherwise the missing "Function 0" below would prove nothing.
  Click(*p, brelwin::CDlgControlPage::kIdPreview);  // Preview on
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdRRate), "0.25");
  // Turning the preview on may log calls of its own, so the log is emptied just before the choice
  // is made.
  controller.calls.clear();
  SelectRow(*p, brelwin::CDlgControl6::kIdRBCombo, 1);  // preset 6
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdRRate), "0.75");
  // The slider stands at hundredths: preset 6 has a blue rate of 0.1, so 10.
  EXPECT_EQ(Track(*p, brelwin::CDlgControl6::kIdBRateSlider)->GetPos(), 10);
  EXPECT_EQ(Count(controller.calls, "Function 0"), 0);
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->rb.GetMethod()), 6);
}

TEST_F(CDlgControl6, DistortionAndAberrationSlidersWorkWithAnUnusableShadingGroup) {
  auto* p = Open(*Set(false), 5);
  ASSERT_NE(p, nullptr);
  // Position 10 is 0.1 on the page and 0.1 + 0.5 = 0.6 in the set. The red rate has no such
  // offset: position 60 is stored as 0.6.
  Scroll(*p, brelwin::CDlgControl6::kIdDistCoefficientSlider, plat::kTbThumbTrack, 10);
  Scroll(*p, brelwin::CDlgControl6::kIdRRateSlider, plat::kTbThumbTrack, 60);
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdDistCoefficient), "0.1");
  EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdRRate), "0.6");
  QonGDevelopParam* held = dlg->GetDevelopParam();
  EXPECT_DOUBLE_EQ(held->dist.GetAt(2)->DistMNFactor, 0.6);
  EXPECT_DOUBLE_EQ(held->rb.GetAt(4)->RBFactor_R, 0.6);
}

namespace {
// A red/blue set whose only valid presets are the given ones.
std::unique_ptr<QonGDevelopParam> RBOnly(std::initializer_list<int32_t> valid, int32_t method) {
  auto set = panel_test::Fixture();
  // Empties the twelve entries first, so presets the fixture brought along do not count. The
  // wanted ones must be made valid after this loop, or it would remove them again.
  for (int32_t i = 0; i < 12; ++i) set->rb.SetAt(i, nullptr);
  MakeValid(set->rb, valid, "RB");
  set->rb.SetMethod(method);
  return set;
}
constexpr int32_t kAberrationControls[] = {
    brelwin::CDlgControl6::kIdRBFirst, brelwin::CDlgControl6::kIdRBPreset,    brelwin::CDlgControl6::kIdRBCombo,
    brelwin::CDlgControl6::kIdRRate,   brelwin::CDlgControl6::kIdRRateSlider, brelwin::CDlgControl6::kIdBRate,
    brelwin::CDlgControl6::kIdBRateSlider};
}  // namespace

TEST_F(CDlgControl6, AnAberrationSetWithOneValidPresetLeavesEveryControlDisabled) {
  // A single valid preset never makes the group usable here, not even when it is the chosen one
  // ({4} with method 4). The last case has two and switches every listed control on.
  struct Case {
    std::initializer_list<int32_t> valid;
    int32_t method;
    bool usable;
  } cases[] = {{{0}, 0, false}, {{4}, 4, false}, {{6}, 0, false}, {{0, 6}, 6, true}};
  for (const Case& c : cases) {
    auto* p = Open(*RBOnly(c.valid, c.method), 5);
    ASSERT_NE(p, nullptr);
    for (int32_t id : kAberrationControls) {
      // With two presets, 0 and 6, in preset mode everything is on.
      EXPECT_EQ(Enabled(*p, id), c.usable) << c.method << " " << id;
    }
    // Read back, the unusable set is what it was.
    EXPECT_EQ(int32_t(dlg->GetDevelopParam()->rb.GetMethod()), c.method);
    PageButton(0);
  }
}

TEST_F(CDlgControl6, TheRateSlidersSitAtTheRoundedHundredthsOfTheRates) {
  auto* p = Open(*Set(true), 5);
  ASSERT_NE(p, nullptr);
  // Expected: Python's math.floor(rate / 0.01 + 0.5) on the same doubles
  // (0.285 / 0.01 is just below 28.5, 0.005 / 0.01 is 0.5 exactly).
  struct Case {
    // A position is floor(rate / 0.01 + 0.5). For 0.285 the quotient falls just short of 28.5, so
    // the result is 28 and not 29; 0.005 gives 0.5 + 0.5 and so 1.
    double rate;
    int32_t pos;
  } cases[] = {{0.0, 0}, {0.005, 1}, {0.125, 13}, {0.285, 28}, {0.575, 57}, {0.994999, 99}, {0.995, 100}, {1.0, 100}};
  for (const Case& c : cases) {
    QonGDPRB item(*p->GetRBSet()->GetAt(6));
    item.RBFactor_R = c.rate;
    // Blue gets the complement, so each case checks a second rate as well and a swap of the two
    // would show in all cases but a rate equal to its complement.
    item.RBFactor_B = 1.0 - c.rate;
    // Written straight into the page's own set, so ShowRBRates can be called for each case without
    // opening the page again.
    ASSERT_EQ(p->GetRBSet()->SetAt(6, &item), 0);
    p->ShowRBRates(6);
    EXPECT_EQ(p->m_rRatePos, c.pos) << c.rate;
    // The rate is kept unrounded; the rounding applies to the slider position alone.
    EXPECT_EQ(p->m_rRate, c.rate);
    EXPECT_EQ(p->m_bRate, 1.0 - c.rate);
    EXPECT_EQ(p->m_bRatePos, int32_t(std::floor((1.0 - c.rate) / 0.01 + 0.5))) << c.rate;
  }
  for (int32_t id : {brelwin::CDlgControl6::kIdRRateSlider, brelwin::CDlgControl6::kIdBRateSlider}) {
    EXPECT_EQ(Track(*p, id)->GetRangeMin(), 0);
    EXPECT_EQ(Track(*p, id)->GetRangeMax(), 100);
  }
  // A preset the set does not have changes nothing.
  p->ShowRBRates(12);
  // 1.0 is what the last case of the loop left behind.
  EXPECT_EQ(p->m_rRate, 1.0);
  // Shown from the set: the sliders stand at the positions.
  auto set = Set(true);
  QonGDPRB r4(*set->rb.GetAt(4));
  r4.RBFactor_R = 0.285, r4.RBFactor_B = 0.005;
  set->rb.SetAt(4, &r4);
  p = Open(*set, 5);
  ASSERT_NE(p, nullptr);
  // The same rounding when a whole set is shown: 0.285 stands at 28 and 0.005 at 1.
  EXPECT_EQ(Track(*p, brelwin::CDlgControl6::kIdRRateSlider)->GetPos(), 28);
  EXPECT_EQ(Track(*p, brelwin::CDlgControl6::kIdBRateSlider)->GetPos(), 1);
}

TEST_F(CDlgControl6, TheBRateReadsTheSliderForItsCodesAndTakesThePositionWhileTracking) {
  auto* p = Open(*Set(true), 5);
  ASSERT_NE(p, nullptr);
  Click(*p, brelwin::CDlgControlPage::kIdPreview);  // Preview on
  plat::TrackBar* slider = Track(*p, brelwin::CDlgControl6::kIdBRateSlider);
  // The slider stands at 40, the message gives 70.
  struct Case {
    // Three groups: line, page, top and bottom codes take the slider's own 40; tracking takes the
    // 70 from the message; thumb position, end of track and the unknown codes 9 and 100 do
    // nothing.
    uint32_t code;
    int32_t pos;  // -1: nothing changes
  } cases[] = {{plat::kTbLineUp, 40}, {plat::kTbLineDown, 40},     {plat::kTbPageUp, 40},  {plat::kTbPageDown, 40},
               {plat::kTbThumbPosition, -1}, {plat::kTbThumbTrack, 70}, {plat::kTbTop, 40}, {plat::kTbBottom, 40},
               {plat::kTbEndTrack, -1}, {9, -1}, {100, -1}};
  for (const Case& c : cases) {
    // The rate starts at 0.5, which matches neither 40 nor 70, so an ignored code can be told from
    // one that took either position.
    p->m_bRate = 0.5;
    p->m_bRatePos = 50;
    slider->SetPos(40);
    controller.calls.clear();
    // Called directly because the Scroll helper moves the slider to the message's position first.
    // Both sources would then agree and the test could not tell which one was used.
    p->OnBRateScroll(c.code, 70);
    if (c.pos < 0) {
      EXPECT_EQ(p->m_bRate, 0.5) << c.code;
      EXPECT_EQ(Count(controller.calls, "Function 0"), 0) << c.code;
      continue;
    }
    EXPECT_EQ(p->m_bRatePos, c.pos) << c.code;
    EXPECT_DOUBLE_EQ(p->m_bRate, c.pos * 0.01) << c.code;
    EXPECT_EQ(TextOf(*p, brelwin::CDlgControl6::kIdBRate), c.pos == 40 ? "0.4" : "0.7") << c.code;
    // After tracking, the slider itself has been moved from 40 to the 70 of the message.
    EXPECT_EQ(slider->GetPos(), c.pos) << c.code;
    // With the preview on, each code that changes the rate asks for exactly one update.
    EXPECT_EQ(Count(controller.calls, "Function 0"), 1) << c.code;
  }
  // Read back into the chosen preset 4.
  p->OnBRateScroll(plat::kTbThumbTrack, 30);
  EXPECT_DOUBLE_EQ(dlg->GetDevelopParam()->rb.GetAt(4)->RBFactor_B, 0.3);
  // Red keeps the 0.25 from Set(), so a move of the blue slider leaves it alone.
  EXPECT_EQ(dlg->GetDevelopParam()->rb.GetAt(4)->RBFactor_R, 0.25);
}

TEST_F(CDlgControl6, AnAberrationMethodWithoutAChoiceOnThePageIsKeptOnReadBack) {
  // A frame in preset mode first, then one whose method is the camera's.
  auto* p = Open(*Set(true), 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Checked(*p, brelwin::CDlgControl6::kIdRBPreset), 1);
  for (int32_t method : {QonGDPSetRB::kCamera, QonGDPSetRB::kManual, QonGDPSetRB::kLinear}) {
    auto set = Set(true);
    set->rb.SetMethod(method);
    // The page stays open, still with the preset choice checked from the set before. That old
    // check must be cleared, or the read-back would turn the method into a preset.
    Show(*set);
    EXPECT_EQ(Checked(*p, brelwin::CDlgControl6::kIdRBFirst), 0) << method;
    EXPECT_EQ(Checked(*p, brelwin::CDlgControl6::kIdRBPreset), 0) << method;
    EXPECT_FALSE(Enabled(*p, brelwin::CDlgControl6::kIdRBCombo)) << method;
    // With neither radio checked there is no choice to write, so the method stays as the frame had
    // it.
    EXPECT_EQ(int32_t(dlg->GetDevelopParam()->rb.GetMethod()), method);
  }
  // Choosing "none" then is the user's choice.
  Click(*p, brelwin::CDlgControl6::kIdRBFirst);
  EXPECT_EQ(int32_t(dlg->GetDevelopParam()->rb.GetMethod()), 0);
}

TEST_F(CDlgControl6, EachDistortionChoiceEnablesItsOwnControlsWhereTheSetHasThem) {
  using P = brelwin::CDlgControl6;
  // All the controls that belong to some distortion choice. Each case checks the whole list, so a
  // control left on from another choice is noticed too.
  const int32_t controls[] = {P::kIdDistFactor, P::kIdDistFactorSlider, P::kIdDistCombo, P::kIdDistCoefficient,
                              P::kIdDistCoefficientSlider};
  struct Case {
    int32_t radio;
    bool manualValid;
    std::vector<int32_t> enabled;
  } cases[] = {
      {P::kIdDistFirst, true, {}},
      {P::kIdDistCamera, true, {P::kIdDistFactor, P::kIdDistFactorSlider}},
      {P::kIdDistPreset, true, {P::kIdDistCombo}},
      {P::kIdDistManual, true, {P::kIdDistCoefficient, P::kIdDistCoefficientSlider}},
      {P::kIdDistManual, false, {}},
  };
  for (const Case& c : cases) {
    auto set = Set(true);
    // Preset 5 gives the preset choice an entry for its combo; presets 0, 1 and 2 are already
    // valid from Set().
    MakeValid(set->dist, {5});
    if (!c.manualValid) panel_test::MakeInvalid(set->dist, {2});
    set->dist.SetMethod(0);
    auto* p = Open(*set, 5);
    ASSERT_NE(p, nullptr);
    // The button toggles, so it is clicked just when the preview is off. Otherwise a preview still
    // on from the case before would be switched off.
    if (Checked(*p, brelwin::CDlgControlPage::kIdPreview) != 1) Click(*p, brelwin::CDlgControlPage::kIdPreview);
    controller.calls.clear();
    if (Enabled(*p, c.radio)) {
      Click(*p, c.radio);
    } else {
      // A choice the set lacks is disabled; checked anyway, its controls stay off.
      for (int32_t r : {P::kIdDistFirst, P::kIdDistCamera, P::kIdDistPreset, P::kIdDistManual})
        p->Control(r)->SendMessage(plat::kBmSetCheck, r == c.radio ? plat::kBstChecked : plat::kBstUnchecked);
      // Setting a check by message sends no click notification, so the handler is called directly.
      // This is the path of the last case, where preset 2 is invalid and its radio cannot be
      // clicked.
      p->OnDistChoice();
    }
    for (int32_t id : controls) {
      const bool on = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
      EXPECT_EQ(Enabled(*p, id), on) << c.radio << " " << id;
    }
    // Every choice asks for one preview, even where no control of its own is enabled.
    EXPECT_EQ(Count(controller.calls, "Function 0"), 1) << c.radio;
    PageButton(0);
  }
}

// ---- pictures -------------------------------------------------------------------------------------

class CDlgControlPages : public DialogFixture {};

TEST_F(CDlgControlPages, PicturesOfThePages) {
  auto set = panel_test::Fixture();
  // The added presets and methods give the pages valid groups to draw. A change to them or to the
  // fixture's values changes what the pictures show.
  MakeValid(set->cm, {0, 1, 2, 5});
  set->cm.SetMethod(2);
  MakeValid(set->shad, {0, 1, 2, 6});
  MakeValid(set->dist, {0, 1, 2, 5});
  MakeValid(set->rb, {0, 4, 5});
  set->rb.SetMethod(4);
  Show(*set);
  const char* const names[5] = {"CDlgControl2_134", "CDlgControl3_135", "CDlgControl4_136", "CDlgControl5_137",
                                "CDlgControl6_145"};
  for (int32_t page = 1; page <= 5; ++page) {
    PageButton(page);
    ASSERT_NE(dlg->CurrentPage(), nullptr);
    // The picture is taken of the parent window, so it holds the dialog with the page in place. An
    // empty result means it matches the stored picture; the names array starts at 0, the pages at
    // 1.
    EXPECT_EQ(plat_test::CompareWithGolden(names[page - 1], *plat_test::Picture(parent)), "") << page;
  }
}

}  // namespace dlgc_test
