// The panel's parameter groups: the method combos' rows, what is read back
// from them and the pages, the two sliders and the exposure base.
#include <gtest/gtest.h>

#include <cmath>

#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTone.h"

namespace panel_test {

using Rowset = std::vector<std::pair<std::string, int32_t>>;
// The row for the settings of the shot. Its data is a preset index that differs by group, 1 for
// white balance, tone and colour but 3 for sharpness, so label and number are compared as a pair.
constexpr const char* kCamera = "カメラ設定値(撮影時設定)";
constexpr const char* kManual = "マニュアル指定";

class CDlgControlProductVer10Groups : public PanelFixture {};

TEST_F(CDlgControlProductVer10Groups, CombosListTheTableRowsAndSelectTheMethod) {
  auto set = Fixture();
  Show(*set);
  EXPECT_EQ(Rows(panel->m_wbCombo), (Rowset{{kCamera, 1}, {"WB 23", 23}, {"WB 30", 30}}));
  EXPECT_EQ(Rows(panel->m_sharpCombo), (Rowset{{kCamera, 3}, {"Sharp 4", 4}, {"Sharp 5", 5}}));
  EXPECT_EQ(Rows(panel->m_toneCombo), (Rowset{{kCamera, 1}, {"Tone 3", 3}}));
  // The manual row stands last although its index 3 is below 4 and 6: the list is not sorted by
  // index.
  EXPECT_EQ(Rows(panel->m_colorCombo), (Rowset{{kCamera, 1}, {"モノクロ", 4}, {"Sat 6", 6}, {kManual, 3}}));
  for (CComboBox4CtrlProduct* c : {&panel->m_wbCombo, &panel->m_toneCombo, &panel->m_colorCombo})
    EXPECT_EQ(SelectedData(*c), 1);
  EXPECT_EQ(SelectedData(panel->m_sharpCombo), 3);

  // Manual rows only while manual is the method (saturation: always).
  struct Case {
    int32_t method;
    Rowset wb;
  } cases[] = {
      {2, {{kCamera, 1}, {"WB 23", 23}, {"WB 30", 30}, {"マニュアル指定(グレー点指定)", 2}}},
      {30, {{kCamera, 1}, {"WB 23", 23}, {"WB 30", 30}}},
  };
  // Method 2 runs before 30 on the same set, so the second pass also shows that the manual row is
  // taken out again: four rows become three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    set->wb.SetMethod(c.method);
    Show(*set);
    EXPECT_EQ(Rows(panel->m_wbCombo), c.wb);
    EXPECT_EQ(SelectedData(panel->m_wbCombo), c.method);
  }
  // The camera row needs its preset valid; a missing manual preset adds
  // no manual row even as the method.
  MakeInvalid(set->wb, {1, 2});
  set->wb.SetMethod(2);
  Show(*set);
  EXPECT_EQ(Rows(panel->m_wbCombo), (Rowset{{"WB 23", 23}, {"WB 30", 30}}));
  EXPECT_EQ(SelectedData(panel->m_wbCombo), 23);  // no row of the method: the first
}

