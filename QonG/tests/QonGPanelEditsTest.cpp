// The develop panels' parameter edits over their control records, and the
// hot-pixel dialog.
#include "QonG/QonGPanelEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonG/QonGDlgHotPixel.h"
#include "platform/MessageBox.h"

namespace {

// A dialog whose data exchange is counted.
struct CountingControl : CDlgControlEdits {
  // reads tells a test whether a call got as far as taking the controls, refreshes whether it
  // redrew them.
  int reads = 0, refreshes = 0;
  void ReadControls() override { ++reads; }
  void RefreshControls() override { ++refreshes; }
};

// Makes preset 3 valid beside the one a fresh set already has, because the panel edits a set only
// when more than one preset is valid. The factor 1 given here is what later checks look for in the
// untouched original.
QonGDPSetTmc TmcSetWithTwoValidPresets() {
  QonGDPSetTmc set;
  QonGDPTmc* p = set.presets.GetAtForWrite(3);
  p->valid = 1;
  p->title = "Manual";
  p->SetValues(1, 2);
  return set;
}

}  // namespace

// Each row drives GetTmcParam once. It reads the controls, limits both factors to 0..999 and
// writes them into preset 3 whatever method is chosen. When both fields are outside, one warning
// appears and GrB's text wins.
TEST(QonGPanelEdits, GreenBalanceFieldsWithOneRangeMessage) {
  const std::string grbMessage = "混色補正 GrB は、0 ～ 999 までで指定してください";
  const std::string gbrMessage = "混色補正 GbR は、0 ～ 999 までで指定してください";
  // The bytes as UTF-8, whatever the source's encoding.
  EXPECT_EQ(grbMessage, std::string("\xe6\xb7\xb7\xe8\x89\xb2\xe8\xa3\x9c\xe6\xad\xa3"
                                    " GrB "
                                    "\xe3\x81\xaf\xe3\x80\x81"
                                    "0 "
                                    "\xef\xbd\x9e"
                                    " 999 "
                                    "\xe3\x81\xbe\xe3\x81\xa7\xe3\x81\xa7\xe6\x8c\x87\xe5\xae\x9a\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0\xe3\x81\x95\xe3\x81\x84"));
  struct Case {
    const char* what;
    // Indexes 1 and 3 give the method of the same number; 0 and the unknown 7 both give method 0.
    int32_t methodIndex;
    const char *grb, *gbr;
    std::string message;  // empty: none
    int32_t method, factGrB, factGbR;
    // A limited field shows its bound, so "-3" becomes "0". Letters count as 0 without a warning
    // and leave both texts empty, although the 12 beside them is still stored.
    const char *grbAfter, *gbrAfter;
    bool refreshed;
  } cases[] = {
      {"GrB above the range", 3, "1200", "5", grbMessage, 3, 999, 5, "999", "5", true},
      {"GbR below the range", 3, "7", "-3", gbrMessage, 3, 7, 0, "7", "0", true},
      {"both outside: GrB's message", 3, "-1", "1000", grbMessage, 3, 0, 999, "0", "999", true},
      {"ten digits", 3, "9999999999", "5", grbMessage, 3, 999, 5, "999", "5", true},
      {"clamped under another method", 1, "1200", "5", grbMessage, 1, 999, 5, "999", "5", true},
      {"letters only", 3, "abc", "12", "", 3, 0, 12, "", "", true},
      {"method none still fills preset 3", 0, "10", "20", "", 0, 10, 20, "10", "20", false},
      {"index outside the buttons", 7, "10", "20", "", 0, 10, 20, "10", "20", false},
  };
  for (const Case& c : cases) {
    QonGDPSetTmc shared = TmcSetWithTwoValidPresets();
    CountingControl dlg;
    dlg.SetTmcSet(&shared);
    dlg.OnInitDialog();
    // Drops whatever the opening counted, so the check at the end of the row sees only refreshes
    // caused by GetTmcParam.
    dlg.refreshes = 0;
    dlg.tmcMethodIndex = c.methodIndex;
    dlg.grbText = c.grb;
    dlg.gbrText = c.gbr;
    // Recorded messages outlive the dialog; without clearing them an earlier row's warning would
    // be counted here.
    plat::ClearRecordedMessages();
    QonGDPSetTmc* set = dlg.GetTmcParam();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(dlg.reads, 1) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(plat::RecordedMessageCount(), 0) << c.what;
    } else {
      ASSERT_EQ(plat::RecordedMessageCount(), 1) << c.what;
      EXPECT_EQ(std::string(plat::RecordedMessage(0)), c.message) << c.what;
      EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::Warning) << c.what;
    }
    EXPECT_EQ(set->GetMethod(), c.method) << c.what;
    EXPECT_EQ(set->GetAt(3)->FactGrB, c.factGrB) << c.what;
    EXPECT_EQ(set->GetAt(3)->FactGbR, c.factGbR) << c.what;
    // The edit replaces the two factors only; the flag and title from the helper must survive it.
    EXPECT_EQ(set->GetAt(3)->valid, 1) << c.what;
    EXPECT_STREQ(set->GetAt(3)->title.GetString(), "Manual") << c.what;
    EXPECT_STREQ(dlg.grbText.GetString(), c.grbAfter) << c.what;
    EXPECT_STREQ(dlg.gbrText.GetString(), c.gbrAfter) << c.what;
    EXPECT_EQ(dlg.refreshes > 0, c.refreshed) << c.what;
    // The set the dialog was given never sees the edit.
    EXPECT_EQ(shared.GetAt(3)->FactGrB, 1) << c.what;
    // Rows that choose method 1 or 3 show here that the method, too, goes into the dialog's own
    // copy.
    EXPECT_EQ(shared.GetMethod(), 0) << c.what;
  }
}

