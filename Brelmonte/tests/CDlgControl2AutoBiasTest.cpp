// The detailed dialog's exposure page on a frame whose brightness method is
// the automatic one, in front of the real controller over a synthetic DNG:
// a value chosen on the page must reach the frame when function 0 applies
// it (the gain the frame's set hands to the raw-read block is 2 to the
// chosen value), while a page that is only read back leaves the automatic
// method and its scanned value alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Brelmonte/CDlgControlPages.h"
#include "Brelmonte/tests/BrelmonteMainChangeDouble.h"
#include "Brelmonte/tests/CDlgControlProductVer10Fakes.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "ui/ControlMessages.h"
#include "ui/TrackBar.h"

namespace {

class DialogController : public brelchange::Controller {
public:
  bool QueryPanel() override { return dialog && dialog->IsDevelopParamChanged(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return dialog ? dialog->GetDevelopParam() : nullptr; }
  brelwin::CDlgControl* dialog = nullptr;
};

class CDlgControl2AutoBias : public brelchange::Fixture {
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
  }

  // The frame with method 1 whose automatic preset holds the scan, shown
  // on the exposure page.
  brelwin::CDlgControl2* ShowScanned(double scanned) {
    QonGDevelopParam set(*m->GetDevelopParam(0));
    QonGDPBrightness resolved(*set.brightness.GetAt(1));
    resolved.valid = 1;
    resolved.BiasEV = scanned;
    resolved.BiasEVAdjust = 0.0;
    EXPECT_EQ(set.brightness.SetAt(1, &resolved), 0);
    EXPECT_EQ(set.brightness.SetMethod(1), 0);
    EXPECT_EQ(m->GetFileData(0)->SetDevelopParam(&set), 0);
    dialog->SetDevelopParam(m->GetDevelopParam(0));
    dialog->SelectPage(1, false);
    return dynamic_cast<brelwin::CDlgControl2*>(dialog->CurrentPage());
  }

  void TearDown() override {
    if (m) m->dialog = nullptr;
    dialog.reset();
    if (parent.IsAlive()) parent.DestroyWindow();
    m.reset();
    brelchange::Fixture::TearDown();
  }

  void Develop(brelwin::CDlgControl2* page) {
    page->SendMessage(plat::kWmCommand, plat::MakeWParam(brelwin::CDlgControlPage::kIdDevelop, plat::kBnClicked), 0);
    plat_test::Pump();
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

  plat_test::DialogScope scope;
  std::unique_ptr<DialogController> m;
  plat_test::Probe parent;
  std::unique_ptr<brelwin::CDlgControl> dialog;
};

TEST_F(CDlgControl2AutoBias, AValueChosenOnTheAutomaticMethodReachesTheFrame) {
  Open();
  // A list entry (its text as the list holds it) or the coarse slider.
  const struct {
    const char* entry;
    int32_t coarse;
    double bias;
  } cases[] = {{"+1.0", 0, 1.0}, {"-2/3", 0, -2.0 / 3}, {nullptr, 7, 0.7}, {nullptr, -12, -1.2}};
  for (const auto& c : cases) {
    brelwin::CDlgControl2* page = ShowScanned(0.25);
    ASSERT_NE(page, nullptr);
    ASSERT_NEAR(FrameGain(), std::exp2(0.25), 1e-12);
    if (c.entry) {
      plat::Window* combo = page->Control(brelwin::CDlgControl2::kIdExposureCombo);
      ASSERT_NE(combo, nullptr);
      const auto row = combo->SendMessage(plat::kCbFindStringExact, plat::WParam(-1), plat::LParam(c.entry));
      ASSERT_GE(row, 0) << c.entry;
      combo->SendMessage(plat::kCbSetCurSel, plat::WParam(row));
      page->SendMessage(plat::kWmCommand,
                        plat::MakeWParam(brelwin::CDlgControl2::kIdExposureCombo, plat::kCbnSelChange),
                        combo->Handle().ToLParam());
    } else {
      auto* t = dynamic_cast<plat::TrackBar*>(page->Control(brelwin::CDlgControl2::kIdCoarse));
      ASSERT_NE(t, nullptr);
      t->SetPos(c.coarse);
      page->SendMessage(plat::kWmHScroll, plat::MakeWParam(plat::kTbThumbTrack, uint16_t(c.coarse)),
                        t->Handle().ToLParam());
    }
    EXPECT_TRUE(dialog->IsDevelopParamChanged()) << c.bias;
    Develop(page);
    EXPECT_NEAR(FrameGain(), std::exp2(c.bias), 1e-9) << c.bias;
    EXPECT_EQ(int32_t(m->GetDevelopParam(0)->brightness.GetMethod()), 0) << c.bias;
  }
}

TEST_F(CDlgControl2AutoBias, ReadingThePageBackKeepsTheAutomaticMethodAndItsValue) {
  Open();
  // A list entry's value, one the text shows rounded, and
  // one beyond the coarse slider's range.
  for (double scanned : {1.0 / 3, 0.34725, 2.6}) {
    brelwin::CDlgControl2* page = ShowScanned(scanned);
    ASSERT_NE(page, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      QonGDevelopParam* out = dialog->GetDevelopParam();
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(int32_t(out->brightness.GetMethod()), 1) << scanned;
      EXPECT_EQ(out->brightness.GetAt(1)->BiasEV, scanned);
    }
    Develop(page);
    EXPECT_NEAR(FrameGain(), std::exp2(scanned), 1e-12) << scanned;
    EXPECT_EQ(int32_t(m->GetDevelopParam(0)->brightness.GetMethod()), 1) << scanned;
  }
}

}  // namespace
