// The white-balance sub-panel.
#include "Brelmonte/CDlgProduct2.h"

#include <cmath>
#include <limits>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/ControlMessages.h"

namespace {

// Edits a duplicate of a white-balance set through four sliders. Temperature and deviation form
// one pair that the panel's colour-matrix set converts into m_wbR and m_wbB, while the two gains
// are stored as the adjustment of the selected preset. ShowWB carries the set to the controls;
// OnSliderChanged and BuildWB carry the controls back to the set. A converted temperature or
// deviation edit also moves the panel to the manual preset, whereas a gain edit leaves the method
// alone. The panel is notified last, once the held set is up to date.
constexpr uint32_t kToolButton = plat::kWsVisible | plat::kWsTabStop | plat::kBsCheckBox | plat::kBsPushLike;

// Wider than the 0.7..1.3 of the gain sliders; NaN fails both comparisons and so counts as
// outside.
bool InGainRange(double v) { return v >= 0.25 && v <= 4.0; }

// Thousandths, rounded to the nearest whole number with halves going up: 0.0123 gives 12 and
// -0.0126 gives -13.
int32_t RoundedMilli(double d) {
  const double v = std::floor(d * 1000.0 + 0.5);
  // The limits come before the cast because converting a double outside the int32_t range is
  // undefined. The negated comparison also catches NaN, which ends up as the minimum.
  if (!(v >= -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (!(v <= 2147483647.0)) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

// Drops the fraction towards zero (12.9 gives 12, -12.9 gives -12), saturates at the int32_t
// limits and turns NaN into 0.
int32_t Truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

}  // namespace

plat::DialogTemplate CDlgProduct2::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 168, 310, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Control("BUTTON", kIdGreyTool, "グレーバランスツール", 4, 4, 90, 14, kToolButton);
  b.Control("BUTTON", kIdSkinTool, "肌色指定", 98, 4, 66, 14, kToolButton);
  b.PushButton(kIdOtherImage, "他画像で指定", 4, 22, 70, 14);
  b.PushButton(kIdFine, "微調整", 78, 22, 40, 14);
  b.Control("BUTTON", kIdButton1311, "", 122, 22, 14, 14, plat::kBsPushButton);  // not shown
  // The four empty labels only reserve places; OnInitDialog passes their ids on when it creates
  // the sliders.
  b.Label(kIdTempPlace, "", 4, 40, 160, 54);
  b.Label(kIdDevPlace, "", 4, 98, 160, 54);
  b.Label(kIdGainRPlace, "", 4, 156, 160, 54);
  b.Label(kIdGainBPlace, "", 4, 214, 160, 54);
  return b.Build();
}

CDlgProduct2::CDlgProduct2(CDlgControlProduct* panel) : CDlgProductBase(kTemplateId, panel, PanelTemplate()) {}

// The sliders go before the dialog window that hosts them.
CDlgProduct2::~CDlgProduct2() {
  m_gainR.DestroyWindow();
  m_gainB.DestroyWindow();
  m_colorTemp.DestroyWindow();
  m_colorDev.DestroyWindow();
  DestroyWindow();
}

bool CDlgProduct2::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  MakeSlider(m_colorDev,
             {kIdDev, "色偏差", "-50", "+50", kIdDevPlace, "%2.0f", "PROD2_COLOR_DEV", -50, 50, 1, 10, 0, 0});
  // The temperature keeps its own range, steps and end labels.
  plat::Window* place = plat::Window::FromHandle(GetDlgItem(kIdTempPlace));
  // Caption, start value and default are set only when creation succeeded; 5000 serves as both
  // start and default.
  if (m_colorTemp.Create(kIdTemp, Handle(), m_resMgr, place, "%5.0f", "PROD2_COLOR_TEMP")) {
    if (plat::Window* caption = plat::Window::FromHandle(m_colorTemp.GetCaptionStatic())) caption->SetText("色温度");
    m_colorTemp.SetValue(5000.0);
    m_colorTemp.Edit().m_defaultValue = 5000.0;
  }
  // The blue gain shows the pictures named for red and the red gain those
  // named for blue.
  MakeSlider(m_gainB, {kIdGainB, "Bゲイン", "Yellow", "Blue", kIdGainBPlace, "%1.2f", "PROD2_ADJUST_RED", 0.7, 1.3,
                       0.01, 0.06, 1.0, 1.0});
  MakeSlider(m_gainR, {kIdGainR, "Rゲイン", "Cyan", "Red", kIdGainRPlace, "%1.2f", "PROD2_ADJUST_BLUE", 0.7, 1.3, 0.01,
                       0.06, 1.0, 1.0});
  UpdateFromPanel();
  return true;
}

// The reference is untyped; the cast holds because SetWBSet puts nothing but white-balance sets
// into it.
QonGDPSetWB* CDlgProduct2::HeldSet() const { return static_cast<QonGDPSetWB*>(m_wbSetRef.object); }

bool CDlgProduct2::IsReady() const {
  QonGDPSetWB* set = HeldSet();
  return set && set->HasSeveralValidPresets();
}

// Points into the panel's live parameters, so callers fetch it anew for each operation instead of
// keeping it.
const QonGDPSetCM* CDlgProduct2::ColorMatrix() const {
  if (m_panel == nullptr) return nullptr;
  const auto* p = static_cast<const QonGDevelopParam*>(m_panel->m_developParamRef.object);
  return p ? &p->cm : nullptr;
}

// The duplicate lets slider edits change presets without touching the caller's set. With null,
// ShowWB still converts the last m_wbR and m_wbB but disables the sliders.
void CDlgProduct2::SetWBSet(QonGDPSetWB* set, bool force) {
  m_wbSetRef.SetLocked(set ? set->Dup() : nullptr);
  ShowWB(force);
}

// The deviation is in units, not the slider's thousandths. With limits -0.02..0.03, a deviation of
// 0.04 reddens the right label; a value exactly on a limit stays black.
void CDlgProduct2::MarkDeviation(double deviation) {
  if (!m_colorDev.IsAlive()) return;
  m_colorDev.SetLeftLabelColor(kLabelBlack);
  m_colorDev.SetRightLabelColor(kLabelBlack);
  if (deviation < m_devMin) m_colorDev.SetLeftLabelColor(kLabelRed);
  else if (deviation > m_devMax) m_colorDev.SetRightLabelColor(kLabelRed);
}

// A flag of 0 means that label is red, so repeated calls while both are black repaint nothing.
void CDlgProduct2::ClearTemperatureLabels() {
  if (m_tempLowOk == 0) {
    m_tempLowOk = 1;
    if (m_colorTemp.IsAlive()) m_colorTemp.SetLeftLabelColor(kLabelBlack);
  }
  if (m_tempHighOk == 0) {
    m_tempHighOk = 1;
    if (m_colorTemp.IsAlive()) m_colorTemp.SetRightLabelColor(kLabelBlack);
  }
}

// The slider works in whole thousandths, so a typed 12.7 counts as 12.
int32_t CDlgProduct2::DeviationMilli() { return Truncated(m_colorDev.Edit().GetValue(true)); }

void CDlgProduct2::ShowWB(bool force) {
  QonGDPSetWB* set = HeldSet();
  m_manual = 0;
  const bool ready = IsReady();
  // Stays 0 for a set that is not ready, even when force is given.
  if (ready) m_manual = force || set->GetMethod() == kManual ? 1 : 0;
  if (set) {
    // The selected method's preset is shown, not necessarily the manual one; without it the
    // earlier values stay.
    const QonGDPWB* preset = set->GetAt(int32_t(set->GetMethod()));
    if (preset) {
      if (m_gainR.IsAlive()) m_gainR.SetValue(preset->WBRAdjust);
      if (m_gainB.IsAlive()) m_gainB.SetValue(preset->WBBAdjust);
      m_wbR = preset->WBR;
      m_wbB = preset->WBB;
    }
  }
  bool converted = false;
  if (const QonGDPSetCM* cm = ColorMatrix()) {
    double t = 0.0, d = 0.0;
    if (cm->WBToKelvin(&t, m_wbR, m_wbB, &d) == 0) {
      // The tolerance absorbs rounding at the two limits. At 2000 K it is about 0.0000002, so
      // 1999.9999999 snaps to 2000 while 1999 counts as not converted, as does NaN.
      const double tol = 1e-10 * std::fabs(t);
      converted = true;
      if (t - tol <= 2000.0 && 2000.0 <= t + tol) t = 2000.0;
      else if (t - tol <= kTempMax && kTempMax <= t + tol) t = kTempMax;
      else if (!(t >= 2000.0 && t <= kTempMax)) converted = false;
      if (converted) {
        // The deviation limits depend on the temperature, so they are refreshed before
        // MarkDeviation compares against them. If the range cannot be computed, the previous
        // limits stay in force.
        double lo = m_devMin, hi = m_devMax;
        if (cm->GetDeltaRange(&lo, &hi, t, 0.0001) == 0) {
          m_devMin = lo;
          m_devMax = hi;
        }
        MarkDeviation(d);
        ClearTemperatureLabels();
        if (m_colorDev.IsAlive()) m_colorDev.SetValue(double(RoundedMilli(d)));
        if (m_colorTemp.IsAlive()) m_colorTemp.SetValue(t);
      }
    }
  }
  // Also reached when there is no colour-matrix set. The sliders keep their last numbers and all
  // four end labels turn red.
  if (!converted) {
    if (m_tempLowOk) {
      m_tempLowOk = 0;
      if (m_colorTemp.IsAlive()) m_colorTemp.SetLeftLabelColor(kLabelRed);
    }
    if (m_tempHighOk) {
      m_tempHighOk = 0;
      if (m_colorTemp.IsAlive()) m_colorTemp.SetRightLabelColor(kLabelRed);
    }
    if (m_colorDev.IsAlive()) {
      m_colorDev.SetLeftLabelColor(kLabelRed);
      m_colorDev.SetRightLabelColor(kLabelRed);
    }
  }
  // A failed conversion does not disable the sliders, so the user can still move them back into
  // range.
  const bool enable = ready && IsSingleReady();
  // The cast gives all list elements one pointer type, which the braced list needs.
  for (CBrelEditSliderCtrl* s : {static_cast<CBrelEditSliderCtrl*>(&m_colorTemp), &m_colorDev, &m_gainR, &m_gainB})
    if (s->IsAlive()) s->EnableControl(enable);
  UpdateFromPanel();
}

// Returns the held set itself, not a copy; the next SetWBSet puts another object in its place.
QonGDPSetWB* CDlgProduct2::BuildWB() {
  QonGDPSetWB* set = HeldSet();
  if (!IsReady()) return nullptr;
  // Must precede reading the method below, so that the gains land in the manual preset when manual
  // editing is on.
  if (m_manual) set->SetMethod(kManual);
  struct Limit {
    double* value;
    const char* text;
  };
  // An out-of-range value is reported, then corrected in the member itself: 12.3 becomes 9.9, -0.5
  // becomes 0, and NaN becomes 0.
  for (const Limit& l : {Limit{&m_wbR, "ホワイトバランス値(Rゲイン)は、%f ～ +%f までで指定してください"},
                         Limit{&m_wbB, "ホワイトバランス値(Bゲイン)は、%f ～ +%f までで指定してください"}}) {
    if (*l.value >= 0.0 && *l.value <= kWBMax) continue;
    QonZStringEx2 message;
    message.Format(l.text, 0.0, kWBMax);
    ShowErrorMessageId(message.GetString());
    *l.value = std::isnan(*l.value) ? 0.0 : std::fmin(std::fmax(*l.value, 0.0), kWBMax);
  }
  double red = 1.0, blue = 1.0;
  GetGains(&red, &blue);
  const int32_t method = int32_t(set->GetMethod());
  if (const QonGDPWB* preset = set->GetAt(method)) {
    QonGDPWB copy(*preset);
    if (InGainRange(red) && InGainRange(blue)) copy.SetWBAdjust(red, blue);
    set->SetAt(method, &copy);
  }
  // Copied only after the gains were stored: when method 2 is selected, an earlier copy would
  // overwrite them with the old adjustment.
  QonGDPWB manual(*set->GetAt(kManual));
  manual.SetWB(m_wbR, m_wbB);  // both inside 0..9.9 by now
  set->SetAt(kManual, &manual);
  return set;
}

// Either pointer may be null when only the other gain is wanted.
int16_t CDlgProduct2::GetGains(double* red, double* blue) {
  if (red) *red = m_gainR.Edit().GetValue(true);
  if (blue) *blue = m_gainB.Edit().GetValue(true);
  return 0;
}

// On failure the panel is neither switched nor notified.
int16_t CDlgProduct2::OnTemperatureChanged(double kelvin) {
  if (ConvertTemperature(kelvin) != 0) return -1;
  SwitchToManualAndNotify(true);
  return 0;
}

// Limits and label colours may change even when the conversion fails, but m_wbR and m_wbB are
// replaced only on success, and together.
int16_t CDlgProduct2::ConvertTemperature(double kelvin) {
  const double d = MilliToUnit(DeviationMilli());
  const QonGDPSetCM* cm = ColorMatrix();
  if (cm) {
    double lo = 0, hi = 0;
    if (cm->GetDeltaRange(&lo, &hi, kelvin, 0.0001) == 0) {
      m_devMin = lo;
      m_devMax = hi;
      MarkDeviation(d);
    }
  }
  ClearTemperatureLabels();
  double r = 0, b = 0;
  if (cm == nullptr || cm->KelvinToWB(&r, &b, kelvin, d) != 0) return -1;
  m_wbR = r;
  m_wbB = b;
  return 0;
}

// Does nothing once the panel is on the manual preset, so a continued drag does not select it
// again. The own set is written first because the panel is handed that very object.
void CDlgProduct2::SelectManualInPanel() {
  if (m_panel == nullptr) return;
  QonGDPSetWB* panelSet = m_panel->GetDevelopParamWB();
  if (panelSet == nullptr || panelSet->GetMethod() == kManual) return;
  if (QonGDPSetWB* own = HeldSet()) {
    own->SetMethod(kManual);
    BuildWB();
    m_panel->SelectManualWB(own);
  }
}

void CDlgProduct2::SwitchToManualAndNotify(bool force) {
  if (force) SelectManualInPanel();
  NotifyPanel();
}

plat::LResult CDlgProduct2::OnSliderChanged(plat::WParam w, plat::LParam) {
  if (!IsReady()) return 0;
  QonGDPSetWB* set = HeldSet();
  const int32_t method = int32_t(set->GetMethod());
  const QonGDPWB* preset = set->GetAt(method);
  if (preset == nullptr) return 0;
  // Edits go to a copy of the preset selected before any switch to manual, which is why the method
  // number is remembered.
  QonGDPWB copy(*preset);
  bool toManual = false;
  switch (int32_t(w)) {
    case kIdGainR:
    case kIdGainB: {
      // The gains adjust whatever preset is selected; the method stays.
      double red = 0, blue = 0;
      GetGains(&red, &blue);
      if (InGainRange(red) && InGainRange(blue)) copy.SetWBAdjust(red, blue);
      break;
    }
    case kIdTemp: toManual = ConvertTemperature(m_colorTemp.Edit().GetValue(true)) == 0; break;
    case kIdDev: {
      const double d = MilliToUnit(DeviationMilli());
      const double t = m_colorTemp.Edit().GetValue(true);
      MarkDeviation(d);
      const QonGDPSetCM* cm = ColorMatrix();
      double r = 0, b = 0;
      // A deviation that does not convert ends here, before anything is stored or the panel is
      // told.
      if (cm == nullptr || cm->KelvinToWB(&r, &b, t, d) != 0) return 0;
      ClearTemperatureLabels();
      m_wbR = r;
      m_wbB = b;
      toManual = true;
      break;
    }
    default: return 0;
  }
  if (m_panel) m_panel->SetWBGains(m_wbR, m_wbB);
  // The copy goes back to the preset it came from (the switch below may
  // change the method), then the panel hears of the change once.
  set->SetAt(method, &copy);
  if (toManual) SelectManualInPanel();
  NotifyPanel();
  return 0;
}

void CDlgProduct2::UpdateFromPanel() {
  ShowFunctionButton(kIdGreyTool, 8);
  ShowFunctionButton(kIdSkinTool, 9);
}

// The function numbers must match those in UpdateFromPanel, or a button would show the state of a
// different tool.
bool CDlgProduct2::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (code == plat::kBnClicked && (id == kIdGreyTool || id == kIdSkinTool)) {
    if (m_panel) m_panel->CallFunction(id == kIdGreyTool ? 8 : 9);
    return true;
  }
  return CDlgProductBase::OnCommand(id, code, control);
}
