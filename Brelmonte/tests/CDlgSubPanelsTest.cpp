// The sharpness and noise, tone, colour and action sub-panels over a
// recording panel and controller.
#include <gtest/gtest.h>

#include "Brelmonte/CDlgProduct1.h"
#include "Brelmonte/CDlgProduct2.h"
#include "Brelmonte/CDlgProduct3.h"
#include "Brelmonte/CDlgProduct4.h"
#include "Brelmonte/CDlgProduct5.h"
#include "Brelmonte/CDlgProduct6.h"
#include "Brelmonte/CDlgProductSubPanels.h"
#include "Brelmonte/tests/CDlgProductFakes.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDA.h"

namespace product_test {

using panel_test::MakeInvalid;
using panel_test::MakeValid;

// ---- sharpness and noise ---------------------------------------------------------------------

class CDlgProduct3 : public ProductFixture {
protected:
  // Presets 2 and 3 get different numbers, so a value tells which preset it came from: an edge of
  // 100 is preset 3, 500 is preset 2. The set starts on 3, while the tests expect slider moves to
  // land in 2.
  QonGDPSetSharp Set() {
    QonGDPSetSharp s;
    MakeValid(s, {2, 3, 4, 9});
    QonGDPSharp three(*s.GetAt(3));
    three.SetValues(100, 200, 10, 20, 30);
    s.SetAt(3, &three);
    QonGDPSharp two(*s.GetAt(2));
    two.SetValues(500, 600, 5, 60, 70);
    s.SetAt(2, &two);
    s.SetMethod(3);
    return s;
  }
};

TEST_F(CDlgProduct3, AValueOutsideItsSliderIsTakenAtTheNearEndInTheFieldAndTheSet) {
  auto* p = Make<::CDlgProduct3>();
  QonGDPSetSharp s = Set();
  // The qualified name calls BrelmonteControl's own function without virtual dispatch. The panel's
  // set and the one handed to the sub-panel below therefore start out equal.
  panel->BrelmonteControl::SetDevelopParamSharp(&s);
  p->SetSharpSet(&s, false);
  EXPECT_EQ(p->m_edge.Edit().GetValue(true), 100);  // the method's preset shown
  struct Case {
    int32_t id;
    double value;
    int32_t QonGDPSharp::*field;
    int32_t stored;
    const char* shown;
  };
  // The member pointer lets one loop check a different field for each slider. The value 1000 lies
  // inside its range and passes unchanged, the others stop at an end: 51 becomes 50 and -1 becomes
  // 0. The edit pads the number to four characters.
  for (const Case& c : {Case{417, 2000, &QonGDPSharp::SharpFactor, 1024, "1024"},
                        Case{418, 2000, &QonGDPSharp::SharpDetail, 1024, "1024"},
                        Case{418, 1000, &QonGDPSharp::SharpDetail, 1000, "1000"},
                        Case{420, 51, &QonGDPSharp::NoiseLevel, 50, "  50"},
                        Case{421, -1, &QonGDPSharp::NRFactor, 0, "   0"},
                        Case{419, 257, &QonGDPSharp::AntiCromaFactor, 256, " 256"}}) {
    SCOPED_TRACE(c.id);
    Changed(*p, *p->Slider(c.id), c.value);
    EXPECT_EQ(p->Slider(c.id)->Edit().Text(), c.shown);
    // Read from preset 2 although the set began on 3, since a move by hand belongs to the manual
    // preset.
    EXPECT_EQ(p->HeldSet()->GetAt(2)->*c.field, c.stored);
  }
  // The read-back applies the same ranges.
  p->m_detail.SetValue(2000);
  ASSERT_NE(p->BuildSharp(), nullptr);
  EXPECT_EQ(p->HeldSet()->GetAt(2)->SharpDetail, 1024);
}

TEST_F(CDlgProduct3, TheCombosPresetDecidesTheMethodAndTheRebuild) {
  auto* p = Make<::CDlgProduct3>();
  QonGDPSetSharp s = Set();
  panel->BrelmonteControl::SetDevelopParamSharp(&s);
  p->SetSharpSet(&s, false);
  // On preset 3: the first move switches the panel to the manual preset.
  Changed(*p, p->m_edge, 300);
  EXPECT_EQ(panel->Count("manual sharp"), 1);
  EXPECT_EQ(p->HeldSet()->GetMethod(), 2);
  // Preset 2 chosen in the panel's combo: later moves keep 2 and ask nothing.
  panel->sharpSelection = 2;
  p->UpdateFromPanel();
  EXPECT_EQ(p->m_manual, 1);
  panel->log.clear();
  for (double v : {310.0, 320.0}) Changed(*p, p->m_edge, v);
  // The whole log is compared, so a second request for the manual preset would fail here and not
  // just a missing change.
  EXPECT_EQ(panel->log, (std::vector<std::string>{"changed", "changed"}));
  EXPECT_EQ(p->HeldSet()->GetMethod(), 2);
  EXPECT_EQ(p->BuildSharp()->GetAt(2)->SharpFactor, 320);
  // Another preset chosen: shown, manual off.
  panel->sharpSelection = 4;
  p->UpdateFromPanel();
  EXPECT_EQ(p->HeldSet()->GetMethod(), 4);
  EXPECT_EQ(p->m_manual, 0);
}

TEST_F(CDlgProduct3, ADoubleClickRestoresPresetThreeOrTheFirstValidOfTheList) {
  auto* p = Make<::CDlgProduct3>();
  QonGDPSetSharp s = Set();
  p->SetSharpSet(&s, false);
  // The value a double click restores is preset 3's, whatever the sliders show later.
  EXPECT_EQ(p->m_edge.Edit().m_defaultValue, 100);
  // Preset 3 invalid: the fixed list's first valid one (9 here).
  MakeInvalid(s, {3});
  int32_t first = -1;
  // Zero means that a preset was found. The test writes its own numbers into whichever index comes
  // back, so the checks below need not know which one that is.
  ASSERT_EQ(s.FindFirstValidPreset(&first), 0);
  QonGDPSharp f(*s.GetAt(first));
  f.SetValues(11, 22, 33, 44, 55);
  s.SetAt(first, &f);
  p->SetSharpSet(&s, false);
  EXPECT_EQ(p->m_detail.Edit().m_defaultValue, 22);
  // Moves the slider away from 22 first, otherwise the double click could do nothing and still
  // pass.
  p->m_detail.SetValue(700);
  panel->log.clear();
  p->m_detail.Edit().SendMessage(plat::kWmLButtonDblClk, 0, 0);
  plat_test::Pump();
  EXPECT_EQ(p->m_detail.Edit().GetValue(true), 22);
  EXPECT_EQ(panel->Count("changed"), 1);
  // The restored value is stored like any other move: one change is reported and preset 2 of the
  // held set receives it.
  EXPECT_EQ(p->HeldSet()->GetAt(2)->SharpDetail, 22);
}

// ---- tone ----------------------------------------------------------------------------------------

class CDlgProduct4 : public ProductFixture {
protected:
  // Loads a tone set on the given method and a user tone set on method 0, which leaves the user
  // tone off. Tone preset 2 gets values inside the slider ranges and keeps its own curve.
  void Show(::CDlgProduct4& p, int32_t method) {
    QonGDPSetTone t;
    MakeValid(t, {1, 2, 3, 5});
    QonGDPTone two(*t.GetAt(2));
    two.SetValues(1.2, 0.5, 1.1, two.BaseCurve);
    t.SetAt(2, &two);
    t.SetMethod(method);
    panel->BrelmonteControl::SetDevelopParamTone(&t);
    p.SetToneSet(&t, false);
    QonGDPSetUserTone u;
    MakeValid(u, {0, 1});
    u.SetMethod(0);
    p.SetUserToneSet(&u);
  }
};

TEST_F(CDlgProduct4, AFixedTonePresetDisablesTheToneSlidersButNotTheBlackLevel) {
  auto* p = Make<::CDlgProduct4>();
  // The set's method is 5 in every round and just the panel's selection varies, so the selection
  // decides which sliders are locked. Fixed are 1 and 3 to 11; 0, 2 and 12 leave the sliders free.
  for (int32_t selection : {5, 1, 11, 2, 0, 12}) {
    panel->toneSelection = selection;
    Show(*p, 5);
    const bool fixed = selection == 1 || (selection >= 3 && selection <= 11);
    for (CBrelEditSliderCtrl* s : {&p->m_contrast, &p->m_contrastCentre, &p->m_gamma})
      EXPECT_EQ(s->IsWindowEnabled(), !fixed) << selection;
    // The black level is stored in the user tone set and not in the tone set, so a fixed tone
    // preset has no hold on it.
    EXPECT_TRUE(p->m_blackLevel.IsWindowEnabled()) << selection;
  }
}

TEST_F(CDlgProduct4, TheBlackLevelSwitchesTheUserToneOnlyWhenSet) {
  auto* p = Make<::CDlgProduct4>();
  Show(*p, 2);
  const uint16_t before = p->HeldUserTone()->GetAt(1)->BkLevel;
  ASSERT_EQ(p->m_blackLevel.Edit().GetValue(true), 0);
  // With the slider at 0 the read-back changes nothing: the method stays 0 and preset 1 keeps the
  // level it had before.
  QonGDPSetUserTone* u = p->BuildUserTone();
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetMethod(), 0);
  EXPECT_EQ(u->GetAt(1)->BkLevel, before);
  panel->log.clear();
  Changed(*p, p->m_blackLevel, 1);
  EXPECT_EQ(panel->log, std::vector<std::string>{"changed"});
  EXPECT_EQ(p->HeldUserTone()->GetMethod(), 0);  // set at the read-back
  // Here the level is above 0, so the read-back turns the user tone on by choosing method 1 and
  // stores the level in that preset.
  u = p->BuildUserTone();
  EXPECT_EQ(u->GetMethod(), 1);
  EXPECT_EQ(u->GetAt(1)->BkLevel, 1);
}