// The combos and sliders need exactly one selected frame, and that frame ready. The last case has
// one frame selected and current like the first, so readiness alone accounts for its different
// result.
TEST_F(CDlgControlProductVer10Groups, CombosAreDisabledUnlessOneReadyFrameIsSelected) {
  auto set = Fixture();
  AddFrames(controller, 1);  // a second frame, not ready
  struct Case {
    const char* name;
    std::vector<int32_t> selected;
    int32_t current;
    bool enabled;
  } cases[] = {{"one ready", {0}, 0, true},
               {"none", {}, 0, false},
               {"two", {0, 1}, 0, false},
               {"one not ready", {1}, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The selection flags stay on the frames from case to case, so they are cleared first;
    // otherwise "none" would still find frame 0 selected by the case before.
    for (int32_t i = 0; i < controller.GetFileCount(); ++i) SetItemSelected(controller.GetFileData(i), false);
    for (int32_t i : c.selected) SetItemSelected(controller.GetFileData(i), true);
    controller.SetCurrentIndex(c.current);
    Show(*set);
    for (CComboBox4CtrlProduct* combo :
         {&panel->m_wbCombo, &panel->m_sharpCombo, &panel->m_toneCombo, &panel->m_colorCombo})
      EXPECT_EQ(combo->IsWindowEnabled(), c.enabled) << combo->GetDlgCtrlID();
    EXPECT_EQ(panel->m_lpfSlider.m_enabled, c.enabled);
    EXPECT_EQ(panel->m_exposureSlider.m_enabled, c.enabled);
  }
  // A group with a single valid preset stays disabled with a ready frame.
  for (int32_t i = 0; i < controller.GetFileCount(); ++i) SetItemSelected(controller.GetFileData(i), false);
  SetItemSelected(controller.GetFileData(0), true);
  controller.SetCurrentIndex(0);
  // Leaves preset 1 as the one valid tone, which gives the list a single row and nothing to
  // choose. White balance still has three rows, 1, 23 and 30, and must stay enabled.
  for (int32_t i = 0; i < QonGDPSetTone::kCount; ++i)
    if (i != 1) MakeInvalid(set->tone, {i});
  Show(*set);
  EXPECT_FALSE(panel->m_toneCombo.IsWindowEnabled());
  EXPECT_TRUE(panel->m_wbCombo.IsWindowEnabled());
}

// The second set has one more valid preset in each group, so a rebuilt list shows itself by one
// extra row. Showing it while a list is open tells the combos that wait for the list to close from
// the colour combo, which is refilled at once.
TEST_F(CDlgControlProductVer10Groups, DroppedListsKeepTheirRowsExceptSaturation) {
  auto set = Fixture();
  auto more = Fixture();
  MakeValid(more->wb, {40}, "WB");
  MakeValid(more->sharp, {9}, "Sharp");
  MakeValid(more->tone, {12}, "Tone");
  MakeValid(more->sat, {12}, "Sat");
  struct Case {
    CComboBox4CtrlProduct* combo;
    bool rebuilt;
  } cases[] = {{&panel->m_wbCombo, false}, {&panel->m_sharpCombo, false}, {&panel->m_toneCombo, false},
               {&panel->m_colorCombo, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo->GetDlgCtrlID());
    // The pass before ended with the longer lists, so the shorter set is shown again before the
    // rows are noted.
    Show(*set);
    const Rowset before = Rows(*c.combo);
    c.combo->ShowDropDown(true);
    // Stops here if the list did not open: a closed list is rebuilt for each combo, and the
    // comparison would mean nothing.
    ASSERT_EQ(c.combo->SendMessage(plat::kCbGetDroppedState), 1);
    Show(*more);
    // White balance goes from 3 rows to 3 and, once closed, to 4; colour goes from 4 to 5 while
    // still open and stays at 5.
    EXPECT_EQ(Rows(*c.combo).size(), before.size() + (c.rebuilt ? 1 : 0));
    if (!c.rebuilt) {
      EXPECT_EQ(Rows(*c.combo), before);
    }
    c.combo->ShowDropDown(false);
    Show(*more);  // closed again: rebuilt
    EXPECT_EQ(Rows(*c.combo).size(), before.size() + 1);
  }
  EXPECT_EQ(Rows(panel->m_colorCombo), (Rowset{{kCamera, 1}, {"モノクロ", 4}, {"Sat 6", 6}, {"Sat 12", 12}, {kManual, 3}}));
}

// Each manual preset has two sources here, the panel's set and the set held by the page.
// GetDevelopParam takes the page's values when the combo is closed and keeps the panel's while its
// list is dropped, so the two must differ in the values compared.
TEST_F(CDlgControlProductVer10Groups, ManualChoiceCopiesThePagesValuesUnlessDropped) {
  auto set = Fixture();
  set->wb.SetMethod(2);
  set->sharp.SetMethod(2);
  set->tone.SetMethod(2);
  set->sat.SetMethod(3);
  // The pages' own sets: other manual values.
  QonGDPSetWB pageWB(set->wb);
  // A preset is changed by copying it out, editing the copy and putting it back. This is done on
  // the page's copy of the group, as the set shown must keep its gains of 1.0 for the dropped run.
  QonGDPWB wb(*pageWB.GetAt(2));
  wb.SetWB(2.0, 1.5);
  pageWB.SetAt(2, &wb);
  QonGDPSetSharp pageSharp(set->sharp);
  QonGDPSharp sharp(*pageSharp.GetAt(2));
  sharp.SetValues(100, 200, 30, 40, 50);
  pageSharp.SetAt(2, &sharp);
  QonGDPSetTone pageTone(set->tone);
  QonGDPTone tone(*pageTone.GetAt(2));
  tone.SetValues(1.2, 0.5, 0.9, QonGDPTone::kCurveNone);
  pageTone.SetAt(2, &tone);
  QonGDPSetSat pageSat(set->sat);
  QonGDPSat sat(*pageSat.GetAt(3));
  QonZMatrix3 m = QonZMatrix3::Identity;
  // This element is 0 in the identity matrix, so 0.125 read back points to the page's matrix.
  m.m[1] = 0.125;
  sat.SetMatrix(&m, 0.75);
  pageSat.SetAt(3, &sat);

  for (bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "dropped" : "closed");
    Show(*set);
    struct PageCase {
      int32_t page;
      CComboBox4CtrlProduct* combo;
    } pages[] = {{1, &panel->m_wbCombo}, {2, &panel->m_sharpCombo}, {3, &panel->m_toneCombo}, {4, &panel->m_colorCombo}};
    for (const PageCase& pc : pages) {
      // The page is made before SetOwn, because the values belong to the fake window of that page.
      panel->ShowPage(pc.page, true);
      FakeWindow* page = PageFake(pc.page);
      ASSERT_NE(page, nullptr);
      if (pc.page == 1) page->SetOwn(pageWB);
      if (pc.page == 2) page->SetOwn(pageSharp);
      if (pc.page == 3) page->SetOwn(pageTone);
      if (pc.page == 4) page->SetOwn(pageSat);
      if (dropped) pc.combo->ShowDropDown(true);
      QonGDevelopParam* out = panel->GetDevelopParam();
      ASSERT_NE(out, nullptr);
      pc.combo->ShowDropDown(false);
      switch (pc.page) {
        case 1:
          EXPECT_EQ(out->wb.GetMethod(), 2);
          EXPECT_EQ(out->wb.GetAt(2)->WBR, dropped ? 1.0 : 2.0);
          EXPECT_EQ(out->wb.GetAt(2)->WBB, dropped ? 1.0 : 1.5);
          break;
        case 2:
          EXPECT_EQ(out->sharp.GetMethod(), 2);
          // Compares the first and the last argument given to SetValues, 100 and 50; the dropped
          // run gives the set's own 512 and 0.
          EXPECT_EQ(out->sharp.GetAt(2)->SharpFactor, dropped ? 512 : 100);
          EXPECT_EQ(out->sharp.GetAt(2)->AntiCromaFactor, dropped ? 0 : 50);
          break;
        case 3:
          EXPECT_EQ(out->tone.GetMethod(), 2);
          EXPECT_EQ(out->tone.GetAt(2)->Contrast, dropped ? 1.0 : 1.2);
          break;
        default:
          EXPECT_EQ(out->sat.GetMethod(), 3);
          EXPECT_EQ(out->sat.GetAt(3)->M.m[1], dropped ? 0.0 : 0.125);
          EXPECT_EQ(out->sat.GetAt(3)->ManualSet, dropped ? -1.0 : 0.75);
          break;
      }
    }
  }
}