// Before a set is given the getters return null. Green balance then needs two things before it
// takes an edit, a second valid preset and an open dialog, and each is left out once here.
TEST(QonGPanelEdits, SetsWithOneValidPresetComeBackUnchanged) {
  // Green balance: also while the dialog is not open.
  QonGDPSetTmc one;
  CountingControl dlg;
  EXPECT_EQ(dlg.GetTmcParam(), nullptr);
  dlg.SetTmcSet(&one);
  dlg.OnInitDialog();
  dlg.tmcMethodIndex = 3;
  dlg.grbText = "50";
  QonGDPSetTmc* t = dlg.GetTmcParam();
  EXPECT_EQ(t->GetMethod(), 0);
  EXPECT_EQ(t->GetAt(3)->FactGrB, 0);
  // The preset count is checked before the controls are read, so the "50" never gets near preset
  // 3.
  EXPECT_EQ(dlg.reads, 0);
  QonGDPSetTmc two = TmcSetWithTwoValidPresets();
  CountingControl closed;
  // This set would qualify, but OnInitDialog was never called, so the index 3 is ignored.
  closed.SetTmcSet(&two);
  closed.tmcMethodIndex = 3;
  EXPECT_EQ(closed.GetTmcParam()->GetMethod(), 0);
  EXPECT_EQ(closed.reads, 0);

  // The sharpness and tone pages take edits without OnInitDialog in the later tests, so here the
  // single valid preset alone stops them.
  CDlgControl3 sharpPage;
  EXPECT_EQ(sharpPage.GetSharpParam(), nullptr);
  QonGDPSetSharp sharp;
  sharpPage.SetSharpSet(&sharp);
  sharpPage.methodIndex = 4;
  sharpPage.edgeEnhancement = 10;
  EXPECT_EQ(sharpPage.GetSharpParam()->GetMethod(), 0);
  // 512 is what a fresh preset 2 holds, so the slider's 10 was not taken.
  EXPECT_EQ(sharpPage.GetSharpSet()->GetAt(2)->SharpFactor, 512);

  CDlgControl4 tonePage;
  EXPECT_EQ(tonePage.GetToneParam(), nullptr);
  QonGDPSetTone tone;
  tonePage.SetToneSet(&tone);
  tonePage.methodIndex = 4;
  EXPECT_EQ(tonePage.GetToneParam()->GetMethod(), 0);
}