TEST_F(CDlgProduct4, ValuesOutsideTheSlidersAreTakenAtTheirEnds) {
  auto* p = Make<::CDlgProduct4>();
  Show(*p, 2);
  struct Case {
    double contrast, centre, gamma;
    double wantContrast, wantCentre, wantGamma;
  };
  // The three cases touch both ends of each range: contrast 0.5 to 2.5, centre 0.3 to 0.6, gamma
  // 1.0 to 1.7. In the last one contrast 1.5 and gamma 1.2 pass unchanged while the centre goes
  // from -0.1 to 0.3.
  for (const Case& c : {Case{0.1, 1.2, 5.5, 0.5, 0.6, 1.7}, Case{4.0, 0.4, 0.3, 2.5, 0.4, 1.0},
                        Case{1.5, -0.1, 1.2, 1.5, 0.3, 1.2}}) {
    p->m_contrast.SetValue(c.contrast);
    p->m_contrastCentre.SetValue(c.centre);
    p->m_gamma.SetValue(c.gamma);
    QonGDPSetTone* t = p->BuildTone();
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->GetAt(2)->Contrast, c.wantContrast);
    EXPECT_DOUBLE_EQ(t->GetAt(2)->ContrastCenter, c.wantCentre);
    EXPECT_DOUBLE_EQ(t->GetAt(2)->ContrastGamma, c.wantGamma);
  }
  // A slider move on a non-manual preset switches the panel once.
  Show(*p, 3);
  Changed(*p, p->m_gamma, 1.4);
  EXPECT_EQ(panel->Count("manual tone"), 1);
  EXPECT_DOUBLE_EQ(p->HeldTone()->GetAt(2)->ContrastGamma, 1.4);
}

