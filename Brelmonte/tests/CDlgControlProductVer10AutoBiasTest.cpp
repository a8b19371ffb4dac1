// The panel's exposure slider on a frame whose brightness method is the
// automatic one, in front of the real controller over a synthetic DNG with
// automatic apply on: a bias chosen on the slider must reach the frame (the
// gain its set hands to the raw-read block is 2 to the chosen bias), while a
// panel that is only read back leaves the automatic method and its scanned
// value alone, even when the slider cannot show that value exactly.
#include <gtest/gtest.h>

#include <cmath>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

class PanelController : public brelchange::Controller {
public:
  bool QueryPanel() override { return panel && panel->IsDevelopParamChanged(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return panel ? panel->GetDevelopParam() : nullptr; }
  panel_test::Panel* panel = nullptr;
};

class CDlgControlProductVer10AutoBias : public brelchange::Fixture {
protected:
  // The frame with brightness method 1 whose automatic preset holds the
  // scanned value, the panel shown with it and automatic apply on.
  void Open(double scanned) {
    scope = std::make_unique<plat_test::DialogScope>();
    m = std::make_unique<PanelController>();
    ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
    ASSERT_NE(m->Add({Path("IMG_0001.dng")}), nullptr);
    m->Show(0);
    ASSERT_TRUE(m->IsSingleSelectionReady());
    ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 900, 600}, plat::WindowHandle{}));
    panel = std::make_unique<panel_test::Panel>(m.get());
    panel->SetWindowFactory(factory.Get());
    ASSERT_TRUE(panel->Create(parent.Handle()));
    m->panel = panel.get();
    panel->SetAutoApply(1, false);
    ShowScanned(scanned);
  }

  void ShowScanned(double scanned) {
    QonGDevelopParam set(*m->GetDevelopParam(0));
    panel_test::MakeValid(set.da, {7});
    QonGDPBrightness resolved(*set.brightness.GetAt(1));
    resolved.valid = 1;
    resolved.BiasEV = scanned;
    resolved.BiasEVAdjust = 0.0;
    ASSERT_EQ(set.brightness.SetAt(1, &resolved), 0);
    ASSERT_EQ(set.brightness.SetMethod(1), 0);
    ASSERT_EQ(m->GetFileData(0)->SetDevelopParam(&set), 0);
    panel->SetDevelopParam(m->GetDevelopParam(0));
  }

  void TearDown() override {
    if (m) m->panel = nullptr;
    panel.reset();
    if (parent.IsAlive()) parent.DestroyWindow();
    m.reset();
    scope.reset();
    brelchange::Fixture::TearDown();
  }

  // The exposure gain the frame's set hands to the raw-read block.
  double FrameGain() {
    QonGDevelopParam* set = m->GetDevelopParam(0);
    if (set == nullptr) return -1;
    QonBRawReadParam block;
    if (set->brightness.SetToRawReadParam(&block, nullptr) != 0) return -1;
    double gain = 0;
    block.GetBrightnessParam(&gain);
    return gain;
  }

  std::unique_ptr<plat_test::DialogScope> scope;
  std::unique_ptr<PanelController> m;
  plat_test::Probe parent;
  panel_test::FakeFactory factory;
  std::unique_ptr<panel_test::Panel> panel;
};

TEST_F(CDlgControlProductVer10AutoBias, ASliderBiasOnTheAutomaticMethodReachesTheFrame) {
  Open(0.25);
  ASSERT_NEAR(FrameGain(), std::exp2(0.25), 1e-12);
  // Menu entries of the slider: 0 "+1.0", 3 "+1/3", 7 "-2/3".
  const struct {
    int32_t item;
    double bias;
  } cases[] = {{0, 1.0}, {3, 1.0 / 3}, {7, -2.0 / 3}};
  for (const auto& c : cases) {
    ASSERT_TRUE(panel->m_exposureSlider.OnMenuCommand(CBrelExposureEditSliderCtrl::kFirstMenuId + c.item));
    plat_test::Pump();
    EXPECT_NEAR(FrameGain(), std::exp2(c.bias), 1e-9) << "menu entry " << c.item;
    // The panel shown the frame's set again keeps showing the chosen bias.
    panel->SetDevelopParam(m->GetDevelopParam(0));
    EXPECT_NEAR(panel->m_exposureSlider.Edit().GetValue(true), c.bias, 1e-9) << "menu entry " << c.item;
  }
}

TEST_F(CDlgControlProductVer10AutoBias, ReadingThePanelBackKeepsTheAutomaticMethodAndItsValue) {
  // 0.347 is shown rounded and 2.6 lies beyond the slider's range.
  Open(0.0);
  for (double scanned : {0.347, 2.6}) {
    ShowScanned(scanned);
    QonGDevelopParam* out = panel->GetDevelopParam();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(int32_t(out->brightness.GetMethod()), 1) << scanned;
    EXPECT_EQ(out->brightness.GetAt(1)->BiasEV, scanned);
    panel->ChangeDevelopParamRealTime();
    EXPECT_NEAR(FrameGain(), std::exp2(scanned), 1e-12) << scanned;
    EXPECT_EQ(int32_t(m->GetDevelopParam(0)->brightness.GetMethod()), 1) << scanned;
  }
}

}  // namespace
