// The panel base, its method combo, the sub-panel base and the exposure and
// white-balance sub-panels, over a recording panel and controller.
#include <gtest/gtest.h>

#include <cmath>

#include "Brelmonte/CDlgProduct1.h"
#include "Brelmonte/CDlgProduct2.h"
#include "Brelmonte/tests/CDlgProductFakes.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGKeyAssign.h"

namespace product_test {

// ---- panel base -------------------------------------------------------------------------

class CDlgControlProduct : public ProductFixture {};

// The panel starts with nothing in its window holders, so the queries must cope with null before
// they ask a window for its state.
TEST_F(CDlgControlProduct, VisibilityQueriesAnswerFalseForEmptyHolders) {
  EXPECT_FALSE(panel->IsToneCurveWindowVisible());
  EXPECT_FALSE(panel->IsToneCurveRGBWindowVisible());
  EXPECT_FALSE(panel->IsExifInfoWindowVisible());
  // A held window that is hidden answers false as well, shown true.
  auto* w = new panel_test::FakeWindow(6, nullptr);
  // The test does not delete w: it is left to the holder from here on.
  panel->m_toneDlg.SetLocked(w);
  ASSERT_TRUE(w->CreateFromTemplateId(161, panel.get()));
  EXPECT_FALSE(panel->IsToneCurveWindowVisible());
  w->window.ShowWindow(plat::kSwShow);
  EXPECT_TRUE(panel->IsToneCurveWindowVisible());
}

// The panel has three polymorphic bases at different places in the object. Deleting through any of
// them must reach the full destructor, and only once.
TEST_F(CDlgControlProduct, DeletingThroughAnyOfItsThreeBasesDestroysItOnce) {
  for (int32_t base = 0; base < 3; ++base) {
    int32_t destroyed = 0;
    auto* p = new FakePanel(&controller);
    // The count lives outside the panel, because the panel's own counter is gone once it has been
    // deleted.
    p->destroyed = &destroyed;
    ASSERT_TRUE(p->Create(parent.Handle()));
    switch (base) {
      case 0: delete static_cast<QonNResizeDialog*>(p); break;
      case 1: delete static_cast<BrelmonteControl*>(p); break;
      default: delete static_cast<QonZObjContents*>(p); break;
    }
    EXPECT_EQ(destroyed, 1) << "base " << base;
  }
  // Held and let go: deleted by the holder.
  int32_t destroyed = 0;
  {
    auto* p = new FakePanel(&controller);
    p->destroyed = &destroyed;
    QonZObjRef holder(p);
  }
  EXPECT_EQ(destroyed, 1);
}

// The lens page's item setters (the develop-parameter items' own).
TEST_F(CDlgControlProduct, DistortionValuesAreStoredTogetherOrNotAtAll) {
  QonGDPDist item;
  ASSERT_EQ(item.SetValues(0.25, 0.75, nullptr, 0.1), 0);
  struct Case {
    double first, second, fine;
  };
  // Each case has one value out of range: the last one too high, the first too high, the second
  // negative, the last too low. The other values are acceptable, so 0.3 or 0.4 turning up in the
  // item would mean that it was written before everything was checked.
  for (const Case& c : {Case{0.3, 0.4, 0.6}, Case{1.5, 0.4, 0.0}, Case{0.3, -0.1, 0.0}, Case{0.3, 0.4, -0.51}}) {
    EXPECT_EQ(item.SetValues(c.first, c.second, nullptr, c.fine), -1);
    EXPECT_EQ(item.DistFactor, 0.25);
    EXPECT_EQ(item.DistMNFactor, 0.75);
    EXPECT_EQ(item.DistPow5, 0.1);
  }
  QonGDPSetDist set;
  // Indices 12 and -1 are refused with an error code, while slot 4 below takes both an item and
  // null.
  EXPECT_EQ(set.SetAt(12, &item), -25001);
  EXPECT_EQ(set.SetAt(-1, nullptr), -25001);
  item.valid = 1;
  ASSERT_EQ(set.SetAt(4, &item), 0);
  EXPECT_EQ(set.GetAt(4)->DistFactor, 0.25);
  // Null does not leave the slot as it was: it puts back an invalid item with the default values
  // 1.0, 0.5 and 0.0.
  ASSERT_EQ(set.SetAt(4, nullptr), 0);
  EXPECT_EQ(set.GetAt(4)->valid, 0);
  EXPECT_EQ(set.GetAt(4)->DistFactor, 1.0);
  EXPECT_EQ(set.GetAt(4)->DistMNFactor, 0.5);
  EXPECT_EQ(set.GetAt(4)->DistPow5, 0.0);
}

// ---- method combo -------------------------------------------------------------------------

class CComboBox4CtrlProduct : public ProductFixture {
protected:
  // Puts the combo under a probe window that records what its parent receives. The combo gets
  // three entries, with the first one selected.
  void SetUp() override {
    ProductFixture::SetUp();
    ASSERT_TRUE(probe.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{0, 0, 300, 300}, parent.Handle()));
    // The list asks the combo's parent for its colours; the parent hands
    // that on as the panel does.
    probe.handler = [this](plat_test::Probe&, uint32_t m, plat::WParam w,
                           plat::LParam l) -> std::optional<plat::LResult> {
      if (m == plat::kWmCtlColorListBox) ::CComboBox4CtrlProduct::ForwardListColour({&combo}, w, l);
      return std::nullopt;
    };
    ASSERT_TRUE(combo.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kCbsDropDownList | plat::kWsVScroll,
                             plat::Rect{10, 10, 160, 200}, probe.Handle(), 1172));
    for (const char* t : {"a", "b", "c"}) combo.SendMessage(plat::kCbAddString, 0, plat::LParam(t));
    combo.SendMessage(plat::kCbSetCurSel, 0);
    // Key presses go to the focused window. The messages caused by creating and focusing are then
    // thrown away, so a test sees only its own.
    plat::SetFocus(combo.Handle());
    plat_test::Pump();
    probe.seen.clear();
  }
  // From the inside out: the combo, then its parent, then the base fixture, which destroys the
  // window that holds the probe.
  void TearDown() override {
    combo.DestroyWindow();
    probe.DestroyWindow();
    ProductFixture::TearDown();
  }
  // A change arrives as a command message with the notification in the high word of w and the
  // sender in l. Those from other controls are left out.
  int32_t SelChanges() const {
    int32_t n = 0;
    for (const plat_test::Seen& s : probe.seen)
      n += s.message == plat::kWmCommand && plat::HiWord(s.w) == plat::kCbnSelChange &&
           plat::ControlOfLParam(s.l) == combo.Handle();
    return n;
  }
  // The message names its combo in w, and l is collected in order of arrival. The hover test sees
  // 0 there after the rest and 1 at the close.
  std::vector<plat::LParam> Hovers() const {
    std::vector<plat::LParam> out;
    for (const plat_test::Seen& s : probe.seen)
      if (s.message == ::CComboBox4CtrlProduct::kHoverMessage && plat::WindowHandle::FromLParam(plat::LParam(s.w)) == combo.Handle())
        out.push_back(s.l);
    return out;
  }
  int32_t Selected() { return int32_t(combo.SendMessage(plat::kCbGetCurSel)); }
  plat_test::Probe probe;
  ::CComboBox4CtrlProduct combo;
};