// ---- colour --------------------------------------------------------------------------------------

class CDlgProduct5 : public ProductFixture {
protected:
  // A colour-matrix set with valid presets of both spaces, on preset 4 (sRGB).
  void SetUp() override {
    ProductFixture::SetUp();
    QonGDPSetCM& cm = param.cm;
    // Even presets belong to space 1 and odd ones to space 0, so the space of a listed mode can be
    // told from its number.
    for (int32_t i = 0; i < 45; ++i) {
      QonGDPCM item(*cm.GetAt(i));
      item.valid = 1;
      item.colorSpace = (i % 2 == 0) ? 1 : 0;
      item.title = ("CM " + std::to_string(i)).c_str();
      cm.SetAt(i, &item);
    }
    cm.SetMethod(4);  // Adobe RGB here (even)
    cm.csTitleCount = 2;
    cm.csTitles[0].text = "sRGB";
    cm.csTitles[0].colorSpace = 0;
    cm.csTitles[1].text = "AdobeRGB";
    cm.csTitles[1].colorSpace = 1;
    MakeValid(param.sat, {1, 3, 4});
    // The panel gets a duplicate. Changes made through the sub-panel are therefore looked up with
    // ShownCM and not in param. This must happen before a test makes the sub-panel, which fills
    // its lists from the panel.
    panel->m_developParamRef.SetLocked(param.Dup());
  }
  // The preset number stored with each row of the mode combo, in row order. Row and preset differ:
  // row 0 holds preset 4 at the start.
  std::vector<int32_t> ModeData(::CDlgProduct5& p) {
    std::vector<int32_t> out;
    const int32_t n = int32_t(p.m_colorMode.SendMessage(plat::kCbGetCount));
    for (int32_t i = 0; i < n; ++i) out.push_back(int32_t(p.m_colorMode.SendMessage(plat::kCbGetItemData, plat::WParam(i))));
    return out;
  }
  // The reference holds a general object, and the cast relies on SetUp having put a
  // QonGDevelopParam there. It reads the live object, so a switched method is seen at once.
  QonGDPSetCM& ShownCM() { return static_cast<QonGDevelopParam*>(panel->m_developParamRef.object)->cm; }
  QonGDevelopParam param;
};

