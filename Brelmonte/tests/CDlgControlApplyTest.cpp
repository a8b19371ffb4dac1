// The detailed dialog in front of the real controller over a synthetic DNG
// frame, wired as the main dialog wires the window shown: its change query
// answers yes once an edit makes the set differ from the frame's, so
// function 0 applies it (and writes the parameter file); and the white
// balance page's temperature slider converts through the frame's own
// colour calibration.
#include <gtest/gtest.h>

#include <filesystem>

#include "Brelmonte/CDlgControlPages.h"
#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "QonG/QonGSliderText.h"
#include "ui/TrackBar.h"

namespace {

class DialogController : public brelchange::Controller {
public:
  bool QueryPanel() override { return dialog && dialog->IsDevelopParamChanged(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return dialog ? dialog->GetDevelopParam() : nullptr; }
  brelwin::CDlgControl* dialog = nullptr;
};

class CDlgControlApply : public brelchange::Fixture {
protected:
  void Open() {
    m = std::make_unique<DialogController>();
    ASSERT_TRUE(MakeDngs({"IMG_0001.dng"}));
    ASSERT_NE(m->Add({Path("IMG_0001.dng")}), nullptr);
    m->Show(0);
    ASSERT_TRUE(m->IsSingleSelectionReady());
    ASSERT_TRUE(parent.Create(0, "main", 0, plat::Rect{0, 0, 420, 1000}, plat::WindowHandle{}));
    dialog = std::make_unique<brelwin::CDlgControl>(m.get());
    ASSERT_TRUE(dialog->Create(parent.Handle()));
    dialog->ShowWindow(plat::kSwShow);
    m->dialog = dialog.get();
    // The exposure held in preset 0 rather than by the automatic scan.
    QonGDevelopParam set(*m->GetDevelopParam(0));
    set.brightness.SetMethod(0);
    ASSERT_EQ(m->GetFileData(0)->SetDevelopParam(&set), 0);
    dialog->SetDevelopParam(m->GetDevelopParam(0));
  }
  void TearDown() override {
    if (m) m->dialog = nullptr;
    dialog.reset();
    parent.DestroyWindow();
    m.reset();
    brelchange::Fixture::TearDown();
  }
  void Scroll(plat::Dialog& d, int32_t id, int32_t pos) {
    auto* t = dynamic_cast<plat::TrackBar*>(d.Control(id));
    ASSERT_NE(t, nullptr);
    t->SetPos(pos);
    d.SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(pos)), t->Handle().ToLParam());
  }
  plat_test::DialogScope scope;
  // Made by Open, let go before the fixture ends the library.
  std::unique_ptr<DialogController> m;
  plat_test::Probe parent;
  std::unique_ptr<brelwin::CDlgControl> dialog;
};

TEST_F(CDlgControlApply, AnEditCountsAsAChangeAndFunctionZeroAppliesIt) {
  Open();
  ASSERT_NE(dialog->Held(), nullptr);
  EXPECT_FALSE(dialog->IsDevelopParamChanged());
  // The exposure page: the coarse slider to +1.0 EV.
  dialog->SelectPage(1, false);
  auto* page = dynamic_cast<brelwin::CDlgControl2*>(dialog->CurrentPage());
  ASSERT_NE(page, nullptr);
  Scroll(*page, brelwin::CDlgControl2::kIdCoarse, 10);
  EXPECT_TRUE(dialog->IsDevelopParamChanged());
  QonYPathSpecA mvd;
  m->GetFileData(0)->GetDevelopParamPath(&mvd);
  std::filesystem::remove(mvd.GetFullPathText());
  page->SendMessage(plat::kWmCommand, plat::MakeWParam(brelwin::CDlgControlPage::kIdDevelop, plat::kBnClicked), 0);
  plat_test::Pump();
  const QonGDPSetBrightness& b = m->GetDevelopParam(0)->brightness;
  EXPECT_DOUBLE_EQ(b.GetAt(int32_t(b.GetMethod()))->BiasEV, 1.0);
  EXPECT_FALSE(dialog->IsDevelopParamChanged());
  EXPECT_TRUE(std::filesystem::exists(mvd.GetFullPathText())) << "function 0 writes the parameter file";
}

TEST_F(CDlgControlApply, TheTemperatureSliderReplacesBothGainsAndResetsTheAdjustments) {
  Open();
  dialog->SelectPage(1, false);
  auto* page = dynamic_cast<brelwin::CDlgControl2*>(dialog->CurrentPage());
  ASSERT_NE(page, nullptr);
  double red = 0, blue = 0;
  ASSERT_EQ(dialog->Held()->cm.KelvinToWB(&red, &blue, 4200.0, 15 / 3000.0), 0);
  page->m_rAdjust = 120;
  Scroll(*page, brelwin::CDlgControl2::kIdCC, 115);
  Scroll(*page, brelwin::CDlgControl2::kIdTemperature, 4200);
  EXPECT_EQ(page->m_temperature, 4200u);
  EXPECT_EQ(page->m_cc, 15);
  auto shortest = [](double v) {
    QonZStringEx2 s;
    FormatShortestValue(&v, &s);
    return std::string(s.GetString() ? s.GetString() : "");
  };
  EXPECT_EQ(page->Control(brelwin::CDlgControl2::kIdRGainText)->Text(), shortest(red));
  EXPECT_EQ(page->Control(brelwin::CDlgControl2::kIdBGainText)->Text(), shortest(blue));
  EXPECT_EQ(page->m_rAdjust, 100);
  EXPECT_EQ(page->m_bAdjust, 100);
  // Read back with the manual choice: the gains are the manual preset's.
  page->m_wbChoice = 4;
  page->UpdateData(false);
  const QonGDPWB* manual = dialog->GetDevelopParam()->wb.GetAt(2);
  EXPECT_NEAR(manual->WBR, red, 1e-3);
  EXPECT_NEAR(manual->WBB, blue, 1e-3);
  EXPECT_EQ(manual->WBRAdjust, 1.0);
}

}  // namespace
