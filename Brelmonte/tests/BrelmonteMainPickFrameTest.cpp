// Picking tools over DNG frames of the program's own library start: the
// white balance set from the panel's set and written, the skin tool's
// colour matrix, the colour matching into preset 2, and the debug grey
// point's straight curves. The frame is a DNG, for the skin tool one with
// a colour matrix (so the record keeps the DNG matrix presets); its
// defaults define no "set" or skin presets, a camera's definitions do, so
// each test gives the frame's set the presets it needs first.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainBulkDouble.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGEnvironment.h"

namespace {

using brelbulk::Controller;

class BrelmonteMainPickFrame : public brelbulk::Fixture {
protected:
  void SetUp() override {
    brelbulk::Fixture::SetUp();
    m = std::make_unique<Controller>();
    ASSERT_TRUE(qontest::WriteDngs(
        dir, {{"a.dng", std::string("--width 96 --height 64 --white 4095 --in-ifd0 --gradient 3000:3000:3000") +
                            CameraArguments()}}));
    ASSERT_NE(m->Add({Path("a.dng")}), nullptr);
    m->Show(0);
    ASSERT_NE(m->GetDevelopParam(0), nullptr);
    original_ = std::make_unique<QonGDevelopParam>(*Set());
  }
  void TearDown() override {
    m.reset();
    brelbulk::Fixture::TearDown();
  }
  virtual const char* CameraArguments() const { return ""; }
  BrelmonteFileData* Frame() { return m->GetFileData(0); }
  QonGDevelopParam* Set() { return Frame()->GetDevelopParam(); }
  // From the frame's defaults: the camera's "set" presets of the white
  // balance and the linearisation and the named colour-matrix presets
  // (index, colour space) made available, matrix method m, exposure bias 0
  // of the manual method.
  void Define(const std::vector<std::pair<int32_t, int32_t>>& cmPresets, int32_t method) {
    Change(Frame(), [&](QonGDevelopParam& s) {
      s = *original_;
      ASSERT_EQ(s.SetBiasEV(0.0), 0);
      QonGDPWB w(*s.wb.GetAt(QonGDPSetWB::kSet));
      w.valid = 1;
      s.wb.SetAt(QonGDPSetWB::kSet, &w);
      QonGDPNonLinear n(*s.nonLinear.GetAt(QonGDPSetNonLinear::kSet));
      n.valid = 1;
      s.nonLinear.SetAt(QonGDPSetNonLinear::kSet, &n);
      for (const auto& [index, space] : cmPresets) {
        QonGDPCM c(*s.cm.GetAt(index));
        c.valid = 1;
        c.colorSpace = space;
        s.cm.SetAt(index, &c);
      }
      s.cm.SetMethod(method);
    });
  }
  void PanelFromFrame() { m->panelParam = std::make_unique<QonGDevelopParam>(*Set()); }
  static double Bias(const QonGDevelopParam* s) {
    const QonGDPBrightness* b = s->brightness.GetAt(s->brightness.GetMethod());
    return b != nullptr ? b->BiasEV : -100.0;
  }