TEST_F(CDlgProduct5, ModesOfTheCurrentSpaceAreListedWithoutTheFixedPresets) {
  auto* p = Make<::CDlgProduct5>();
  std::vector<int32_t> want;
  // Expects the even presets from 4 to 44 without 28 and 30, which makes 19 rows. Preset 29 is odd
  // and would be missing anyway.
  for (int32_t i = 3; i <= 44; ++i)
    if (i % 2 == 0 && !(i >= 28 && i <= 30)) want.push_back(i);
  EXPECT_EQ(ModeData(*p), want);
  EXPECT_EQ(int32_t(p->m_colorMode.SendMessage(plat::kCbGetCurSel)), 0);  // preset 4
  EXPECT_EQ(p->m_colorSpace.SendMessage(plat::kCbGetCount), 2);
  EXPECT_EQ(p->m_colorSpace.SendMessage(plat::kCbGetCurSel), 1);
  // A refresh of the same lists neither empties nor refills them.
  const int32_t modes = p->m_modeRefills, spaces = p->m_spaceRefills;
  p->UpdateFromPanel();
  p->UpdateFromPanel();
  EXPECT_EQ(p->m_modeRefills, modes);
  EXPECT_EQ(p->m_spaceRefills, spaces);
}

TEST_F(CDlgProduct5, AComboHoldingATitleThatBeginsTheEntryIsRefilled) {
  auto* p = Make<::CDlgProduct5>();
  p->m_colorSpace.SendMessage(plat::kCbResetContent);
  // The first row begins with the wanted title and the second differs from it just in case, while
  // the row count is right. A search by prefix that ignores case would take the list for current,
  // so whole titles have to be compared.
  p->m_colorSpace.SendMessage(plat::kCbAddString, 0, plat::LParam("sRGB Linear"));
  p->m_colorSpace.SendMessage(plat::kCbAddString, 0, plat::LParam("adobergb"));
  const int32_t spaces = p->m_spaceRefills;
  p->UpdateFromPanel();
  EXPECT_EQ(p->m_spaceRefills, spaces + 1);
  std::string first(32, '\0');
  p->m_colorSpace.SendMessage(plat::kCbGetLbText, 0, plat::LParam(first.data()));
  // The buffer is 32 bytes long and padded with zeros, so the comparison goes through c_str and
  // stops at the end of the title.
  EXPECT_STREQ(first.c_str(), "sRGB");
}