// One dialog goes through its whole life here. The open flag, the preview state and the recorded
// calls carry over from step to step, so the steps cannot be reordered freely.
TEST(QonGPanelEdits, GreenBalanceHandlers) {
  QonGDPSetTmc set = TmcSetWithTwoValidPresets();
  CountingControl dlg;
  std::vector<int32_t> functions;
  // The hook collects each number the dialog asks to run, which lets the test check for missing
  // calls as well as for their order.
  dlg.runFunction = [&](int32_t f) { functions.push_back(f); };
  dlg.OnTmcMethod();  // no set: nothing
  EXPECT_EQ(dlg.reads, 0);
  dlg.SetTmcSet(&set);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.openFlag, 1);

  struct Case {
    int32_t index;
    // Index 1 enables the default labels, 3 the manual controls, 0 and 2 neither. As one dialog
    // runs through all rows, each row also shows that the previous row's flag is withdrawn.
    bool defaults, manual;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, false}, {3, false, true}};
  for (const Case& c : cases) {
    dlg.tmcMethodIndex = c.index;
    dlg.OnTmcMethod();
    EXPECT_EQ(dlg.defaultLabelsEnabled, c.defaults) << c.index;
    EXPECT_EQ(dlg.manualControlsEnabled, c.manual) << c.index;
  }
  EXPECT_TRUE(functions.empty());  // Preview not ticked

  dlg.previewState = 1;
  dlg.OnPreview();
  EXPECT_EQ(dlg.rememberedPreviewState, 1);
  dlg.OnTmcMethod();
  // One 0 comes from OnPreview and one from the method change after it; the four method changes
  // before Preview was ticked added none.
  EXPECT_EQ(functions, (std::vector<int32_t>{0, 0}));

  // Placeholders: Load adds "ABC", Save shows the combo text with no icon.
  dlg.OnTmcLoad();
  // Loading a second time shows that the list keeps duplicates.
  dlg.OnTmcLoad();
  EXPECT_EQ(dlg.comboEntries, (std::vector<std::string>{"ABC", "ABC"}));
  plat::ClearRecordedMessages();
  dlg.comboText = "ABC";
  dlg.OnTmcSave();
  ASSERT_EQ(plat::RecordedMessageCount(), 1);
  EXPECT_STREQ(plat::RecordedMessage(0), "ABC");
  EXPECT_EQ(plat::RecordedMessageIcon(0), plat::MessageIcon::None);

  // Closing collects the set; a later opening gives Preview its last state.
  dlg.tmcMethodIndex = 1;
  dlg.grbText = "3";
  dlg.gbrText = "4";
  // The controls have to be collected while the dialog still counts as open, because GetTmcParam
  // ignores a closed one. The texts reach preset 3 even though method 1 is chosen.
  dlg.OnDestroy();
  EXPECT_EQ(dlg.openFlag, 0);
  EXPECT_EQ(dlg.GetTmcSet()->GetMethod(), 1);
  EXPECT_EQ(dlg.GetTmcSet()->GetAt(3)->FactGbR, 4);
  // Clearing the state first means that the 1 found after the opening can only come from
  // rememberedPreviewState.
  dlg.previewState = 0;
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.previewState, 1);
}

