// The panel in front of the real controller over a synthetic DNG frame, as
// the main dialog wires it (the change query and the window's set are the
// panel's): with auto apply off an edit leaves the frame alone until the
// apply button, which then changes it; with auto apply on the real-time
// path takes the edit at once, without writing the parameter file.
#include <gtest/gtest.h>

#include <filesystem>

#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"

namespace {

class PanelController : public brelchange::Controller {
public:
  bool QueryPanel() override { return panel && panel->IsDevelopParamChanged(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return panel ? panel->GetDevelopParam() : nullptr; }
  panel_test::Panel* panel = nullptr;
};

class CDlgControlProductVer10Apply : public brelchange::Fixture {};

double FrameBias(BrelmonteMain& m) {
  QonGDevelopParam* set = m.GetDevelopParam(0);
  return set ? set->brightness.GetAt(int32_t(set->brightness.GetMethod()))->BiasEV : -99;
}

void ChooseFromMenu(panel_test::Panel& panel, int32_t item) {
  ASSERT_TRUE(panel.m_exposureSlider.OnMenuCommand(CBrelExposureEditSliderCtrl::kFirstMenuId + item));
  plat_test::Pump();
}

TEST_F(CDlgControlProductVer10Apply, ChangedOnlyAfterAnEditAndAppliedByTheButton) {
  plat_test::DialogScope scope;
  PanelController m;
  ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
  ASSERT_NE(m.Add({Path("IMG_0001.dng")}), nullptr);
  m.Show(0);
  ASSERT_TRUE(m.IsSingleSelectionReady());
  plat_test::Probe parent;
  ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 900, 600}, plat::WindowHandle{}));
  panel_test::FakeFactory factory;
  auto panel = std::make_unique<panel_test::Panel>(&m);
  panel->SetWindowFactory(factory.Get());
  ASSERT_TRUE(panel->Create(parent.Handle()));
  m.panel = panel.get();
  // The shipped definitions give the demosaic group one valid preset; the
  // panel edits only a set with two (and a resolved brightness preset).
  {
    QonGDevelopParam set(*m.GetDevelopParam(0));
    panel_test::MakeValid(set.da, {7});
    set.brightness.SetMethod(0);
    ASSERT_EQ(m.GetFileData(0)->SetDevelopParam(&set), 0);
  }
  panel->SetDevelopParam(m.GetDevelopParam(0));
  panel->SetAutoApply(0, false);
  EXPECT_FALSE(panel->IsDevelopParamChanged());
  const double before = FrameBias(m);
  ChooseFromMenu(*panel, 0);  // "+1.0"
  EXPECT_TRUE(panel->IsDevelopParamChanged());
  EXPECT_EQ(FrameBias(m), before);  // only the working set has it
  QonYPathSpecA mvd;
  m.GetFileData(0)->GetDevelopParamPath(&mvd);
  panel->SendMessage(plat::kWmCommand, plat::MakeWParam(panel_test::Panel::kIdApply, plat::kBnClicked), 0);
  EXPECT_EQ(FrameBias(m), 1.0);
  EXPECT_FALSE(panel->IsDevelopParamChanged());
  EXPECT_TRUE(std::filesystem::exists(mvd.GetFullPathText())) << "function 0 writes the parameter file";

  // Auto apply: the real-time path takes the next edit at once.
  std::filesystem::remove(mvd.GetFullPathText());
  panel->SetAutoApply(1, false);
  ChooseFromMenu(*panel, 3);  // "+1/3"
  ASSERT_NE(m.GetRealTimeDevelopParam(), nullptr);
  const QonGDPSetBrightness& b = m.GetRealTimeDevelopParam()->brightness;
  EXPECT_NEAR(b.GetAt(int32_t(b.GetMethod()))->BiasEV, 1.0 / 3, 1e-12);
  EXPECT_FALSE(std::filesystem::exists(mvd.GetFullPathText())) << "never written in real time";
  m.panel = nullptr;
  panel.reset();
  parent.DestroyWindow();
}

}  // namespace