TEST_F(CDlgProduct5, ChoosingTheSpaceInUseChangesNothingAndAnotherSwitchesIt) {
  auto* p = Make<::CDlgProduct5>();
  panel->log.clear();
  p->m_colorSpace.SendMessage(plat::kCbSetCurSel, 1);  // the one in use
  // Selecting a row by message does not notify the parent, so the test sends the notification
  // itself, with the control's id in the low word and the code in the high word.
  p->SendMessage(plat::kWmCommand, plat::MakeWParam(1251, plat::kCbnSelChange), p->m_colorSpace.Handle().ToLParam());
  EXPECT_TRUE(panel->log.empty());
  EXPECT_EQ(ShownCM().GetMethod(), 4);
  panel->autoApply = 1;
  p->m_colorSpace.SendMessage(plat::kCbSetCurSel, 0);
  p->SendMessage(plat::kWmCommand, plat::MakeWParam(1251, plat::kCbnSelChange), p->m_colorSpace.Handle().ToLParam());
  // The expected preset comes from the same mapping function the program has. This checks that the
  // switch uses it and not that the mapping itself is right.
  EXPECT_EQ(ShownCM().GetMethod(), QonGDPSetCM::GetMethodForColorSpace(4, 0));
  EXPECT_EQ(panel->log, (std::vector<std::string>{"param", "apply"}));
  // A mode chosen: applied at once.
  panel->log.clear();
  // The list is read again because the switch of space has put other presets into it.
  const std::vector<int32_t> modes = ModeData(*p);
  ASSERT_GE(modes.size(), 2u);
  p->m_colorMode.SendMessage(plat::kCbSetCurSel, 1);
  p->SendMessage(plat::kWmCommand, plat::MakeWParam(1252, plat::kCbnSelChange), p->m_colorMode.Handle().ToLParam());
  EXPECT_EQ(ShownCM().GetMethod(), modes[1]);
  EXPECT_EQ(panel->log, (std::vector<std::string>{"param", "apply"}));
}

TEST_F(CDlgProduct5, ANegativeSaturationShowsTheMiddleWithAnEmptyEditAndNoSlider) {
  auto* p = Make<::CDlgProduct5>();
  QonGDPSetSat s(param.sat);
  QonGDPSat one(*s.GetAt(1));
  // A negative value means that the preset has no single saturation to show.
  one.ManualSet = -1.0;
  s.SetAt(1, &one);
  s.SetMethod(1);
  p->SetSatSet(&s, false);
  EXPECT_EQ(p->m_manual, 0);
  EXPECT_FALSE(p->m_saturation.IsWindowEnabled());
  EXPECT_EQ(p->m_saturation.Edit().Text(), "");
  // The slider still needs a position, so it rests at 1.5 while the edit stays empty. Comparing
  // through ValueToPos avoids assuming how values map to slider steps.
  EXPECT_EQ(p->m_saturation.m_slider.SendMessage(plat::kTbmGetPos), p->m_saturation.ValueToPos(1.5));
  // Preset 3 forced: its saturation, enabled; a move writes preset 3.
  QonGDPSat three(*s.GetAt(3));
  // Hands the preset its own matrix back, so just the saturation becomes 1.25.
  three.SetMatrix(&three.M, 1.25);
  s.SetAt(3, &three);
  panel->BrelmonteControl::SetDevelopParamSat(&s);
  p->SetSatSet(&s, true);
  EXPECT_TRUE(p->m_saturation.IsWindowEnabled());
  Changed(*p, p->m_saturation, 2.0);
  // For saturation the preset written by hand is 3, not 2 as in the sharpness and tone panels.
  EXPECT_EQ(p->HeldSet()->GetMethod(), 3);
  EXPECT_DOUBLE_EQ(p->HeldSet()->GetAt(3)->ManualSet, 2.0);
  EXPECT_EQ(panel->Count("manual sat"), 1);
}

// ---- actions -------------------------------------------------------------------------------------

class CDlgProduct6 : public ProductFixture {
protected:
  bool Enabled(::CDlgProduct6& p, int32_t id) { return plat_test::Item(p, id)->IsWindowEnabled(); }
  bool Checked(::CDlgProduct6& p, int32_t id) {
    return plat_test::Item(p, id)->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
  }
  // Sends the dialog what a pressed button would send. The mouse and the button are bypassed, so
  // this says nothing about whether the button is enabled, and the tests check that separately.
  void Click(::CDlgProduct6& p, int32_t id) {
    p.SendMessage(plat::kWmCommand, plat::MakeWParam(uint16_t(id), plat::kBnClicked), p.GetDlgItem(id).ToLParam());
  }
  // The panel's live object. Writing through it changes the shown parameters without telling any
  // sub-panel.
  QonGDevelopParam* Shown() { return static_cast<QonGDevelopParam*>(panel->m_developParamRef.object); }
};