TEST_F(CComboBox4CtrlProduct, ArrowsStayInsideTheListAndAlwaysPostTheChange) {
  struct Case {
    int32_t from, vk, to;
  };
  // At either end the selection stays put, as with Up from 0 or Down from 2, but the change is
  // still posted once. Left and Right act like Up and Down.
  for (const Case& c : {Case{0, plat::kVkUp, 0}, Case{0, plat::kVkLeft, 0}, Case{0, plat::kVkDown, 1},
                        Case{1, plat::kVkRight, 2}, Case{2, plat::kVkDown, 2}, Case{2, plat::kVkUp, 1}}) {
    combo.SendMessage(plat::kCbSetCurSel, plat::WParam(c.from));
    probe.seen.clear();
    plat_test::Press(c.vk);
    EXPECT_EQ(Selected(), c.to) << c.from << " " << c.vk;
    EXPECT_EQ(SelChanges(), 1) << c.from << " " << c.vk;
  }
}

TEST_F(CComboBox4CtrlProduct, CtrlArrowsMoveNothingAndAssignedKeysReachTheParent) {
  combo.SendMessage(plat::kCbSetCurSel, 1);
  probe.seen.clear();
  plat_test::PressWith(plat::kVkControl, plat::kVkDown);
  // With Ctrl held the arrow belongs to the key assignments, so neither the selection nor the
  // change notice may come from it.
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(SelChanges(), 0);
  // Ctrl+Down has an assignment index: it reaches the parent unchanged.
  const plat_test::Seen* key = probe.Last(plat::kWmKeyDown);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->w, plat::WParam(plat::kVkDown));
  // F3 too; a plain letter has none and stays with the combo.
  probe.seen.clear();
  plat_test::Press(plat::kVkF1 + 2);
  ASSERT_NE(probe.Last(plat::kWmKeyDown), nullptr);
  probe.seen.clear();
  plat_test::Press('Q');
  EXPECT_EQ(probe.Last(plat::kWmKeyDown), nullptr);
}