// Both limits are included: 4.0 and 0.25 are taken, while 0.2 and 4.1 leave the adjustment at 1.0.
// The last case is within the range, but the page reports its gains as unreadable, which also
// leaves 1.0.
TEST_F(CDlgControlProductVer10Groups, AdjustmentGainsAreTakenOnlyWithinTheirRange) {
  auto set = Fixture();
  set->wb.SetMethod(23);
  struct Case {
    bool readable;
    double red, blue;
    double wantRed, wantBlue;
  } cases[] = {{true, 1.5, 0.5, 1.5, 0.5},  {true, 4.0, 0.25, 4.0, 0.25}, {true, 0.2, 1.0, 1.0, 1.0},
               {true, 1.0, 4.1, 1.0, 1.0},  {false, 2.0, 2.0, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.red) + " " + std::to_string(c.blue));
    panel->ShowPage(1, false);  // reads the page before back first: then the set
    FakeWindow* page = PageFake(1);
    ASSERT_NE(page, nullptr);
    page->gainsReadable = c.readable;
    page->gainRed = c.red;
    page->gainBlue = c.blue;
    // Puts the adjustment back to 1.0 after ShowPage has read the old page. Without it the 4.0 and
    // 0.25 of the second case could stay, and the third would not find its 1.0.
    Show(*set);
    QonGDevelopParam* out = panel->GetDevelopParam();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->wb.GetMethod(), 23);
    EXPECT_EQ(out->wb.GetAt(23)->WBRAdjust, c.wantRed);
    EXPECT_EQ(out->wb.GetAt(23)->WBBAdjust, c.wantBlue);
  }
}