TEST_F(CDlgProduct6, WithTwoFramesOnlyLoadAndResetStayEnabled) {
  auto* p = Make<::CDlgProduct6>();
  p->SetPrecision(nullptr, true);
  // The state with one frame, checked first so that the disabled buttons below are known to come
  // from the second frame.
  for (int32_t id : {1178, 1179, 1181, 1182, 1183, 1211, 1214}) EXPECT_TRUE(Enabled(*p, id)) << id;
  EXPECT_FALSE(Enabled(*p, 1180));
  SelectTwo();
  // Selecting alone is not relied on to update the buttons. This call makes the sub-panel look at
  // the selection again.
  p->SetPrecision(nullptr, true);  // the panel hands its groups again
  for (int32_t id : {1182, 1183}) EXPECT_TRUE(Enabled(*p, id)) << id;
  for (int32_t id : {1178, 1179, 1181, 1180, 1211, 1212, 1213, 1214, 1187, 1228}) EXPECT_FALSE(Enabled(*p, id)) << id;
  EXPECT_FALSE(p->m_precision.IsWindowEnabled());
}

TEST_F(CDlgProduct6, ARegisterEqualToTheShownParametersIsPressedUntilTheyChange) {
  auto* p = Make<::CDlgProduct6>();
  QonGDevelopParam shown;
  panel->m_developParamRef.SetLocked(shown.Dup());
  // Register n belongs to load button 1187 + n, so register 1 is 1188 and register 2 is 1189. The
  // first equals the shown parameters, the second differs in its orientation.
  controller.registers.push_back({1, std::make_unique<QonGDevelopParam>(shown), "12:34:56"});
  QonGDevelopParam other;
  other.userOrientation = 6;
  controller.registers.push_back({2, std::make_unique<QonGDevelopParam>(other), ""});
  p->SetPrecision(nullptr, true);
  EXPECT_FALSE(Enabled(*p, 1187));
  EXPECT_TRUE(Enabled(*p, 1188));
  EXPECT_TRUE(Checked(*p, 1188));
  EXPECT_EQ(plat_test::Item(*p, 1188)->Text(), "12:34:56");
  EXPECT_TRUE(Enabled(*p, 1189));
  EXPECT_FALSE(Checked(*p, 1189));
  // A register without a title is labelled with its number plus one: register 2 shows as 3.
  EXPECT_EQ(plat_test::Item(*p, 1189)->Text(), "ROOM 3");
  // A change of the shown parameters: released at the next refresh.
  Shown()->userOrientation = 3;
  // Still pressed, because the comparison is made at a refresh and the object was changed behind
  // the sub-panel's back.
  EXPECT_TRUE(Checked(*p, 1188));
  p->UpdateFromPanel();
  EXPECT_FALSE(Checked(*p, 1188));
  // The buttons' actions.
  controller.calls.clear();
  Click(*p, 1188);
  // The store buttons count the same way from 1211, so 1212 stores into register 1.
  Click(*p, 1212);
  EXPECT_EQ(controller.Calls("Load"), std::vector<std::string>{"Load 1 0"});
  EXPECT_EQ(panel->Count("store 1"), 1);
}

TEST_F(CDlgProduct6, CompareButtonsOutsideTheSinglePreviewAndAFailedResetToldOnce) {
  auto* p = Make<::CDlgProduct6>();
  // Dup is needed because the temporary is gone at the end of this line while the panel keeps its
  // object.
  panel->m_developParamRef.SetLocked(QonGDevelopParam().Dup());
  controller.registers.push_back({0, std::make_unique<QonGDevelopParam>(), ""});
  p->SetPrecision(nullptr, true);
  ASSERT_NE(controller.GetDisplayType(), 1);
  // A compare button needs a filled register and a display type other than 1. Button 1228 has
  // register 0, while 1229 finds register 1 empty.
  EXPECT_TRUE(Enabled(*p, 1228));
  EXPECT_FALSE(Enabled(*p, 1229));
  controller.calls.clear();
  Click(*p, 1228);
  EXPECT_TRUE(Checked(*p, 1228));
  // The button is a toggle: the first click starts comparing with register 0 and the second ends
  // it, with one controller call each.
  Click(*p, 1228);
  EXPECT_FALSE(Checked(*p, 1228));
  EXPECT_EQ(controller.Calls("Compare"), std::vector<std::string>{"Compare 0"});
  EXPECT_EQ(controller.Calls("EndCompare"), std::vector<std::string>{"EndCompare"});
  controller.SetDisplayType(1);
  p->UpdateFromPanel();
  EXPECT_FALSE(Enabled(*p, 1228));
  // Reset: the controller's function 30; a failure is told once.
  controller.messageBoxes.clear();
  controller.functionResult = -1;
  Click(*p, 1183);
  EXPECT_EQ(controller.messageBoxes, std::vector<std::string>{"現像Parameterのリセットに失敗しました"});
  controller.functionResult = 0;
  Click(*p, 1183);
  // Still the one message from the failed attempt, while the function count below shows that the
  // second reset did run.
  EXPECT_EQ(controller.messageBoxes.size(), 1u);
  EXPECT_EQ(controller.Calls("Function 30").size(), 2u);
}