TEST_F(CComboBox4CtrlProduct, HoverIsToldAfterTheRestAndTheCloseAlways) {
  // Switches on the telling of hovers, which starts the timer when the list drops down.
  combo.m_hoverPreview = 1;
  combo.ShowDropDown(true);
  plat_test::Pump();
  ASSERT_EQ(combo.SendMessage(plat::kCbGetDroppedState), 1);
  EXPECT_EQ(combo.m_dropped, 1);
  EXPECT_NE(combo.m_hoverTimer, 0);
  // The rest lasts 500: nothing at 499, the message one tick later. The timer is then gone, so
  // resting longer does not repeat it.
  scope.layer.clock.Advance(499);
  plat_test::Pump();
  EXPECT_TRUE(Hovers().empty());
  scope.layer.clock.Advance(1);
  plat_test::Pump();
  EXPECT_EQ(Hovers(), std::vector<plat::LParam>{0});
  EXPECT_EQ(combo.m_hoverTimer, 0);
  combo.ShowDropDown(false);
  plat_test::Pump();
  EXPECT_EQ(Hovers(), (std::vector<plat::LParam>{0, 1}));
  EXPECT_EQ(combo.m_hoverIndex, -1);
  // Closed before the rest: the close only.
  probe.seen.clear();
  combo.ShowDropDown(true);
  plat_test::Pump();
  scope.layer.clock.Advance(200);
  plat_test::Pump();
  plat_test::Press(plat::kVkEscape);
  // Escape closed the list after only 200. Moving on by 1000 would set off a timer that had
  // survived the close, and a 0 would appear beside the 1.
  scope.layer.clock.Advance(1000);
  plat_test::Pump();
  EXPECT_EQ(Hovers(), std::vector<plat::LParam>{1});
}

// ---- sub-panel base ------------------------------------------------------------------------

class CDlgProductBase : public ProductFixture {};

TEST_F(CDlgProductBase, EnterAndEscapeLeaveItOpenAndFunctionKeysRunFromItsControls) {
  auto* p = Make<CDlgProduct1>();
  EXPECT_EQ(p->m_created, 1);
  // The focus is put in the edit inside the composite, where Enter and Escape would close an
  // ordinary dialog.
  plat::SetFocus(p->m_expAdjust.Edit().Handle());
  plat_test::Pump();
  for (int32_t vk : {plat::kVkReturn, plat::kVkEscape}) plat_test::Press(vk);
  EXPECT_TRUE(p->IsAlive());
  EXPECT_TRUE(p->IsVisible());
  // F2 with the slider focused runs the key's function once.
  plat::SetFocus(p->m_noiseLevel.m_slider.Handle());
  plat_test::Pump();
  controller.calls.clear();
  plat_test::Press(plat::kVkF1 + 1);
  // F2 arrives as Key 1, and exactly once even though the focus sits in a control nested inside
  // the sub-panel.
  EXPECT_EQ(controller.Calls("Key"), std::vector<std::string>{"Key 1"});
  // Home in the edit stays the edit's.
  plat::SetFocus(p->m_expAdjust.Edit().Handle());
  plat_test::Pump();
  controller.calls.clear();
  // Home moves the caret in an edit, so it must not be taken as an assigned key there.
  plat_test::Press(plat::kVkHome);
  EXPECT_TRUE(controller.Calls("Key").empty());
  p->DestroyWindow();
  // Destroying the window clears the flag while the object itself lives on in the fixture.
  EXPECT_EQ(p->m_created, 0);
}

