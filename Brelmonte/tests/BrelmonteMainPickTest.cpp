// Picking tools and automatic corrections: where the set starts from, what
// is stored and written, the skin tool's colour matrix, the strict bounds
// of its gains and bias, automatic exposure and colour matching.
#include <gtest/gtest.h>

#include <memory>

#include "Brelmonte/tests/BrelmonteMainToolsDouble.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPWB.h"

namespace {

class BrelmonteMainPick : public breltools::ToolsTest {
protected:
  BrelmonteFileData* Frame(int32_t i) { return m->GetFileData(i); }
  QonGDevelopParam* Set(int32_t i) { return Frame(i)->GetDevelopParam(); }
  // A copy of the frame's set changed by f replaces the record's.
  template <class F>
  void Change(int32_t i, F f) {
    QonGDevelopParam copy(*Set(i));
    f(copy);
    if (copy.paramVersion < 0) copy.paramVersion = QonGDevelopParam::kVersion10;
    ASSERT_EQ(Frame(i)->SetDevelopParam(&copy), 0);
  }
  void PanelFromRecord(int32_t i) {
    m->panelParam = std::make_unique<QonGDevelopParam>(*Set(i));
    if (m->panelParam->paramVersion < 0) m->panelParam->paramVersion = QonGDevelopParam::kVersion10;
  }
  // The stand-in camera's defaults define no "set" presets; a camera's
  // definitions do: the record's set is given them.
  void DefineSetPresets(int32_t i) {
    Change(i, [](QonGDevelopParam& s) {
      QonGDPWB w(*s.wb.GetAt(QonGDPSetWB::kSet));
      w.valid = 1;
      s.wb.SetAt(QonGDPSetWB::kSet, &w);
      QonGDPCM c(*s.cm.GetAt(2));
      c.valid = 1;
      s.cm.SetAt(2, &c);
    });
  }
  double Bias(QonGDevelopParam* s, int32_t method) { return s->brightness.GetAt(method)->BiasEV; }
};

TEST_F(BrelmonteMainPick, SkinGainsAndBiasAtTheBoundsLeaveTheOldValues) {
  OpenRaw({"a.nef"});
  ShowPreview();
  DefineSetPresets(0);
  Change(0, [](QonGDevelopParam& s) {
    s.SetWBManual(1.2, 1.3);
    s.SetBiasEV(0.7);
    QonGDPCM p(*s.cm.GetAt(5));
    p.colorSpace = 0;
    p.valid = 1;
    s.cm.SetAt(5, &p);
    s.cm.SetMethod(5);
  });
  PanelFromRecord(0);
  m->scriptMeasure = true;
  m->measureRed = 9.9;
  m->measureBlue = 1.0;
  m->measureBias = 10.0;
  ASSERT_EQ(m->ExecuteSkinPointAdjust(0, QonZRect(5, 5, 12, 12)), 0);
  EXPECT_DOUBLE_EQ(Set(0)->wb.GetWBR(), 1.2);
  EXPECT_DOUBLE_EQ(Set(0)->wb.GetWBB(), 1.3);
  EXPECT_DOUBLE_EQ(Bias(Set(0), Set(0)->brightness.GetMethod()), 0.7);
}

TEST_F(BrelmonteMainPick, BrightnessRangesIncludeTheirEnds) {
  struct Case {
    double bias, adjust;
    int16_t want;
  };
  const Case cases[] = {{10.0, -1.0, 0}, {-10.0, 1.0, 0}, {10.01, 0.0, -1}, {0.0, 1.01, -1}, {-10.5, 0.0, -1}};
  for (const Case& c : cases) {
    QonGDPBrightness b;
    b.BiasEV = 3.0;
    b.BiasEVAdjust = 0.25;
    EXPECT_EQ(CheckParamRanges(&b, c.bias, c.adjust), c.want) << c.bias;
    EXPECT_DOUBLE_EQ(b.BiasEV, c.want == 0 ? c.bias : 3.0);
    EXPECT_DOUBLE_EQ(b.BiasEVAdjust, c.want == 0 ? c.adjust : 0.25);
  }
}

TEST_F(BrelmonteMainPick, AutoExposureUsesThePanelForOneFrameAndTheStoredSetsForTwo) {
  OpenRaw({"a.nef", "b.nef"});
  ShowPreview();
  DefineSetPresets(0);
  Change(0, [](QonGDevelopParam& s) { s.SetBiasEV(0.3); });
  Change(1, [](QonGDevelopParam& s) { s.SetBiasEV(0.6); });
  PanelFromRecord(0);
  ASSERT_EQ(m->panelParam->SetBiasEV(1.25), 0);
  ASSERT_GE(m->ExecuteAutoExposure(), 0);
  EXPECT_EQ(Set(0)->brightness.GetMethod(), 1);
  EXPECT_DOUBLE_EQ(Bias(Set(0), 0), 1.25);
  // Two selected: each stored set, the panel unseen.
  Change(0, [](QonGDevelopParam& s) { s.SetBiasEV(0.3); });
  SelectOnly({0, 1});
  ASSERT_GE(m->ExecuteAutoExposure(), 0);
  EXPECT_EQ(Set(0)->brightness.GetMethod(), 1);
  EXPECT_EQ(Set(1)->brightness.GetMethod(), 1);
  EXPECT_DOUBLE_EQ(Bias(Set(0), 0), 0.3);
  EXPECT_DOUBLE_EQ(Bias(Set(1), 0), 0.6);
  QonGDevelopParam reread;
  ASSERT_EQ(reread.ReadFile(Spec("b.mvd")), 0);
  EXPECT_EQ(reread.brightness.GetMethod(), 1);
}

}  // namespace