TEST_F(CDlgProduct6, AutoApplyAndTheOtherActionsGoToThePanel) {
  auto* p = Make<::CDlgProduct6>();
  QonGDPDA item;
  item.demosaicPrecision = 815;
  p->SetPrecision(&item, true);
  // The precision does not come back as given: 815 was set and 810 is returned.
  EXPECT_EQ(p->GetPrecision(), 810);
  panel->notApplied = true;
  p->UpdateFromPanel();
  EXPECT_TRUE(Enabled(*p, 1177));
  Click(*p, 1157);
  EXPECT_TRUE(Checked(*p, 1157));
  // Switching auto-apply on with a change still pending applies that change at once, which is why
  // the apply button is disabled again afterwards.
  EXPECT_EQ(panel->log, (std::vector<std::string>{"auto 1 1", "apply"}));
  EXPECT_FALSE(Enabled(*p, 1177));
  panel->log.clear();
  controller.calls.clear();
  // Three clicks must give one panel entry and two controller calls, nothing twice. The checks do
  // not tie an id to its action.
  for (int32_t id : {1178, 1182, 1179}) Click(*p, id);
  EXPECT_EQ(panel->log, std::vector<std::string>{"save"});
  EXPECT_EQ(controller.Calls("Function 49").size(), 1u);
  EXPECT_EQ(controller.Calls("Develop").size(), 1u);
  // The reservation mark of the current frame.
  Click(*p, 1181);
  // The mask looks at the reservation bit alone, so other marks of the frame do not matter. The
  // second click clears the bit again.
  EXPECT_EQ(controller.GetMark(controller.GetCurrentIndex()) & 4, 4);
  Click(*p, 1181);
  EXPECT_EQ(controller.GetMark(controller.GetCurrentIndex()) & 4, 0);
}

}  // namespace product_test

// ---- the panel with the program's sub-panels -----------------------------------------------------

namespace product_test {

// Runs the real sub-panels inside a panel, so a slider move is followed through the panel to the
// recording controller.
class CDlgProductPanel : public panel_test::PanelFixture {
protected:
  void SetUp() override {
    panel_test::PanelFixture::SetUp();
    // The factory has to be in place before the panel creates its pages, or they would not be the
    // sub-panels tested here.
    panel->SetWindowFactory(ProductSubPanelFactory());
    auto set = panel_test::Fixture();
    QonERawInfo none;
    ASSERT_EQ(set->cm.SetupCameraPresets(&none), 0);
    Show(*set);
    // With auto-apply on, a move goes on to the controller as a preview. The hover test below sets
    // its own value for each case.
    panel->SetAutoApply(1, false);
  }
};

TEST_F(CDlgProductPanel, ATemperatureMoveReachesThePreviewOnceOnTheManualPreset) {
  panel->m_page = 1;
  panel->ShowPage(1, false);
  auto* wb = dynamic_cast<::CDlgProduct2*>(panel->Page(1));
  ASSERT_NE(wb, nullptr);
  controller.calls.clear();
  wb->m_colorTemp.SetValue(6500);
  // SetValue alone reports nothing here, so the slider's message is sent by hand with the id of
  // the temperature slider.
  wb->SendMessage(::CDlgProductBase::kSliderChanged, ::CDlgProduct2::kIdTemp, 4);
  EXPECT_EQ(controller.Calls("RealTime").size(), 1u);
  QonGDevelopParam* set = panel->GetDevelopParam();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->wb.GetMethod(), 2);
  double red = 0, blue = 0;
  // The expected gains are computed by the same colour matrix set from 6500 K and the deviation
  // now in the edit. The inputs are identical, so the doubles are compared exactly.
  ASSERT_EQ(set->cm.KelvinToWB(&red, &blue, 6500, MilliToUnit(int32_t(wb->m_colorDev.Edit().GetValue(true)))), 0);
  EXPECT_EQ(set->wb.GetAt(2)->WBR, red);
  EXPECT_EQ(set->wb.GetAt(2)->WBB, blue);
  EXPECT_EQ(panel_test::SelectedData(panel->m_wbCombo), 2);
}