TEST_F(CDlgProductBase, TheCompositesChangeMessageReachesOnSliderChanged) {
  auto* p = Make<CDlgProduct1>();
  panel->log.clear();
  p->SendMessage(::CDlgProductBase::kSliderChanged, ::CDlgProduct1::kIdExposureSlider, 1);
  EXPECT_EQ(panel->log, std::vector<std::string>{"changed"});
  // A drag of the slider itself.
  panel->log.clear();
  auto& s = p->m_expAdjust;
  // A slider reports a drag to its parent, so the message is sent to the composite, with the
  // position in the high word and the slider's handle in l. ValueToPos turns 0.5 into that
  // position.
  s.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(s.ValueToPos(0.5))),
                s.m_slider.Handle().ToLParam());
  EXPECT_EQ(panel->Count("changed"), 1);
  EXPECT_NEAR(p->GetExposureAdjust(), 0.5, 1e-9);
  // Another template id is refused.
  CDlgProduct1 other(panel.get());
  // A sub-panel accepts only its own template, so Create fails here and no window comes into
  // being.
  EXPECT_FALSE(other.Create(205, panel.get()));
}

TEST_F(CDlgProductBase, ASetWithOneValidPresetKeepsTheSlidersDisabled) {
  auto* p = Make<CDlgProduct2>();
  QonGDPSetWB wb;
  // The 46 presets are made invalid first, so the validity of the ones set afterwards is the only
  // difference between the two halves of the test.
  for (int32_t i = 0; i < 46; ++i) panel_test::MakeInvalid(wb, {i});
  panel_test::MakeValid(wb, {2});
  p->SetWBSet(&wb, false);
  for (CBrelEditSliderCtrl* s : {static_cast<CBrelEditSliderCtrl*>(&p->m_colorTemp), &p->m_colorDev, &p->m_gainR,
                                 &p->m_gainB})
    EXPECT_FALSE(s->IsWindowEnabled());
  panel->log.clear();
  // A change message that arrives while the sliders are disabled must neither reach the panel nor
  // give BuildWB anything to return. A second valid preset, 30, enables the sliders again.
  Changed(*p, p->m_gainR, 1.2);
  EXPECT_TRUE(panel->log.empty());
  EXPECT_EQ(p->BuildWB(), nullptr);
  panel_test::MakeValid(wb, {30});
  p->SetWBSet(&wb, false);
  EXPECT_TRUE(p->m_gainR.IsWindowEnabled());
}

// ---- exposure ----------------------------------------------------------------------------------

class CDlgProduct1 : public ProductFixture {};

TEST_F(CDlgProduct1, EnablingFollowsTheSelectionAndTheLinearDngState) {
  auto* p = Make<::CDlgProduct1>();
  QonGDPDA item;
  item.rawNRLevel = 37;
  p->SetExposureEnable(true);
  p->SetNoiseLevel(&item, true);
  EXPECT_TRUE(p->m_expAdjust.IsWindowEnabled());
  EXPECT_TRUE(p->m_noiseLevel.IsWindowEnabled());
  EXPECT_EQ(p->GetNoiseLevel(), 37);
  p->SetExposureAdjust(-0.25);
  EXPECT_NEAR(p->GetExposureBase(), -0.25, 1e-9);
  p->Set(10001, true);
  // With function 10001 reported on and no item given, the slider is disabled but nothing is
  // forgotten: the level stays 37 and m_noiseEnabled stays 1.
  p->SetNoiseLevel(nullptr, true);
  EXPECT_FALSE(p->m_noiseLevel.IsWindowEnabled());
  EXPECT_EQ(p->GetNoiseLevel(), 37);
  EXPECT_EQ(p->m_noiseEnabled, 1);
  // With two frames selected the exposure slider stays disabled, even though the call asks for it
  // to be enabled.
  SelectTwo();
  p->SetExposureEnable(true);
  EXPECT_FALSE(p->m_expAdjust.IsWindowEnabled());
}