TEST(QonGPanelEdits, SharpnessPageTakesSlidersInsideTheirRanges) {
  QonGDPSetSharp shared;
  // Gives the set more than one valid preset, without which the page would return it unchanged in
  // every row.
  for (int32_t i : {1, 2, 4, 8}) shared.presets.GetAtForWrite(i)->valid = 1;
  struct Case {
    const char* what;
    // itemData counts only for index 2, where it is the method number itself: 8 gives method 8,
    // while 12 is refused and gives 0. The other rows carry a 4 that must have no effect.
    int32_t index, itemData;
    int32_t method;
  } methods[] = {{"none", 0, 4, 0},         {"camera", 1, 4, 3},   {"preset 8", 2, 8, 8},
                 {"item data 12", 2, 12, 0}, {"auto", 3, 4, 1},    {"manual", 4, 4, 2},
                 {"unknown index", 5, 4, 0}};
  for (const Case& c : methods) {
    // A new page for each row keeps an earlier row's method from showing through where a row
    // expects 0.
    CDlgControl3 page;
    page.SetSharpSet(&shared);
    page.methodIndex = c.index;
    page.presetItemData = c.itemData;
    EXPECT_EQ(page.GetSharpParam()->GetMethod(), c.method) << c.what;
  }

  CDlgControl3 page;
  page.SetSharpSet(&shared);
  // Index 4 is the manual method, whose sliders are stored in preset 2.
  page.methodIndex = 4;
  page.edgeEnhancement = 1000;
  page.detailEnhancement = 1024;
  // The one slider value here that is not taken as it stands: NoiseLevel comes out as 8.
  page.noiseLevel = 60;
  page.noiseCanceller = 0;
  page.darkEdgeSuppression = 256;
  const QonGDPSharp* p = page.GetSharpParam()->GetAt(2);
  EXPECT_EQ(p->SharpFactor, 1000);
  EXPECT_EQ(p->SharpDetail, 1024);
  EXPECT_EQ(p->NoiseLevel, 8);
  EXPECT_EQ(p->NRFactor, 0);
  EXPECT_EQ(p->AntiCromaFactor, 256);

  page.methodIndex = 3;
  // 2000 is outside the range and is skipped, not limited, so preset 1 keeps its 512; the 300 that
  // follows is stored.
  page.autoStrength = 2000;
  EXPECT_EQ(page.GetSharpParam()->GetAt(1)->SharpFactor, 512);
  page.autoStrength = 300;
  EXPECT_EQ(page.GetSharpParam()->GetAt(1)->SharpFactor, 300);
  EXPECT_EQ(page.GetSharpSet()->GetAt(1)->valid, 1);
  // Both presets the page wrote still hold 512 in the shared set, so the edits went into a copy.
  EXPECT_EQ(shared.GetAt(1)->SharpFactor, 512);
  EXPECT_EQ(shared.GetAt(2)->SharpFactor, 512);
}

TEST(QonGPanelEdits, TonePageTakesFieldsInsideTheirRanges) {
  QonGDPSetTone shared;
  shared.presets.GetAtForWrite(2)->valid = 1;
  shared.presets.GetAtForWrite(2)->title = "Set";
  struct Case {
    const char* what;
    // cameraData counts only for index 2 and presetData only for index 3. The accepted numbers
    // part between 11 and 12: 11 is a camera preset but no preset, 12 is no camera preset. A
    // refused number gives method 0.
    int32_t index, cameraData, presetData, method;
  } methods[] = {{"camera", 1, 3, 12, 1},      {"camera preset", 2, 11, 12, 11}, {"camera preset 12", 2, 12, 12, 0},
                 {"preset", 3, 3, 20, 20},     {"preset 11", 3, 3, 11, 0},       {"set", 4, 3, 12, 2}};
  for (const Case& c : methods) {
    CDlgControl4 page;
    page.SetToneSet(&shared);
    page.methodIndex = c.index;
    page.cameraPresetItemData = c.cameraData;
    page.presetItemData = c.presetData;
    EXPECT_EQ(page.GetToneParam()->GetMethod(), c.method) << c.what;
  }

  CDlgControl4 page;
  page.SetToneSet(&shared);
  // Index 4 selects method 2, so the fields below are written into preset 2, whose title must stay
  // "Set".
  page.methodIndex = 4;
  page.contrast = 6.0;
  page.contrastCenter = 0.5;
  page.contrastGamma = 1.2;
  page.baseCurveIndex = 2;
  const QonGDPTone* p = page.GetToneParam()->GetAt(2);
  EXPECT_EQ(p->Contrast, 1.0);
  EXPECT_EQ(p->ContrastCenter, 0.5);
  EXPECT_EQ(p->ContrastGamma, 1.2);
  EXPECT_EQ(p->BaseCurve, 2);
  EXPECT_STREQ(p->title.GetString(), "Set");
  // Two bad fields, two outcomes: an unknown curve index falls back to 0 and loses the 2 stored
  // before, while the centre 1.5 is skipped and the earlier 0.5 stays.
  page.baseCurveIndex = 7;
  page.contrastCenter = 1.5;
  EXPECT_EQ(page.GetToneParam()->GetAt(2)->BaseCurve, 0);
  EXPECT_EQ(page.GetToneSet()->GetAt(2)->ContrastCenter, 0.5);
  EXPECT_EQ(shared.GetAt(2)->ContrastCenter, 0.461);
}