TEST_F(CDlgProductPanel, AHoveredMethodIsPreviewedUntilTheListClosesAndTheSelectionStays) {
  CComboBox4CtrlProduct& combo = panel->m_wbCombo;
  // The panel that made the combos has switched their hover preview on.
  for (CComboBox4CtrlProduct* c : {&panel->m_wbCombo, &panel->m_sharpCombo, &panel->m_toneCombo, &panel->m_colorCombo})
    EXPECT_EQ(c->m_hoverPreview, 1);
  const int32_t rows = int32_t(combo.SendMessage(plat::kCbGetCount));
  ASSERT_GE(rows, 2);
  const int32_t selected = int32_t(combo.SendMessage(plat::kCbGetCurSel));
  const int32_t chosen = panel_test::SelectedData(combo);
  // Some row that is not selected: row 1 if the first is selected, else row 0. The check for at
  // least two rows makes sure that it exists.
  const int32_t other = selected == 0 ? 1 : 0;
  const int32_t otherData = int32_t(combo.SendMessage(plat::kCbGetItemData, plat::WParam(other)));
  // Imitates the combo's report without a mouse: the row is placed in the combo, and the message
  // carries just the combo's handle.
  auto hover = [&](int32_t row) {
    combo.m_hoverIndex = row;
    panel->SendMessage(CComboBox4CtrlProduct::kHoverMessage, plat::WParam(combo.Handle().ToLParam()), 0);
  };
  struct Case {
    bool switchOn, autoApply;
    size_t previews;
  };
  // A preview needs both the hover switch and auto-apply. The two cases with one of them off must
  // stay silent.
  for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 1}}) {
    SCOPED_TRACE(std::to_string(c.switchOn) + std::to_string(c.autoApply));
    panel->SetHoverPreview(c.switchOn);
    panel->SetAutoApply(c.autoApply, false);
    EXPECT_EQ(combo.m_hoverPreview, c.switchOn ? 1 : 0);
    combo.ShowDropDown(true);
    plat_test::Pump();
    // Cleared after the list has opened, so that calls caused by the opening are not counted as
    // hover previews.
    controller.calls.clear();
    controller.realTimes.clear();
    hover(other);
    hover(other);  // the same row again: nothing new
    ASSERT_EQ(controller.realTimes.size(), c.previews);
    if (c.previews) {
      EXPECT_EQ(controller.realTimes.back().wbMethod, otherData);
    }
    // The selection and the working set keep the chosen method.
    EXPECT_EQ(combo.SendMessage(plat::kCbGetCurSel), selected);
    EXPECT_EQ(panel->GetDevelopParam()->wb.GetMethod(), chosen);
    combo.ShowDropDown(false);
    plat_test::Pump();
    // Closing the list sends one more preview, which brings back the chosen method: 1 becomes 2,
    // and 0 stays 0 where nothing was previewed. The assertion also protects the back() call below
    // from an empty list.
    ASSERT_EQ(controller.realTimes.size(), c.previews * 2);
    if (c.previews) {
      EXPECT_EQ(controller.realTimes.back().wbMethod, chosen);
    }
  }
}

TEST_F(CDlgProductPanel, TheExposurePagesNoiseLevelIsReadBack) {
  auto* exposure = dynamic_cast<::CDlgProduct1*>(panel->Page(0));
  // The page may not exist before it is first shown, so it is created by showing it and then
  // fetched again.
  if (exposure == nullptr) {
    panel->ShowPage(0, false);
    exposure = dynamic_cast<::CDlgProduct1*>(panel->Page(0));
  }
  ASSERT_NE(exposure, nullptr);
  controller.calls.clear();
  exposure->m_noiseLevel.SetValue(42);
  exposure->SendMessage(::CDlgProductBase::kSliderChanged, ::CDlgProduct1::kIdNoiseSlider, 4);
  EXPECT_EQ(controller.Calls("RealTime").size(), 1u);
  // The exposure page keeps its noise level in entry 6 of the da set. Reading it from the panel's
  // parameters shows that the value has left the slider.
  EXPECT_EQ(panel->GetDevelopParam()->da.GetAt(6)->rawNRLevel, 42);
}

}  // namespace product_test