TEST_F(CDlgProduct1, TheToolButtonFollowsFunctionSevenAndRunsIt) {
  auto* p = Make<::CDlgProduct1>();
  plat::Window* b = plat_test::Item(*p, ::CDlgProduct1::kIdExposureTool);
  ASSERT_NE(b, nullptr);
  // The scripted states are searched from the newest back, so each later Set for function 7
  // replaces the one before. The button takes the new state only when UpdateFromPanel runs.
  p->Set(7, true, 1);
  p->UpdateFromPanel();
  EXPECT_TRUE(b->IsWindowEnabled());
  EXPECT_EQ(b->SendMessage(plat::kBmGetCheck), plat::kBstChecked);
  p->Set(7, false, 0);
  p->UpdateFromPanel();
  EXPECT_FALSE(b->IsWindowEnabled());
  EXPECT_EQ(b->SendMessage(plat::kBmGetCheck), plat::kBstUnchecked);
  p->Set(7, true, 0);
  p->UpdateFromPanel();
  // Cleared so that the one entry expected below comes from the click and not from the updates.
  controller.calls.clear();
  plat_test::ClickAt(*b, 4, 4);
  EXPECT_EQ(controller.Calls("Function"), std::vector<std::string>{"Function 7"});
}

// ---- white balance -------------------------------------------------------------------------------

class CDlgProduct2 : public ProductFixture {
protected:
  void SetUp() override {
    ProductFixture::SetUp();
    // The program's own calibration of an unknown camera.
    QonERawInfo none;
    ASSERT_EQ(param.cm.SetupCameraPresets(&none), 0);
    panel_test::MakeValid(param.wb, {1, 2, 23, 30}, "WB");
    param.wb.SetMethod(30);
    // The panel gets a copy, so what a test changes through it does not reach param, which the
    // tests keep as their reference.
    panel->m_developParamRef.SetLocked(param.Dup());
    // The qualified name calls the base class's own setter directly.
    panel->BrelmonteControl::SetDevelopParamWB(&param.wb);
  }
  const QonGDPSetCM& CM() const { return param.cm; }
  // The set with the preset of the method holding the values of (kelvin, deviation).
  void ShowValues(::CDlgProduct2& p, double red, double blue, int32_t method = 30) {
    // Works on copies of the set and of its preset, so param.wb stays the same and each call
    // starts from equal values. The gains are stored before the method is selected and the set is
    // shown.
    QonGDPSetWB wb(param.wb);
    QonGDPWB item(*wb.GetAt(method));
    item.gainsFlag = 1;  // a preset that holds gains
    item.WBR = red;
    item.WBB = blue;
    wb.SetAt(method, &item);
    wb.SetMethod(method);
    p.SetWBSet(&wb, false);
  }
  QonGDevelopParam param;
};

TEST_F(CDlgProduct2, TemperatureAndDeviationLabelsMarkTheCrossedLimits) {
  auto* p = Make<::CDlgProduct2>();
  struct Case {
    double kelvin, deviation;
    double shown;
    bool tempBlack, devLowRed, devHighRed;
  };
  double r = 0, b = 0;
  // 1999.9999999 counts as 2000, so a rounding error in the conversion does not turn the labels
  // red. A shown value of -1 stands for a temperature too low to be shown, where the edit keeps
  // its last number.
  for (const Case& c : {Case{5000, 0.0, 5000, true, false, false}, Case{1999.9999999, 0.0, 2000, true, false, false},
                        Case{1500, 0.0, -1, false, true, true}, Case{5000, 0.005, 5000, true, false, false}}) {
    SCOPED_TRACE(c.kelvin);
    double t = 0, d = 0;
    // A result other than 0 means that the pair does not convert. Only the case of 1500 may take
    // this way, which the assertion makes sure of.
    if (CM().KelvinToWB(&r, &b, c.kelvin, c.deviation) != 0) {
      // Not reachable through the calibration: values that convert below 2000 K.
      ASSERT_LT(c.kelvin, 2000);
      r = 0.5, b = 5.0;
      ASSERT_EQ(CM().WBToKelvin(&t, r, b, &d), 0);
    }
    const double before = p->m_colorTemp.Edit().GetValue(true);
    ShowValues(*p, r, b);
    if (c.shown > 0) {
      EXPECT_EQ(p->m_colorTemp.Edit().GetValue(true), c.shown);
      // The deviation is shown in thousandths: 0.005 becomes 5. One unit of difference is allowed,
      // since the value went to gains and back.
      EXPECT_NEAR(p->m_colorDev.Edit().GetValue(true), std::floor(c.deviation * 1000 + 0.5), 1.0);
    } else {
      EXPECT_EQ(p->m_colorTemp.Edit().GetValue(true), before);  // kept
    }
    const plat::ColorRef temp = c.tempBlack ? kLabelBlack : kLabelRed;
    EXPECT_EQ(Low(p->m_colorTemp), temp);
    EXPECT_EQ(High(p->m_colorTemp), temp);
    EXPECT_EQ(p->m_tempLowOk, c.tempBlack ? 1 : 0);
    EXPECT_EQ(Low(p->m_colorDev), c.devLowRed ? kLabelRed : kLabelBlack);
    EXPECT_EQ(High(p->m_colorDev), c.devHighRed ? kLabelRed : kLabelBlack);
    // The gains are kept exactly as given, even when their temperature lies below what can be
    // shown.
    EXPECT_EQ(p->m_wbR, r);
  }
}