TEST(QonGPanelEdits, ExposureControlsFromABrightnessSet) {
  struct Case {
    double bias;
    const char* text;
    // The position is the bias in tenths, rounded to the nearest: 1/3 is 3.33 and gives 3, -2/3 is
    // -6.67 and gives -7, and the tie at -2.5 goes to -2.
    int32_t position;
  } cases[] = {{1.0 / 3, "+1/3", 3}, {-0.25, "-0.25", -2}, {-2.0 / 3, "-2/3", -7}, {0.0, "0", 0}};
  for (const Case& c : cases) {
    QonGDPSetBrightness set;
    CheckParamRanges(set.presets.GetAtForWrite(0), c.bias, 0.5);
    CDlgControl2 page;
    // A leftover position, so that the 0 expected below proves a reset and is not merely the start
    // value.
    page.fineSlider = 9;
    page.SetBrightnessParam(&set);
    EXPECT_TRUE(page.exposureEnabled);
    EXPECT_STREQ(page.exposureListText.GetString(), c.text) << c.bias;
    EXPECT_EQ(page.exposureSlider, c.position) << c.bias;
    EXPECT_EQ(page.fineSlider, 0);
    // The page takes its own set object, but the presets stay shared until one of them is written.
    EXPECT_TRUE(page.GetBrightnessSet()->presets.SharesWith(set.presets));
  }
  // The current method's preset feeds the controls; preset 0 must be valid.
  QonGDPSetBrightness set;
  set.SetMethod(1);
  CheckParamRanges(set.presets.GetAtForWrite(1), 1.0, 0.0);
  CDlgControl2 page;
  page.SetBrightnessParam(&set);
  EXPECT_STREQ(page.exposureListText.GetString(), "+1.0");
  // The method is still 1 and its preset is unchanged; clearing preset 0's flag alone switches the
  // controls off.
  set.presets.GetAtForWrite(0)->valid = 0;
  page.SetBrightnessParam(&set);
  EXPECT_FALSE(page.exposureEnabled);
  // Null is a permitted argument and drops the set held so far.
  page.SetBrightnessParam(nullptr);
  EXPECT_FALSE(page.exposureEnabled);
  EXPECT_EQ(page.GetBrightnessSet(), nullptr);
}

TEST(QonGPanelEdits, ExposureRangeFollowsTheSubPanelAdjustment) {
  CDlgControlProductVer10 panel;
  panel.exposureSlider.editValue = 1.0;
  panel.UpdateExposureRange();  // no sub-panel: labels and range stay
  EXPECT_EQ(panel.exposureSlider.minText, "-2.00");
  EXPECT_EQ(panel.exposureSlider.maxText, "+2.00");
  EXPECT_EQ(panel.exposureSlider.totalText, "+1.0");

  panel.hasExposureSubPanel = true;
  panel.subPanelExposureAdjust = 0.5;
  panel.exposureSlider.editValue = 2.25;
  // The base 0.5 moves -2..+2 to -1.5..+2.5 before the bias is placed. In the old range 2.25 would
  // have been cut to 2.0; now it stays, and the total is 2.25 + 0.5 = 2.75.
  panel.UpdateExposureRange();
  EXPECT_EQ(panel.exposureSlider.maxText, "+2.50");
  EXPECT_EQ(panel.exposureSlider.minText, "-1.50");
  EXPECT_EQ(panel.exposureSlider.rangeMin, -1.5);
  EXPECT_EQ(panel.exposureSlider.rangeMax, 2.5);
  EXPECT_EQ(panel.exposureSlider.sliderValue, 2.25);
  EXPECT_EQ(panel.exposureSlider.totalText, "+2.75");  // the bias plus the base just taken
  EXPECT_EQ(panel.exposureOffset, 0.5);

  panel.subPanelExposureAdjust = -1.0;
  panel.exposureSlider.editValue = 2.25;
  // The new base replaces the 0.5 and is not added to it, so the range is -3..+1. The bias 2.25 is
  // cut to 1.0, and the total 1.0 - 1.0 is shown as "0" without a sign.
  panel.UpdateExposureRange();
  EXPECT_EQ(panel.exposureSlider.maxText, "+1.00");
  EXPECT_EQ(panel.exposureSlider.minText, "-3.00");
  EXPECT_EQ(panel.exposureSlider.sliderValue, 1.0);  // placed within the range
  EXPECT_EQ(panel.exposureSlider.totalText, "0");      // the bias placed within the range plus the base
}

