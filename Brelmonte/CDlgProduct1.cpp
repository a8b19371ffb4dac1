// The exposure sub-panel.
#include "Brelmonte/CDlgProduct1.h"

#include <cmath>

#include "QonG/QonGDPDA.h"
#include "ui/ControlMessages.h"

// Lays out the exposure panel and connects its two sliders, noise reduction and exposure fine
// adjustment, with the owning panel. OnInitDialog creates the sliders at the empty place labels,
// so the setters test IsAlive and skip a slider that does not exist yet. A moved slider reaches
// the owner through OnSliderChanged and NotifyPanel, and the tool button calls function 7 of the
// owner.
plat::DialogTemplate CDlgProduct1::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.PushButton(kIdOtherImage, "他画像で指定", 4, 4, 80, 14);
  b.Label(kIdNoisePlace, "", 4, 22, 160, 54);
  b.Label(kIdExposurePlace, "", 4, 80, 160, 54);
  b.Control("BUTTON", kIdExposureTool, "露出補正ツール", 4, 138, 80, 14,
            plat::kWsVisible | plat::kWsTabStop | plat::kBsCheckBox | plat::kBsPushLike);
  return b.Build();
}

CDlgProduct1::CDlgProduct1(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

CDlgProduct1::~CDlgProduct1() {
  // The slider windows go before the panel window that holds them.
  m_noiseLevel.DestroyWindow();
  m_expAdjust.DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct1::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  MakeSlider(m_noiseLevel, {kIdNoiseSlider, "NR", "小", "大", kIdNoisePlace, "%3.0f", "PROD3_NR", 0, 200, 1, 20, 100, 0});
  MakeSlider(m_expAdjust,
             {kIdExposureSlider, "露出微調整", "-1.0", "+1.0", kIdExposurePlace, "%1.2f", "PROD1_EXPADJ", -1.0, 1.0,
              0.01, 0.2, 0.0, 0.0});
  UpdateFromPanel();
  return true;
}

void CDlgProduct1::SetExposureEnable(bool enable) {
  if (m_expAdjust.IsAlive()) m_expAdjust.EnableControl(enable && IsSingleReady());
}

void CDlgProduct1::SetExposureAdjust(double value) {
  if (m_expAdjust.IsAlive()) m_expAdjust.SetValue(value);
}

double CDlgProduct1::GetExposureAdjust() { return m_expAdjust.Edit().GetValue(true); }

void CDlgProduct1::SetNoiseLevel(const QonGDPDA* item, bool enable) {
  // The wish is stored even while no slider exists; the slider itself also needs a ready single
  // frame and function 10001 to be off.
  m_noiseEnabled = enable ? 1 : 0;
  if (!m_noiseLevel.IsAlive()) return;
  m_noiseLevel.EnableControl(enable && IsSingleReady() && !FunctionState(10001, nullptr));
  if (item) m_noiseLevel.SetValue(double(item->rawNRLevel));
}

int32_t CDlgProduct1::GetNoiseLevel() {
  const double v = m_noiseLevel.Edit().GetValue(true);
  // A value no integer holds reads as none.
  if (!(v > -2147483648.0 && v < 2147483648.0)) return -1;
  // Drops the fraction, so 2.9 reads as 2; the range test above keeps this conversion defined and
  // also turns away a value that is not a number.
  return int32_t(v);
}

void CDlgProduct1::UpdateFromPanel() { ShowFunctionButton(kIdExposureTool, 7); }

plat::LResult CDlgProduct1::OnSliderChanged(plat::WParam, plat::LParam) {
  NotifyPanel();
  return 0;
}

bool CDlgProduct1::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdExposureTool && code == plat::kBnClicked) {
    if (m_panel) m_panel->CallFunction(7);
    return true;
  }
  return CDlgProductBase::OnCommand(id, code, control);
}