// The calibration's lower limit lies below the slider's range everywhere
// (its search starts at -0.1); the upper one at 2000 K is 0.0041, and what
// lies beyond it no longer converts.
TEST_F(CDlgProduct2, ADeviationIsMarkedAgainstTheLimitsAndAppliedWhenItConverts) {
  auto* p = Make<::CDlgProduct2>();
  double r = 0, b = 0;
  ASSERT_EQ(CM().KelvinToWB(&r, &b, 2000, 0.0), 0);
  ShowValues(*p, r, b);
  ASSERT_EQ(p->m_colorTemp.Edit().GetValue(true), 2000);
  double lo = 0, hi = 0;
  ASSERT_EQ(CM().GetDeltaRange(&lo, &hi, 2000, 0.0001), 0);
  struct Case {
    int32_t milli;
    bool highRed;
  };
  // With an upper limit of 0.0041 the first case is ceil(4.1) + 1 = 6, clearly beyond it, while 4
  // lies just inside. Reading the limit from the calibration keeps the case right if the limit
  // moves a little.
  for (const Case& c : {Case{int32_t(std::ceil(hi * 1000)) + 1, true}, Case{4, false}, Case{-50, false}}) {
    SCOPED_TRACE(c.milli);
    panel->log.clear();
    const double beforeR = p->m_wbR;
    Changed(*p, p->m_colorDev, c.milli);
    EXPECT_EQ(Low(p->m_colorDev), kLabelBlack);
    EXPECT_EQ(High(p->m_colorDev), c.highRed ? kLabelRed : kLabelBlack);
    double wantR = 0, wantB = 0;
    // The expected gains come from the same calibration. If it refuses the pair, the colour of the
    // label is the only effect: the old gains stay and the panel hears nothing.
    if (CM().KelvinToWB(&wantR, &wantB, 2000, c.milli * 0.001) != 0) {
      // Marked, nothing applied.
      EXPECT_EQ(p->m_wbR, beforeR);
      EXPECT_TRUE(panel->log.empty());
      continue;
    }
    EXPECT_EQ(p->m_wbR, wantR);
    EXPECT_EQ(p->m_wbB, wantB);
    // Applied: the panel is told once and its set is on the manual preset.
    EXPECT_EQ(panel->Count("changed"), 1);
    // A deviation set by hand no longer belongs to preset 30, so both the sub-panel's set and the
    // panel's own must now stand on preset 2.
    EXPECT_EQ(p->HeldSet()->GetMethod(), 2);
    EXPECT_EQ(panel->BrelmonteControl::GetDevelopParamWB()->GetMethod(), 2);
    // The read-back writes them into the manual preset.
    ASSERT_NE(p->BuildWB(), nullptr);
    EXPECT_EQ(p->HeldSet()->GetAt(2)->WBR, wantR);
  }
  // Switched once; preset 30 keeps its own title and values.
  EXPECT_STREQ(p->HeldSet()->GetAt(30)->title.GetString(), "WB 30");
  // Only preset 2 took the new gains. Preset 30 still holds the red gain shown at the start, so
  // the user can go back to it.
  EXPECT_EQ(p->HeldSet()->GetAt(30)->WBR, r);
}