TEST(QonGPanelEdits, HotPixelDialogBuildsItsPreset) {
  QonGDPSetHotPixel shared;
  for (int i = 0; i < 6; ++i) shared.presets.GetAtForWrite(i)->valid = 1;
  // The order is white, black, allowance; the steps below compare against these three values.
  shared.presets.GetAtForWrite(3)->SetValues(0.75, 0.25, 0.5);

  CDlgHotPixel none;
  EXPECT_EQ(none.GetHotPixelParam(), nullptr);

  CDlgHotPixel dlg;
  int notified = 0;
  dlg.notifyOwner = [&] { ++notified; };
  dlg.SetHotPixelSet(&shared);
  dlg.OnInitDialog();
  EXPECT_FALSE(dlg.fieldsEnabled);

  // "NONE": fields disabled, method 0, no preset touched.
  dlg.levelIndex = 0;
  // Differs from the presets on purpose: had it been written, the presets would no longer be
  // shared with the original.
  dlg.whiteTh = 0.1;
  dlg.OnLevelChanged();
  EXPECT_FALSE(dlg.fieldsEnabled);
  EXPECT_EQ(dlg.GetHotPixelSet()->GetMethod(), 0);
  EXPECT_TRUE(dlg.GetHotPixelSet()->presets.SharesWith(shared.presets));
  EXPECT_EQ(notified, 1);

  // The preset's own values: nothing written.
  dlg.levelIndex = 3;
  dlg.whiteTh = 0.75;
  dlg.blackTh = 0.25;
  dlg.allowanceFact = 0.5;
  dlg.OnLevelChanged();
  EXPECT_TRUE(dlg.fieldsEnabled);
  EXPECT_EQ(dlg.GetHotPixelSet()->GetMethod(), 3);
  // Writing a preset would detach the copy, so sharing that still holds proves that equal values
  // cause no write.
  EXPECT_TRUE(dlg.GetHotPixelSet()->presets.SharesWith(shared.presets));

  // A field outside 0..1 keeps the preset's values.
  dlg.whiteTh = 1.2;
  // 0.0 is itself within range, yet BlackTh stays at 0.25: one bad field holds back all three,
  // unlike the tone page, which judges each field alone.
  dlg.blackTh = 0.0;
  dlg.OnOK();
  EXPECT_EQ(dlg.GetHotPixelSet()->GetAt(3)->WhiteTh, 0.75);
  EXPECT_EQ(dlg.GetHotPixelSet()->GetAt(3)->BlackTh, 0.25);

  // With the white field back in range, the waiting 0.0 is stored along with it, and this first
  // write detaches the copy from the shared presets.
  dlg.whiteTh = 0.9;
  QonGDPSetHotPixel* set = dlg.OnOK();
  EXPECT_EQ(set->GetAt(3)->WhiteTh, 0.9);
  EXPECT_EQ(set->GetAt(3)->BlackTh, 0.0);
  EXPECT_EQ(set->GetAt(3)->AllowanceFact, 0.5);
  EXPECT_FALSE(set->presets.SharesWith(shared.presets));
  EXPECT_EQ(shared.GetAt(3)->WhiteTh, 0.75);
  // Two level changes and two calls of OnOK, each reporting once, including the one whose fields
  // were refused.
  EXPECT_EQ(notified, 4);
}