  std::unique_ptr<Controller> m;
  std::unique_ptr<QonGDevelopParam> original_;
};

// White balance to given gains at the current frame: from the panel's set
// (its unstored bias comes along), stored, written when asked, shown; 9.9
// is accepted, 10 refused with the warning.
TEST_F(BrelmonteMainPickFrame, WhiteBalanceToStartsFromThePanelAndIsWritten) {
  Define({{QonGDPSetCM::kSet, 0}}, QonGDPSetCM::kPresetSRGB);
  struct Case {
    double red, blue;
    bool write;
    int16_t status;
  };
  const Case cases[] = {{2.0, 1.5, true, 0}, {9.9, 1.0, false, 0}, {10.0, 1.0, true, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.red);
    std::filesystem::remove(ParamFile(Frame()));
    const double red = Set()->wb.GetWBR(), blue = Set()->wb.GetWBB();
    PanelFromFrame();
    ASSERT_EQ(m->panelParam->SetBiasEV(0.6), 0);
    m->boxes.clear();
    EXPECT_EQ(m->SetWhiteBalanceTo(c.red, c.blue, 0, c.write) == 0, c.status == 0);
    if (c.status != 0) {
      ASSERT_EQ(m->boxes.size(), 1u);
      EXPECT_EQ(m->boxes[0].text, "ホワイトバランス設定に失敗しました。");
      EXPECT_DOUBLE_EQ(Set()->wb.GetWBR(), red);
      EXPECT_DOUBLE_EQ(Set()->wb.GetWBB(), blue);
      EXPECT_FALSE(HasParamFile(Frame()));
      continue;
    }
    EXPECT_TRUE(m->boxes.empty());
    EXPECT_EQ(Set()->wb.GetMethod(), QonGDPSetWB::kSet);
    EXPECT_NEAR(Set()->wb.GetWBR(), c.red, 1e-9);
    EXPECT_NEAR(Set()->wb.GetWBB(), c.blue, 1e-9);
    EXPECT_DOUBLE_EQ(Bias(Set()), 0.6);
    // Shown: the panel holds the result.
    EXPECT_NEAR(m->panelParam->wb.GetWBR(), c.red, 1e-9);
    EXPECT_EQ(HasParamFile(Frame()), c.write);
    if (c.write) {
      QonGDevelopParam back;
      ASSERT_TRUE(ReadBack(Frame(), &back));
      EXPECT_EQ(back.wb.GetMethod(), QonGDPSetWB::kSet);
      EXPECT_NEAR(back.wb.GetWBR(), c.red, 1e-9);
      EXPECT_NEAR(back.wb.GetWBB(), c.blue, 1e-9);
      EXPECT_DOUBLE_EQ(Bias(&back), 0.6);
    }
  }
}

class BrelmonteMainPickSkin : public BrelmonteMainPickFrame {
protected:
  const char* CameraArguments() const override {
    return " --cm1 0.9,-0.3,0.05,-0.4,1.2,0.2,-0.05,0.15,0.6 --illum1 21";
  }
};

// The skin tool under a DNG adobeRGB matrix (34) moves to the DNG skin
// matrix 36 when the camera has it, else to the plain skin matrix 13;
// without either, and in sRGB without its skin matrices, the tool warns and
// changes nothing; other colour spaces are refused.
TEST_F(BrelmonteMainPickSkin, SkinPickChoosesTheSkinMatrixOfTheColourSpace) {
  constexpr const char* kNoAdobe =
      "このカメラでは adobeRGB の美肌色１の設定が存在しないため、この機能は使えません。";
  constexpr const char* kNoSrgb = "このカメラでは sRGB の美肌色１の設定が存在しないため、この機能は使えません。";
  constexpr const char* kOther = "sRGB, adobeRGB 以外のカラースペースでは、この機能は使えません。";
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> presets;
    int32_t method;
    int32_t want;  // the method after; -1: refused with the message
    const char* message;
  };
  const Case cases[] = {
      {{{3, 0}, {34, 1}, {36, 1}, {13, 1}}, 34, 36, nullptr},
      {{{3, 0}, {34, 1}, {13, 1}}, 34, 13, nullptr},
      {{{3, 0}, {34, 1}}, 34, -1, kNoAdobe},
      {{{3, 0}, {33, 0}, {5, 0}}, 31, 33, nullptr},
      {{{3, 0}}, 3, -1, kNoSrgb},
      {{{3, 0}, {2, 2}}, 2, -1, kOther},
  };
  m->scriptMeasure = true;
  m->measureRed = 1.2;
  m->measureBlue = 1.3;
  m->measureBias = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    std::filesystem::remove(ParamFile(Frame()));
    Define(c.presets, c.method);
    ASSERT_EQ(Set()->cm.GetMethod(), c.method);
    PanelFromFrame();
    m->boxes.clear();
    const int16_t st = m->ExecuteSkinPointAdjust(0, QonZRect(4, 4, 20, 20));
    if (c.want < 0) {
      EXPECT_EQ(st, BrelmonteMain::kPickToolRefused);
      ASSERT_EQ(m->boxes.size(), 1u);
      EXPECT_EQ(m->boxes[0].text, c.message);
      EXPECT_EQ(Set()->cm.GetMethod(), c.method);
      EXPECT_FALSE(HasParamFile(Frame()));
      continue;
    }
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(m->boxes.empty());
    EXPECT_EQ(Set()->cm.GetMethod(), c.want);
    EXPECT_EQ(Set()->wb.GetMethod(), QonGDPSetWB::kSet);
    EXPECT_NEAR(Set()->wb.GetWBR(), 1.2, 1e-9);
    EXPECT_NEAR(Set()->wb.GetWBB(), 1.3, 1e-9);
    EXPECT_DOUBLE_EQ(Bias(Set()), 0.5);
    QonGDevelopParam back;
    ASSERT_TRUE(ReadBack(Frame(), &back));
    EXPECT_EQ(back.cm.GetMethod(), c.want);
    EXPECT_NEAR(back.wb.GetWBR(), 1.2, 1e-9);
  }
}