// Methods 6 and 7 enable the sliders and 5 does not; method 6 no longer does once its preset is
// invalid.
TEST_F(CDlgControlProductVer10Groups, SlidersFollowTheDemosaicMethodAndTheSelection) {
  auto set = Fixture();
  struct Case {
    int32_t method;
    bool presetValid;
    bool enabled;
  } cases[] = {{5, true, false}, {6, true, true}, {7, true, true}, {6, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    auto s = Fixture();
    s->da.SetMethod(c.method);
    if (!c.presetValid) MakeInvalid(s->da, {c.method});
    Show(*s);
    EXPECT_EQ(panel->m_lpfSlider.m_enabled, c.enabled);
    EXPECT_EQ(panel->m_exposureSlider.m_enabled, c.enabled);
    EXPECT_EQ(panel->m_lpfSlider.m_slider.IsWindowEnabled(), c.enabled);
  }
  // The LPF level of the current preset is shown and read back, only
  // within 0..256 (the edit's stored value forced outside its range).
  Show(*set);
  EXPECT_EQ(panel->m_lpfSlider.Edit().GetValue(false), 40.0);
  struct Back {
    double value;
    int32_t stored;
  } backs[] = {{200.0, 200}, {256.0, 256}, {300.0, 256}, {-5.0, 256}, {0.0, 0}};
  // The cases build on each other, as a refused value leaves the level stored before: 300 and -5
  // both give back the 256 of the second case, and 0 is then taken as the lower limit.
  for (const Back& b : backs) {
    SCOPED_TRACE(b.value);
    panel->m_lpfSlider.Edit().m_value = b.value;
    EXPECT_EQ(panel->GetDevelopParam()->da.GetAt(6)->lpfLevel, b.stored);
  }
}

TEST_F(CDlgControlProductVer10Groups, TypedExposureOutsideTheBiasRangeIsReportedAndClamped) {
  auto set = Fixture();
  Show(*set);
  controller.messageBoxes.clear();
  CBrelEdit& edit = panel->m_exposureSlider.Edit();
  plat::SetFocus(edit.Handle());
  // Selects the whole text so that the typed 12 replaces it instead of joining the value shown.
  edit.SetSel(0, -1);
  plat_test::Type("12");
  ASSERT_EQ(edit.Text(), "12");
  QonGDevelopParam* out = panel->GetDevelopParam();
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(controller.messageBoxes.size(), 1u);
  EXPECT_EQ(controller.messageBoxes[0], "露出補正は、-10.000000 ～ +10.000000 までで指定してください");
  // The bias limit of 10 is wider than the slider's own range, so the stored value and the text
  // differ: 10.0 against +2.25.
  EXPECT_EQ(out->brightness.GetAt(0)->BiasEV, 10.0);
  EXPECT_EQ(out->brightness.GetAt(0)->BiasEVAdjust, 0.25);
  EXPECT_EQ(edit.Text(), "+2.25");  // the slider shows it within its own range (base 0.25 +- 2)
  // Within the range: taken without a message; the same value changes nothing.
  controller.messageBoxes.clear();
  // The cast calls SetText by way of the base class, which sets the text without typed keys. The
  // fraction has to come back unrounded: -0.33 would miss the tolerance of 1e-12.
  static_cast<plat::Window&>(panel->m_exposureSlider.Edit()).SetText("-1/3");
  out = panel->GetDevelopParam();
  EXPECT_NEAR(out->brightness.GetAt(0)->BiasEV, -1.0 / 3, 1e-12);
  EXPECT_TRUE(controller.messageBoxes.empty());
}

TEST_F(CDlgControlProductVer10Groups, ExposureLabelsFollowThePagesBase) {
  auto set = Fixture();
  Show(*set);  // the brightness set's adjustment 0.25 is the base
  EXPECT_EQ(panel->m_exposureSlider.m_rightLabel.Text(), "+2.25");
  EXPECT_EQ(panel->m_exposureSlider.m_leftLabel.Text(), "-1.75");
  ASSERT_NE(PageFake(0), nullptr);
  EXPECT_EQ(PageFake(0)->exposureBase, 0.25);
  struct Case {
    double base;
    const char* right;
    const char* left;
  } cases[] = {{0.4, "+2.40", "-1.60"}, {-0.75, "+1.25", "-2.75"}, {0.0, "+2.00", "-2.00"}, {1.0, "+3.00", "-1.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    // Show handed the base to the page; from here the page is the source, and OnControlChanged
    // fetches it and moves the slider's limits and labels. For 0.4 the range runs from 0.4 - 2 =
    // -1.60 to 0.4 + 2 = +2.40.
    PageFake(0)->exposureBase = c.base;
    panel->OnControlChanged();
    EXPECT_EQ(panel->m_exposureSlider.m_rightLabel.Text(), c.right);
    EXPECT_EQ(panel->m_exposureSlider.m_leftLabel.Text(), c.left);
    EXPECT_EQ(panel->m_exposureSlider.m_minValue, c.base - 2.0);
    EXPECT_EQ(panel->m_exposureSlider.m_maxValue, c.base + 2.0);
    EXPECT_EQ(panel->exposureOffset, c.base);
  }
}

TEST_F(CDlgControlProductVer10Groups, MenuZeroClearsTheBaseBeforeTheChangeIsApplied) {
  auto set = Fixture();
  Show(*set);
  panel->SetAutoApply(1, false);
  ASSERT_NE(PageFake(0), nullptr);
  PageFake(0)->exposureBase = 0.5;
  controller.realTimes.clear();
  // The menu's fifth item is "0".
  ASSERT_TRUE(panel->m_exposureSlider.OnMenuCommand(CBrelExposureEditSliderCtrl::kFirstMenuId + 4));
  plat_test::Pump();
  ASSERT_EQ(controller.realTimes.size(), 1u);
  // The values are those recorded at the call itself. With the base cleared only afterwards, this
  // call would still carry an adjustment other than 0.
  EXPECT_EQ(controller.realTimes[0].bias, 0.0);
  EXPECT_EQ(controller.realTimes[0].adjust, 0.0);
  EXPECT_EQ(PageFake(0)->exposureBase, 0.0);
  EXPECT_EQ(panel->exposureOffset, 0.0);
}

TEST_F(CDlgControlProductVer10Groups, PagesEditingManualValuesSelectTheManualRow) {
  auto set = Fixture();
  // With method 23 the list has no manual row, so the one found below was added by SelectManualWB.
  set->wb.SetMethod(23);
  Show(*set);
  QonGDPSetWB source(set->wb);
  QonGDPWB wb(*source.GetAt(2));
  wb.SetWB(2.5, 0.5);
  source.SetAt(2, &wb);
  panel->SelectManualWB(&source);
  EXPECT_EQ(SelectedData(panel->m_wbCombo), 2);
  EXPECT_EQ(Rows(panel->m_wbCombo).back(), (std::pair<std::string, int32_t>{"マニュアル指定(グレー点指定)", 2}));
  QonGDevelopParam* out = panel->GetDevelopParam();
  EXPECT_EQ(out->wb.GetMethod(), 2);
  EXPECT_EQ(out->wb.GetAt(2)->WBR, 2.5);
  // Saturation: its manual row is there already; the matrix is copied.
  QonGDPSetSat sat(set->sat);
  QonGDPSat item(*sat.GetAt(3));
  item.SetMatrix(nullptr, 1.5);
  sat.SetAt(3, &item);
  panel->SelectManualSat(&sat);
  EXPECT_EQ(SelectedData(panel->m_colorCombo), 3);
  EXPECT_EQ(panel->GetDevelopParam()->sat.GetAt(3)->ManualSet, 1.5);
}

TEST_F(CDlgControlProductVer10Groups, UserToneTakesThePagesBlackLevelAndTheShownCurveWindows) {
  auto set = Fixture();
  Show(*set);
  panel->ShowPage(3, false);
  FakeWindow* page = PageFake(3);
  ASSERT_NE(page, nullptr);
  struct Case {
    int32_t method;
    uint16_t level;
    uint16_t want;
    int32_t wantMethod;
  } cases[] = {{1, 50, 50, 1}, {1, 101, 50, 1}, {0, 70, 50, 1}};
  // Show is not repeated, so the 50 taken in the first case has to outlast the others: 101 is
  // refused as a level, and 70 because the page's method is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    QonGDPSetUserTone own(set->userTone);
    own.presets.GetAtForWrite(1)->BkLevel = c.level;  // past the item's own check
    own.SetMethod(c.method);
    page->SetOwn(own);
    QonGDevelopParam* out = panel->GetDevelopParam();
    EXPECT_EQ(out->userTone.GetAt(1)->BkLevel, c.want);
    EXPECT_EQ(out->userTone.GetMethod(), c.wantMethod);
  }
  // The shown tone-curve window's preset 1 with the held black level.
  panel->ToggleToneCurve();
  FakeWindow* curve = factory.Latest(CDlgControlProduct::kToneCurve);
  ASSERT_NE(curve, nullptr);
  QonGDPSetUserTone window(set->userTone);
  QonGDPUserTone item(*window.GetAt(1));
  // Differs from the held 50, so the result tells the sources apart: the curve type comes from the
  // window, the black level does not.
  item.BkLevel = 7;
  item.types[0] = 0;
  window.SetAt(1, &item);
  curve->SetOwn(window);
  page->SetOwn(QonGDPSetUserTone(set->userTone));  // method 0 there now
  QonGDevelopParam* out = panel->GetDevelopParam();
  EXPECT_EQ(out->userTone.GetAt(1)->BkLevel, 50);
  EXPECT_EQ(out->userTone.GetAt(1)->types[0], 0);
}

}  // namespace panel_test