// Beyond the limit while the values still convert: a stored limit narrower
// than the conversion.
TEST_F(CDlgProduct2, ADeviationBelowTheStoredLimitIsRedAndStillApplied) {
  auto* p = Make<::CDlgProduct2>();
  double r = 0, b = 0;
  ASSERT_EQ(CM().KelvinToWB(&r, &b, 5000, 0.0), 0);
  ShowValues(*p, r, b);
  p->m_devMin = -0.020;  // as a calibration with a narrower range gives
  panel->log.clear();
  // -30 is -0.030, below the stored -0.020, so the low label turns red. The calibration itself
  // still converts it, and that decides whether the gains are applied.
  Changed(*p, p->m_colorDev, -30);
  EXPECT_EQ(Low(p->m_colorDev), kLabelRed);
  EXPECT_EQ(High(p->m_colorDev), kLabelBlack);
  double wantR = 0, wantB = 0;
  ASSERT_EQ(CM().KelvinToWB(&wantR, &wantB, 5000, -0.030), 0);
  EXPECT_EQ(p->m_wbR, wantR);
  // Leaving preset 30 goes through the panel once, besides the one notice of the change.
  EXPECT_EQ(panel->Count("manual wb"), 1);
  EXPECT_EQ(panel->Count("changed"), 1);
}

TEST_F(CDlgProduct2, AGainChangeAdjustsTheSelectedPresetAndKeepsTheMethod) {
  auto* p = Make<::CDlgProduct2>();
  ShowValues(*p, 2.0, 1.5, 30);
  panel->log.clear();
  // SetValue alone sends no message. The change of the red slider that follows must pick up the
  // blue one as well, so both adjustments end up in the preset.
  p->m_gainB.SetValue(0.9);
  Changed(*p, p->m_gainR, 1.12);
  EXPECT_EQ(p->HeldSet()->GetMethod(), 30);
  EXPECT_NEAR(p->HeldSet()->GetAt(30)->WBRAdjust, 1.12, 1e-9);
  EXPECT_NEAR(p->HeldSet()->GetAt(30)->WBBAdjust, 0.9, 1e-9);
  // Only the change is logged and no switch to manual: a gain is an adjustment on top of the
  // preset, whose own values 2.0 and 1.5 stay as they were.
  EXPECT_EQ(panel->log, std::vector<std::string>{"changed"});
  EXPECT_EQ(panel->GetWBRed(), 2.0);
  EXPECT_EQ(panel->GetWBBlue(), 1.5);
  double red = 0, blue = 0;
  EXPECT_EQ(p->GetAdjustGains(&red, &blue), 0);
  EXPECT_NEAR(red, 1.12, 1e-9);
}

TEST_F(CDlgProduct2, AnOutOfRangeValueIsToldOnceAndLimited) {
  auto* p = Make<::CDlgProduct2>();
  ShowValues(*p, 2.0, 1.5, 2);
  ASSERT_EQ(p->m_manual, 1);
  // Written straight into the member, since the point is what BuildWB does with a value beyond
  // 9.9, however it got there.
  p->m_wbR = 10.5;
  controller.messageBoxes.clear();
  QonGDPSetWB* set = p->BuildWB();
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(controller.messageBoxes.size(), 1u);
  EXPECT_NE(controller.messageBoxes[0].find("ホワイトバランス値(Rゲイン)は、0.000000 ～ +9.900000"), std::string::npos);
  // The limited value goes back into the member as well as into the set. The next BuildWB
  // therefore finds it in range and shows no second message.
  EXPECT_EQ(p->m_wbR, 9.9);
  EXPECT_EQ(set->GetAt(2)->WBR, 9.9);
  EXPECT_EQ(set->GetMethod(), 2);
  // Within range: no message.
  p->BuildWB();
  EXPECT_EQ(controller.messageBoxes.size(), 1u);
}

TEST_F(CDlgProduct2, TheToolButtonsFollowTheirFunctions) {
  auto* p = Make<::CDlgProduct2>();
  // Function 8 drives button 1080 and function 9 drives 1083. Opposite states show that the two
  // are not mixed up.
  p->Set(8, true, 1);
  p->Set(9, false, 0);
  p->UpdateFromPanel();
  EXPECT_TRUE(plat_test::Item(*p, 1080)->IsWindowEnabled());
  EXPECT_EQ(plat_test::Item(*p, 1080)->SendMessage(plat::kBmGetCheck), plat::kBstChecked);
  EXPECT_FALSE(plat_test::Item(*p, 1083)->IsWindowEnabled());
  controller.calls.clear();
  plat_test::ClickAt(*plat_test::Item(*p, 1080), 4, 4);
  EXPECT_EQ(controller.Calls("Function"), std::vector<std::string>{"Function 8"});
}

}  // namespace product_test