// Colour matching stores an invertible fit into preset 2 under method 2
// (written), and refuses a singular one, keeping the preset's matrix.
TEST_F(BrelmonteMainPickFrame, ColourMatchingStoresOnlyAnInvertibleMatrix) {
  Define({{QonGDPSetCM::kSet, 0}}, QonGDPSetCM::kPresetSRGB);
  m->scriptMeasure = true;
  m->measureRed = 1.4;
  m->measureBlue = 1.1;
  m->measureFactor = 2.0;
  const QonZPoint corners[4] = {QonZPoint(0, 0), QonZPoint(90, 0), QonZPoint(90, 60), QonZPoint(0, 60)};
  const double params[3] = {0, 0, 0};
  QonYPathSpecA chart;
  const double fit[9] = {1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3};
  std::copy(std::begin(fit), std::end(fit), m->measureMatrix);
  PanelFromFrame();
  double score = 0;
  ASSERT_EQ(m->MakeLinearMatrixOfColorMatrix(corners, chart, 0, params, false, 1, &score, nullptr), 0);
  EXPECT_DOUBLE_EQ(score, 0.25);
  EXPECT_EQ(Set()->cm.GetMethod(), QonGDPSetCM::kSet);
  const QonGDPCM* p = Set()->cm.GetAt(QonGDPSetCM::kSet);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(p->matrix.m[i], fit[i]) << i;
  EXPECT_EQ(p->colorSpace, 1);
  EXPECT_DOUBLE_EQ(p->estimateVal, 0.25);
  EXPECT_DOUBLE_EQ(Bias(Set()), 1.0);  // log2 of the factor 2
  EXPECT_NEAR(Set()->wb.GetWBR(), 1.4, 1e-9);
  QonGDevelopParam back;
  ASSERT_TRUE(ReadBack(Frame(), &back));
  EXPECT_EQ(back.cm.GetMethod(), QonGDPSetCM::kSet);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.cm.GetAt(QonGDPSetCM::kSet)->matrix.m[i], fit[i], 1e-9) << i;

  // The third row twice the first: singular (exactly, in binary).
  const double singular[9] = {1.0, 0.5, 0.25, 0.5, 1.0, 0.5, 2.0, 1.0, 0.5};
  std::copy(std::begin(singular), std::end(singular), m->measureMatrix);
  m->measureRed = 1.6;
  PanelFromFrame();
  ASSERT_EQ(m->MakeLinearMatrixOfColorMatrix(corners, chart, 0, params, false, 1, &score, nullptr), 0);
  p = Set()->cm.GetAt(QonGDPSetCM::kSet);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(p->matrix.m[i], fit[i]) << i;
  // The rest of the fit is taken.
  EXPECT_NEAR(Set()->wb.GetWBR(), 1.6, 1e-9);
  ASSERT_TRUE(ReadBack(Frame(), &back));
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.cm.GetAt(QonGDPSetCM::kSet)->matrix.m[i], fit[i], 1e-9) << i;
}

// The debug grey point (debug flag 2 with Ctrl) sets per channel the
// straight line through (0, 0) and (the channel's level, the green level)
// and leaves the white balance; a repeat on the same patch changes nothing.
TEST_F(BrelmonteMainPickFrame, DebugGreyPointSetsStraightCurvesThatARepeatKeeps) {
  Define({{QonGDPSetCM::kSet, 0}}, QonGDPSetCM::kPresetSRGB);
  QonGEnvironment e = m->GetEnvironment();
  e.uDebugFlag |= 2;
  m->SetEnvironment(e);
  m->ctrlDown = true;
  const int32_t wbMethod = Set()->wb.GetMethod();
  const QonZRect patch(10, 10, 40, 30);
  PanelFromFrame();
  ASSERT_EQ(m->ExecuteGrayPoint2WB(0, patch), 0);
  ASSERT_EQ(m->measuredRgb.size(), 1u);
  const std::array<double, 3> rgb = m->measuredRgb[0];
  ASSERT_GT(rgb[0], 0.0);
  ASSERT_GT(rgb[1], 0.0);
  ASSERT_GT(rgb[2], 0.0);
  EXPECT_EQ(Set()->wb.GetMethod(), wbMethod);
  EXPECT_EQ(Set()->nonLinear.GetMethod(), QonGDPSetNonLinear::kSet);
  const QonZSplineCurveSet3 first = Set()->nonLinear.GetAt(QonGDPSetNonLinear::kSet)->curves;
  const double range = first.range > 0.0 ? first.range : 65535.0;
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(first.curves[c].GetCount(), 2);
    const QonZVector2* pts = first.curves[c].GetPoints();
    EXPECT_DOUBLE_EQ(pts[0].x, 0.0);
    EXPECT_DOUBLE_EQ(pts[0].y, 0.0);
    EXPECT_DOUBLE_EQ(pts[1].x, rgb[c] * range);
    EXPECT_DOUBLE_EQ(pts[1].y, rgb[1] * range);
  }
  // The same patch again: the same measurement, the same curves.
  PanelFromFrame();
  ASSERT_EQ(m->ExecuteGrayPoint2WB(0, patch), 0);
  ASSERT_EQ(m->measuredRgb.size(), 2u);
  for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(m->measuredRgb[1][c], rgb[c]) << c;
  const QonZSplineCurveSet3& second = Set()->nonLinear.GetAt(QonGDPSetNonLinear::kSet)->curves;
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(second.curves[c].IsEqual(first.curves[c])) << c;
}

}  // namespace
