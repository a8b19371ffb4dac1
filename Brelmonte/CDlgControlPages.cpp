// Pages 2 and 3 of the detailed develop dialog.
#include "Brelmonte/CDlgControlPages.h"

#include "Brelmonte/CDlgControlMorePages.h"
#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CDlgControlSupport.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGSliderText.h"
#include "ui/ComboBox.h"
#include "ui/ControlMessages.h"
#include "ui/DataExchange.h"
#include "ui/Edit.h"
#include "ui/TrackBar.h"

namespace brelwin {

using namespace dlgc_support;

// Page numbers count from 0 here, so index 1 gives the dialog's second page and index 5 its sixth.
// Index 0 and anything above 5 give null, which the caller has to expect. The page is a fresh heap
// object and nothing here keeps a pointer to it.
CDlgControlPage* CDlgControl::MakeDefaultPage(CDlgControl* owner, int32_t page) {
  switch (page) {
    case 1: return new CDlgControl2(owner);
    case 2: return new CDlgControl3(owner);
    case 3: return new CDlgControl4(owner);
    case 4: return new CDlgControl5(owner);
    case 5: return new CDlgControl6(owner);
    default: return nullptr;
  }
}

// The result is in dialog units, not pixels, and starts at 0,0.
plat::Rect CDlgControl::ContentUnits() {
  // Every control of the dialog and of its pages, with a margin of 4 units.
  int32_t right = 0, bottom = 0;
  // The templates are compared, not added up: all are measured from the same origin, so the
  // largest right and bottom edge over the six decides. The white balance box of Template134, for
  // instance, asks for at least 4 + 179 = 183 across and 70 + 330 = 400 down. A control added to a
  // page enlarges the result by itself.
  for (const plat::DialogTemplate& t : {DialogTemplate(), CDlgControl2::Template134(), CDlgControl3::Template135(),
                                        CDlgControl4::Template136(), CDlgControl5::Template137(),
                                        CDlgControl6::Template145()})
    for (const plat::DialogControlTemplate& c : t.controls) {
      right = std::max<int32_t>(right, c.x + c.cx);
      bottom = std::max<int32_t>(bottom, c.y + c.cy);
    }
  return plat::Rect{0, 0, right + 4, bottom + 4};
}

// ---- exposure and white balance -------------------------------------------------------------------

plat::DialogTemplate CDlgControl2::Template134() {
  plat::DialogTemplateBuilder b("", 187, 560, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tb = plat::kWsTabStop;
  b.GroupBox(plat::kNoControlId, "露出補正(現像ゲイン)", 4, 4, 179, 62);
  // This combo has an editable field, unlike the two white balance lists below, so its text can be
  // anything and is parsed wherever it is used. The height of 120 includes the dropped-down list.
  b.ComboBox(kIdExposureCombo, 10, 16, 70, 120, plat::kCbsDropDown | plat::kWsVScroll | tb | plat::kWsGroup);
  b.Label(plat::kNoControlId, "EV", 84, 18, 20, 8);
  b.Control("msctls_trackbar32", kIdCoarse, "", 10, 32, 168, 12, tb | plat::kWsVisible);
  b.Control("msctls_trackbar32", kIdFine, "", 10, 48, 168, 12, tb | plat::kWsVisible);
  b.GroupBox(plat::kNoControlId, "ホワイトバランス", 4, 70, 179, 330);
  b.RadioButton(kIdWBFirst, "なし(Direct RAW)", 10, 82, 160, 10, plat::kWsGroup | tb);
  b.RadioButton(kIdWBCamera, "カメラ設定値(撮影時設定)", 10, 94, 160, 10);
  b.RadioButton(kIdWBCameraPreset, "カメラ設定プリセット", 10, 106, 160, 10);
  b.ComboBox(kIdCameraCombo, 22, 118, 150, 120, plat::kCbsDropDownList | plat::kWsVScroll | tb | plat::kWsGroup);
  b.RadioButton(kIdWBLight, "光源指定", 10, 134, 160, 10, plat::kWsGroup);
  b.ComboBox(kIdLightCombo, 22, 146, 150, 120, plat::kCbsDropDownList | plat::kWsVScroll | tb | plat::kWsGroup);
  b.RadioButton(kIdWBManual, "マニュアル指定(グレー点指定)", 10, 162, 160, 10, plat::kWsGroup);
  // The radio group runs on past the combos: they carry no radio.
  auto pair = [&](const char* label, int32_t edit, int32_t slider, int32_t y) {
    b.Label(plat::kNoControlId, label, 14, y + 2, 40, 8);
    b.Edit(edit, 56, y, 32, 12, plat::kEsAutoHScroll | plat::kWsBorder | tb | plat::kWsGroup);
    b.Control("msctls_trackbar32", slider, "", 92, y, 86, 12, tb | plat::kWsVisible);
  };
  pair("Rゲイン", kIdRGainText, kIdRGain, 176);
  pair("Bゲイン", kIdBGainText, kIdBGain, 192);
  pair("R微調整", kIdRAdjustText, kIdRAdjust, 208);
  pair("B微調整", kIdBAdjustText, kIdBAdjust, 224);
  b.PushButton(kIdWhitePoint, "ホワイト点指定", 10, 242, 80, 14, plat::kWsGroup);
  b.PushButton(kIdGreyPoint, "グレイ点指定", 94, 242, 80, 14);
  b.Label(plat::kNoControlId, "色温度", 14, 264, 40, 8);
  b.Edit(kIdTemperatureText, 56, 262, 32, 12, plat::kEsAutoHScroll | plat::kWsBorder | tb | plat::kWsGroup);
  b.Control("msctls_trackbar32", kIdTemperature, "", 92, 262, 86, 12, tb | plat::kWsVisible);
  b.Label(plat::kNoControlId, "CC", 14, 280, 40, 8);
  b.Edit(kIdCCText, 56, 278, 32, 12, plat::kEsAutoHScroll | plat::kWsBorder | tb);
  b.Control("msctls_trackbar32", kIdCC, "", 92, 278, 86, 12, tb | plat::kWsVisible);
  // An empty label that only reserves a place: MakePickerAndChart lays the chart window over its
  // rectangle, so moving this line moves the chart.
  b.Label(kIdChartFrame, "", 10, 296, 56, 56);
  // Starts empty; WindowProc writes the R, G and B of the last picked colour into it.
  b.Label(kIdPickedColour, "", 70, 296, 108, 8);
  return WithCommonControls(b);
}

// With fewer than two valid presets there is nothing to choose between. The white balance handlers
// then leave the set as it is and the controls are disabled. False also covers a page without a
// set.
bool CDlgControl2::Usable() {
  QonGDPSetWB* wb = GetWBSet();
  return wb && wb->HasSeveralValidPresets();
}

// Reads the live window text, which can be ahead of exposureListText until the next Read.
std::string CDlgControl2::ComboEditText() const { return WindowText(Control(kIdExposureCombo)); }

// One routine serves both directions, so Read and Write cannot disagree about which member belongs
// to which control. The combo members hold row indices, not methods; GetWBFromControls turns a row
// into a method through its item data.
void CDlgControl2::PageExchange(plat::DataExchange& dx) {
  plat::Window* combo = Control(kIdExposureCombo);
  // The exposure combo is exchanged by its text rather than its row, because a typed value need
  // not be in the list.
  if (dx.Saving()) exposureListText = ComboEditText().c_str();
  else if (combo) combo->SendMessage(plat::kWmSetText, 0, plat::LParam(Str(exposureListText).c_str()));
  dx.SliderPos(kIdCoarse, exposureSlider);
  dx.SliderPos(kIdFine, fineSlider);
  dx.Radio(kIdWBFirst, m_wbChoice);
  dx.SliderPos(kIdBGain, m_bGain);
  dx.SliderPos(kIdBAdjust, m_bAdjust);
  dx.SliderPos(kIdRGain, m_rGain);
  dx.SliderPos(kIdRAdjust, m_rAdjust);
  dx.Text(kIdBGainText, m_bGainText);
  dx.Text(kIdBAdjustText, m_bAdjustText);
  dx.Text(kIdRGainText, m_rGainText);
  dx.Text(kIdRAdjustText, m_rAdjustText);
  dx.ComboIndex(kIdLightCombo, m_lightIndex);
  dx.ComboIndex(kIdCameraCombo, m_cameraIndex);
  dx.UInt(kIdTemperatureText, m_temperature);
  dx.SliderPos(kIdTemperature, m_temperaturePos);
  dx.SliderPos(kIdCC, m_ccPos);
  dx.Int(kIdCCText, m_cc);
}

// Harmless before the window exists. The exposure controls follow exposureEnabled, apart from the
// white balance group, which has its own conditions.
void CDlgControl2::RefreshControls() {
  if (!IsAlive()) return;
  Write();
  for (int32_t id : {int32_t(kIdExposureCombo), int32_t(kIdCoarse), int32_t(kIdFine)}) Enable(id, exposureEnabled);
}

void CDlgControl2::PageInit() {
  if (plat::Window* c = Control(kIdExposureCombo))
    for (const char* const* t = kExposureFractions; *t; ++t) c->SendMessage(plat::kCbAddString, 0, plat::LParam(*t));
  // The limits start at -2 and +2 EV in case GetBiasEVLimits leaves them alone. The coarse slider
  // counts tenths of an EV, so these become -20 and 20.
  double lo = -2.0, hi = 2.0;
  GetBiasEVLimits(&lo, &hi);
  SetRange(*this, kIdCoarse, Nearest(lo * 10.0), Nearest(hi * 10.0));
  // The fine slider counts hundredths, so it spans one EV to either side of the coarse value.
  SetRange(*this, kIdFine, -100, 100);
  exposureSlider = 0;
  fineSlider = 0;
  // Gain sliders count tenths (0.2 to 5.0) and adjustment sliders hundredths (0.70 to 1.30). The
  // text fields accept wider ranges, see GetWBFromControls, so a slider cannot show every value
  // that may be typed.
  for (int32_t id : {int32_t(kIdRGain), int32_t(kIdBGain)}) SetRange(*this, id, 2, 50);
  for (int32_t id : {int32_t(kIdRAdjust), int32_t(kIdBAdjust)}) SetRange(*this, id, 70, 130);
  m_rGain = m_bGain = 10;
  m_rAdjust = m_bAdjust = 100;
  SetRange(*this, kIdTemperature, 2000, 9000);
  // A slider position is the CC value plus 100, so position 100 is a CC of 0.
  SetRange(*this, kIdCC, 0, 200);
  m_temperaturePos = 2000;
  m_ccPos = 100;
  // The two point buttons have no function: not shown.
  for (int32_t id : {int32_t(kIdWhitePoint), int32_t(kIdGreyPoint)})
    if (plat::Window* w = Control(id)) w->ShowWindow(plat::kSwHide);
  MakePickerAndChart();
  // Has to precede OnWBChoice, which returns at once while the flag is false.
  m_initialised = true;
  OnWBChoice();
}

void CDlgControl2::MakePickerAndChart() {
  m_picker = std::make_unique<CStPicColor>();
  // Target and message are set before Create, so the picker knows where to report from the moment
  // it has a window. The message arrives in WindowProc.
  m_picker->m_notifyTarget = this;
  m_picker->m_notifyMessage = kMsgColourPicked;
  if (m_picker->Create(0, "", plat::kWsChild, kPickerRect, Handle(), kIdPicker)) {
    // Without an owner or a resource folder the picker is still shown, only with no image loaded.
    if (m_owner && !m_owner->m_resourceFolder.empty()) m_picker->LoadImage(m_owner->m_resourceFolder + "/col.qlf");
    m_picker->ShowWindow(plat::kSwShow);
  }
  m_chart = std::make_unique<CDlgWBKelvinCC>();
  // A chart that cannot be created is left out and the rest of the page works on without it.
  if (!m_chart->Create(this)) return;
  if (plat::Window* frame = Control(kIdChartFrame)) {
    const plat::Rect r = cbrel::RectInParent(*frame);
    m_chart->SetWindowPos(plat::kHwndTop, r.left, r.top, r.Width(), r.Height(), plat::kSwpShowWindow);
  }
  m_chart->m_kelvin = 2000.0;
  // Position 100 gives a compensation of 0 and each slider step is 0.01; m_ccPos must therefore be
  // set before this point, as PageInit does.
  m_chart->m_compensation = (m_ccPos - 100) * 0.01;
  m_chart->InvalidateRect(nullptr, true);
}

// A null set is passed on as two null groups.
void CDlgControl2::SetGroups(QonGDevelopParam* set) {
  SetBrightnessToControls(set ? &set->brightness : nullptr);
  SetWBToControls(set ? &set->wb : nullptr);
}

// A null result means the page holds no such group, and the caller's group then stays untouched.
void CDlgControl2::GetGroups(QonGDevelopParam* set) {
  if (QonGDPSetBrightness* s = GetBrightnessFromControls()) set->brightness.Assign(*s);
  if (QonGDPSetWB* s = GetWBFromControls()) set->wb.Assign(*s);
}

// Writes the exposure into the page's own set and returns that set. Null comes back only when
// there is no set. Text that cannot be parsed is reported and leaves set and controls as they
// were, whereas a number beyond the limits is reported, moved to the nearer limit and stored.
QonGDPSetBrightness* CDlgControl2::GetBrightnessFromControls() {
  QonGDPSetBrightness* set = GetBrightnessSet();
  if (set == nullptr) return nullptr;
  if (!Present(set, 0) || !m_initialised || !IsAlive()) return set;
  Read();
  double ev = 0.0;
  if (ParseFractionText(exposureListText.GetString() ? exposureListText.GetString() : "", &ev) != 0) {
    ShowErrorMessageId("露出補正値の指定が不正です。");
    return set;
  }
  if (ev < QonGDPBrightness::kBiasMin || ev > QonGDPBrightness::kBiasMax) {
    QonZStringEx2 m;
    m.Format("露出補正は、%f ～ +%f までで指定してください", QonGDPBrightness::kBiasMin, QonGDPBrightness::kBiasMax);
    ShowErrorMessageId(m.GetString());
    ev = ev < QonGDPBrightness::kBiasMin ? QonGDPBrightness::kBiasMin : QonGDPBrightness::kBiasMax;
  }
  // Only presets 0 and 1 are handled here; a set with any other method is treated as preset 0.
  const int32_t m = int32_t(set->GetMethod()) == 1 ? 1 : 0;
  if (set->IsAutoMethod(m)) {
    // The automatic preset holds the image's scan, which the frame keeps
    // and may scan again: a value the user chose goes, with the preset's
    // base, into the relative preset, which becomes the method. The text
    // the page made of the scan, read back, is no choice.
    const QonGDPBrightness* scan = set->GetAt(m);
    double shown = 0.0;
    // The scan goes through the same formatting and parsing as the field did, so digits lost in
    // the text do not look like a choice by the user. If the text cannot be parsed back, the raw
    // value is compared instead.
    if (ParseFractionText(Signed(scan->BiasEV).c_str(), &shown) != 0) shown = scan->BiasEV;
    if (std::fabs(ev - shown) > 1e-9) {
      // The copy comes from preset 0 but takes the scan's BiasEVAdjust. It is stored, and the
      // method switched, only if CheckParamRanges accepts the pair, so a refusal leaves the set
      // whole.
      QonGDPBrightness copy(*set->GetAt(0));
      if (CheckParamRanges(&copy, ev, scan->BiasEVAdjust) == 0) {
        set->SetAt(0, &copy);
        set->SetMethod(0);
      }
    }
  } else {
    QonGDPBrightness copy(*set->GetAt(m));
    if (CheckParamRanges(&copy, ev, copy.BiasEVAdjust) == 0) set->SetAt(m, &copy);
  }
  // The text carries the exact value and the sliders only approximate it: an entry of 0.33 puts
  // the coarse slider at 3 and the fine one at 0. Later reads parse the text, so the rounding of
  // the sliders does not reach the set.
  exposureListText = Signed(ev).c_str();
  exposureSlider = Nearest(ev * 10.0);
  fineSlider = 0;
  Write();
  return set;
}

// Changes only the members; the caller has to call Write to show them. The sliders round to tenths
// while the texts keep the gain itself, and it is the texts that GetWBFromControls parses.
void CDlgControl2::ShowGains(double red, double blue) {
  m_rGain = Nearest(red * 10.0);
  m_bGain = Nearest(blue * 10.0);
  m_rGainText = Shortest(red);
  m_bGainText = Shortest(blue);
}

// The neutral adjustment is a factor of 1.0, slider position 100. As with ShowGains, nothing is
// visible until Write.
void CDlgControl2::ResetAdjustments() {
  m_rAdjust = m_bAdjust = 100;
  m_rAdjustText = m_bAdjustText = ShortestSigned(1.0);
}

// Keeps a duplicate of the group and derives radio, combos, gains and enabled states from it.
// Later edits go to the duplicate and reach the owner's set through GetGroups.
void CDlgControl2::SetWBToControls(const QonGDPSetWB* set) {
  m_wbSet.SetLocked(set ? set->Dup() : nullptr);
  QonGDPSetWB* wb = GetWBSet();
  const bool usable = Usable();
  const int32_t method = wb ? int32_t(wb->GetMethod()) : 0;
  // Each combo gets the presets of its own method range; the return value is the number of rows,
  // which decides below whether its radio can be chosen.
  const int32_t cameras = FillPresetCombo(*this, kIdCameraCombo, wb, QonGDPSetWB::kFirstCameraPreset,
                                          QonGDPSetWB::kLastCameraPreset, method, &m_cameraIndex);
  const int32_t lights = FillPresetCombo(*this, kIdLightCombo, wb, QonGDPSetWB::kFirstLightPreset,
                                         QonGDPSetWB::kLastLightPreset, method, &m_lightIndex);
  const bool isLight = method >= QonGDPSetWB::kFirstLightPreset && method <= QonGDPSetWB::kLastLightPreset &&
                       Present(wb, method);
  const bool isCamera = method >= QonGDPSetWB::kFirstCameraPreset && method <= QonGDPSetWB::kLastCameraPreset &&
                        Present(wb, method);
  // Maps the method to a radio index: a light preset to 3, a camera preset to 2, method 1 to 1 and
  // method 2 (manual) to 4. The rest, including a preset that is not present, become 0.
  // GetWBFromControls holds the reverse mapping, so change both together.
  m_wbChoice = isLight ? 3 : isCamera ? 2 : method == 1 ? 1 : method == 2 ? 4 : 0;
  if (!usable) m_wbChoice = 0;
  const QonGDPWB* current = wb ? wb->GetAt(method) : nullptr;
  // Without a preset for the method, the gains and adjustments shown before stay in place.
  if (current) {
    ShowGains(current->WBR, current->WBB);
    m_rAdjust = Nearest(current->WBRAdjust * 100.0);
    m_bAdjust = Nearest(current->WBBAdjust * 100.0);
    m_rAdjustText = ShortestSigned(current->WBRAdjust);
    m_bAdjustText = ShortestSigned(current->WBBAdjust);
  }
  Enable(kIdWBFirst, usable && Present(wb, 0));
  Enable(kIdWBCamera, usable && Present(wb, 1));
  Enable(kIdWBManual, usable && Present(wb, 2));
  Enable(kIdWBCameraPreset, usable && cameras > 0);
  Enable(kIdWBLight, usable && lights > 0);
  Enable(kIdCameraCombo, usable && m_wbChoice == 2);
  Enable(kIdLightCombo, usable && m_wbChoice == 3);
  for (int32_t id : {int32_t(kIdRGain), int32_t(kIdBGain), int32_t(kIdRGainText), int32_t(kIdBGainText)})
    Enable(id, usable && m_wbChoice == 4);
  const bool adjust = usable && (m_wbChoice == 1 || m_wbChoice == 3 || m_wbChoice == 4);
  for (int32_t id : {int32_t(kIdRAdjust), int32_t(kIdBAdjust), int32_t(kIdRAdjustText), int32_t(kIdBAdjustText)})
    Enable(id, adjust);
  // The temperature of the current gains through the owner's colour matrix.
  QonGDevelopParam* held = m_owner ? m_owner->Held() : nullptr;
  double kelvin = 0.0, deviation = 0.0;
  // The order of the tests matters: current is dereferenced only after it is known to exist.
  // WBToKelvin signals success with 0.
  const bool known = held && current && held->cm.WBToKelvin(&kelvin, current->WBR, current->WBB, &deviation) == 0;
  if (known) {
    // The member is unsigned, so a negative temperature is held at 0 instead of wrapping to a huge
    // number.
    m_temperature = uint32_t(Nearest(kelvin) < 0 ? 0 : Nearest(kelvin));
    m_temperaturePos = int32_t(m_temperature);
    // A deviation of 0.01 shows as CC 30, slider position 130. PageScroll divides by the same
    // 3000, so the two factors must stay equal.
    m_cc = Nearest(deviation * 3000.0);
    m_ccPos = m_cc + 100;
  }
  for (int32_t id : {int32_t(kIdTemperature), int32_t(kIdCC)}) Enable(id, known && usable);
  Write();
}

// Stores the chosen method, the adjustments and the gains in the page's set and returns it. While
// the page is unusable, uninitialised or without a window, the set comes back unchanged. Bad
// entries are reported but never stop the rest from being stored.
QonGDPSetWB* CDlgControl2::GetWBFromControls() {
  QonGDPSetWB* wb = GetWBSet();
  if (wb == nullptr) return nullptr;
  if (!Usable() || !m_initialised || !IsAlive()) return wb;
  Read();
  int32_t method = 0;
  switch (m_wbChoice) {
    case 1: method = 1; break;
    case 2: method = ItemData(*this, kIdCameraCombo, m_cameraIndex); break;
    case 3: method = ItemData(*this, kIdLightCombo, m_lightIndex); break;
    case 4: method = QonGDPSetWB::kSet; break;
    default: method = 0; break;
  }
  // The combo rows deliver whatever their item data holds, so the number is checked before it is
  // used as a preset index; anything outside 0..45 falls back to method 0.
  if (method < 0 || method > 45) method = 0;
  wb->SetMethod(method);
  struct Value {
    std::string* text;
    const char* name;
    bool gain;
    double v;
  };
  Value values[4] = {{&m_rGainText, "ホワイトバランス値(Rゲイン)", true, 1.0},
                     {&m_bGainText, "ホワイトバランス値(Bゲイン)", true, 1.0},
                     {&m_rAdjustText, "ホワイトバランス微調整値(Rゲイン)", false, 1.0},
                     {&m_bAdjustText, "ホワイトバランス微調整値(Bゲイン)", false, 1.0}};
  // A gain below the slider's 0.2 would black out its channel.
  constexpr double kGainMin = 0.2, kGainMax = 9.9, kAdjustMin = 0.25, kAdjustMax = 4.0;
  // Each field is judged on its own. Unreadable text counts as 1.0; a number out of range goes to
  // the nearer limit, so a gain of 12 becomes 9.9 and one of 0.1 becomes 0.2. The corrected
  // numbers are stored but not written back to the fields here.
  for (Value& v : values) {
    if (ParseSignedValueText(v.text->c_str(), &v.v) != 0) {
      ShowErrorMessageId((std::string(v.name) + "の指定が不正です。").c_str());
      v.v = 1.0;
      continue;
    }
    const double lo = v.gain ? kGainMin : kAdjustMin, hi = v.gain ? kGainMax : kAdjustMax;
    // Written as a negated range test so that NaN, for which every comparison is false, is caught
    // as well; it ends up at the lower limit.
    if (!(v.v >= lo && v.v <= hi)) {
      QonZStringEx2 m;
      m.Format((std::string(v.name) + "は、%f ～ +%f までで指定してください").c_str(), lo, hi);
      ShowErrorMessageId(m.GetString());
      v.v = v.v < lo || std::isnan(v.v) ? lo : hi;
    }
  }
  // The adjustments belong to the chosen preset, whichever that is.
  QonGDPWB adjusted(*wb->GetAt(method));
  if (adjusted.SetWBAdjust(values[2].v, values[3].v) == 0) wb->SetAt(method, &adjusted);
  // The gains go to the manual preset whichever radio is chosen. This copy must be taken after the
  // SetAt above: with the manual method both write the same preset, and an earlier copy would put
  // the old adjustments back.
  QonGDPWB manual(*wb->GetAt(QonGDPSetWB::kSet));
  if (manual.SetWB(values[0].v, values[1].v) == 0) {
    manual.valid = 1;
    wb->SetAt(QonGDPSetWB::kSet, &manual);
  }
  return wb;
}

// Runs when a radio is clicked and once from PageInit. It reads the controls first because
// m_wbChoice still holds the previous choice.
void CDlgControl2::OnWBChoice() {
  if (!Usable() || !m_initialised) return;
  Read();
  Enable(kIdCameraCombo, m_wbChoice == 2);
  Enable(kIdLightCombo, m_wbChoice == 3);
  for (int32_t id : {int32_t(kIdRGain), int32_t(kIdBGain), int32_t(kIdRGainText), int32_t(kIdBGainText)})
    Enable(id, m_wbChoice == 4);
  const bool adjust = m_wbChoice >= 1 && m_wbChoice <= 4;
  for (int32_t id : {int32_t(kIdRAdjust), int32_t(kIdBAdjust), int32_t(kIdRAdjustText), int32_t(kIdBAdjustText)})
    Enable(id, adjust);
  // A fine adjustment made for one source says nothing about the next, so choices 1 to 4 start
  // again at 1.0. Choice 0 leaves the numbers alone and only disables them.
  if (adjust) {
    ResetAdjustments();
    Write();
  }
  Preview();
}

void CDlgControl2::OnGainText(int32_t id) {
  // Write changes the edit texts, which sends change notices too; without this test each of them
  // would come back here as if the user had typed.
  if (m_writing) return;
  double v = 0.0;
  const std::string text = WindowText(Control(id));
  // Half-typed text is normal at this point and is ignored silently; the message about it comes
  // from GetWBFromControls.
  if (ParseSignedValueText(text.c_str(), &v) != 0) return;
  const bool gain = id == kIdRGainText || id == kIdBGainText;
  const int32_t slider = id == kIdRGainText ? kIdRGain : id == kIdBGainText ? kIdBGain
                         : id == kIdRAdjustText ? kIdRAdjust : kIdBAdjust;
  // Only the slider is moved, by a direct message: a full Write would replace the text under the
  // user's cursor. A gain of 1.2 goes to position 12, an adjustment of 1.05 to 105.
  if (plat::Window* s = Control(slider)) s->SendMessage(plat::kTbmSetPos, 1, plat::LParam(Nearest(v * (gain ? 10.0 : 100.0))));
  Preview();
}

// True means the command has been dealt with; false leaves it to the caller.
bool CDlgControl2::PageCommand(int32_t id, uint32_t code) {
  if (id == kIdExposureCombo && (code == plat::kCbnEditChange || code == 0x0200)) {
    // A change of the text made by Write is swallowed, so it starts no preview.
    if (m_writing) return true;
    double ev = 0.0;
    if (ParseFractionText(ComboEditText().c_str(), &ev) == 0) {
      // The sliders move; the typed text and its selection stay.
      exposureSlider = Nearest(ev * 10.0);
      fineSlider = 0;
      if (plat::Window* s = Control(kIdCoarse)) s->SendMessage(plat::kTbmSetPos, 1, plat::LParam(exposureSlider));
      if (plat::Window* s = Control(kIdFine)) s->SendMessage(plat::kTbmSetPos, 1, plat::LParam(0));
    }
    Preview();
    return true;
  }
  if (id == kIdExposureCombo && code == plat::kCbnSelChange) {
    plat::Window* c = Control(kIdExposureCombo);
    const auto row = c ? c->SendMessage(plat::kCbGetCurSel) : -1;
    if (row >= 0) {
      // The length excludes the terminator, which lands on the string's own final null.
      std::string text(size_t(c->SendMessage(plat::kCbGetLbTextLen, plat::WParam(row))), '\0');
      c->SendMessage(plat::kCbGetLbText, plat::WParam(row), plat::LParam(text.data()));
      double ev = 0.0;
      if (ParseFractionText(text.c_str(), &ev) == 0) {
        // The text is taken from the row because the edit field of a combo does not yet show the
        // new selection when this notice arrives.
        exposureListText = text.c_str();
        exposureSlider = Nearest(ev * 10.0);
        // What the coarse slider cannot hold goes to the fine one: 1/3 gives coarse 3 and fine 3,
        // together 0.33.
        fineSlider = Nearest((ev - exposureSlider * 0.1) * 100.0);
        Write();
      }
    }
    Preview();
    return true;
  }
  if (code == plat::kBnClicked) {
    for (int32_t r : {int32_t(kIdWBFirst), int32_t(kIdWBCamera), int32_t(kIdWBLight), int32_t(kIdWBManual),
                      int32_t(kIdWBCameraPreset)})
      if (r == id) {
        OnWBChoice();
        return true;
      }
  }
  if (code == plat::kEnChange &&
      (id == kIdRGainText || id == kIdBGainText || id == kIdRAdjustText || id == kIdBAdjustText)) {
    OnGainText(id);
    return true;
  }
  // Choosing a row only previews; the row becomes a method when GetWBFromControls reads it.
  if (code == plat::kCbnSelChange && (id == kIdCameraCombo || id == kIdLightCombo)) {
    Preview();
    return true;
  }
  return false;
}

// Each slider updates its own members and the texts that depend on it, then Write shows them and
// Preview follows. Scroll codes that give no position end at the first test.
void CDlgControl2::PageScroll(int32_t id, uint32_t code, int32_t messagePos) {
  plat::Window* s = Control(id);
  int32_t pos = 0;
  if (!ScrollPosition(s, code, messagePos, &pos)) return;
  switch (id) {
    case kIdCoarse:
    case kIdFine: {
      const int32_t oldCoarse = exposureSlider, oldFine = fineSlider;
      // Several scroll notices can report the same position; a repeat would cost a needless
      // preview.
      if ((id == kIdCoarse ? oldCoarse : oldFine) == pos) return;
      if (id == kIdCoarse) {
        // Moving the coarse slider absorbs the fine one: position 5 with fine 30 gives (0.5 + 0.3)
        // x 10 = 8, shown as 0.8 EV with fine back at 0. The sum is rounded to a tenth.
        exposureSlider = Nearest((pos * 0.1 + oldFine * 0.01) * 10.0);
        fineSlider = 0;
        exposureListText = Signed(exposureSlider * 0.1).c_str();
      } else {
        fineSlider = pos;
        // The coarse part stays put and the fine part is added: coarse 8 and fine -5 give 0.75 EV.
        exposureListText = Signed(exposureSlider * 0.1 + fineSlider * 0.01).c_str();
      }
      Write();
      Preview();
      return;
    }
    case kIdRGain:
    case kIdBGain: {
      int32_t& gain = id == kIdRGain ? m_rGain : m_bGain;
      if (gain == pos) return;
      const int32_t adjust = id == kIdRGain ? m_rAdjust : m_bAdjust;
      // The adjustment is folded into the gain and then reset, so the pair keeps its product to
      // within a tenth: position 20 with adjustment 110 becomes 22, a gain of 2.2 with adjustment
      // 1.0.
      gain = Nearest(pos * adjust / 100.0);
      (id == kIdRGain ? m_rGainText : m_bGainText) = Shortest(gain * 0.1);
      (id == kIdRGain ? m_rAdjust : m_bAdjust) = 100;
      (id == kIdRGain ? m_rAdjustText : m_bAdjustText) = ShortestSigned(1.0);
      Write();
      Preview();
      return;
    }
    case kIdRAdjust:
    case kIdBAdjust: {
      (id == kIdRAdjust ? m_rAdjust : m_bAdjust) = pos;
      (id == kIdRAdjust ? m_rAdjustText : m_bAdjustText) = ShortestSigned(pos * 0.01);
      Write();
      Preview();
      return;
    }
    case kIdTemperature:
    case kIdCC: {
      if ((id == kIdTemperature ? m_temperaturePos : m_ccPos) == pos) return;
      if (id == kIdTemperature) {
        m_temperaturePos = pos;
        m_temperature = uint32_t(pos);
      } else {
        m_ccPos = pos;
        m_cc = pos - 100;
      }
      // Without an owner set, or when KelvinToWB fails, the gains stay as they are and only the
      // temperature or CC shown changes.
      QonGDevelopParam* held = m_owner ? m_owner->Held() : nullptr;
      double red = 1.0, blue = 1.0;
      if (held && held->cm.KelvinToWB(&red, &blue, double(m_temperature), m_cc / 3000.0) == 0) {
        ShowGains(red, blue);
        // The gains just computed already stand for the whole temperature and CC, so an adjustment
        // left over would shift the result.
        ResetAdjustments();
      }
      Write();
      Preview();
      return;
    }
    default: return;
  }
}

plat::LResult CDlgControl2::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == kMsgColourPicked) {
    uint32_t c = uint32_t(w);
    // For the page's own picker the colour comes from its m_pickedColor, stored blue first, hence
    // the reversed indices. From any other sender the message parameter itself is taken as the
    // packed colour, with red in the lowest byte.
    if (m_picker && m_picker->IsAlive() && plat::ControlOfLParam(l) == m_picker->Handle())
      c = plat::Rgb(m_picker->m_pickedColor[2], m_picker->m_pickedColor[1], m_picker->m_pickedColor[0]);
    QonZStringEx2 t;
    t.Format("R=%d, G=%d, B=%d", int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF));
    if (plat::Window* s = Control(kIdPickedColour)) s->SetText(Str(t));
    return 0;
  }
  return CDlgControlPage::WindowProc(message, w, l);
}

// ---- sharpness ------------------------------------------------------------------------------------

const CDlgControl3::Pair CDlgControl3::kPairs[6] = {{1073, 1074, 1024}, {1084, 1067, 1024}, {1085, 1068, 1024},
                                                    {1086, 1083, 256},  {1087, 1069, 50},   {1088, 1070, 256}};

plat::DialogTemplate CDlgControl3::Template135() {
  plat::DialogTemplateBuilder b("", 187, 485, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tb = plat::kWsTabStop;
  b.GroupBox(plat::kNoControlId, "シャープネス", 4, 4, 179, 220);
  b.RadioButton(kIdChoiceFirst, "なし", 10, 16, 160, 10, plat::kWsGroup | tb);
  b.RadioButton(kIdCamera, "カメラ設定値(撮影時設定)", 10, 28, 160, 10);
  b.RadioButton(kIdPreset, "ﾌﾟﾘｾｯﾄ指定", 10, 40, 60, 10);
  b.ComboBox(kIdPresetCombo, 72, 39, 104, 120, plat::kCbsDropDownList | plat::kWsVScroll | tb);
  b.RadioButton(kIdAuto, "オート", 10, 56, 160, 10);
  // Places one row of label, edit and slider from an entry of kPairs. The entry's max is not
  // applied here; SetSharpToControls sets the slider ranges.
  auto pair = [&](const Pair& p, const char* label, const char* lo, const char* hi, int32_t y) {
    b.Label(plat::kNoControlId, label, 14, y + 2, 56, 8);
    b.Edit(p.edit, 70, y, 28, 12, plat::kEsAutoHScroll | plat::kWsBorder | tb);
    b.Label(plat::kNoControlId, lo, 100, y + 2, 10, 8);
    b.Control("msctls_trackbar32", p.slider, "", 110, y, 60, 12, tb | plat::kWsVisible);
    b.Label(plat::kNoControlId, hi, 170, y + 2, 10, 8);
  };
  pair(kPairs[0], "強さ", "弱", "強", 68);
  b.RadioButton(kIdManual, "マニュアル指定", 10, 86, 160, 10);
  pair(kPairs[1], "輪郭強調", "弱", "強", 100);
  pair(kPairs[2], "ディティール強調", "弱", "強", 116);
  pair(kPairs[3], "黒ぶち色づき抑制", "弱", "強", 132);
  b.GroupBox(plat::kNoControlId, "ノイズキャンセラ", 8, 150, 171, 50);
  pair(kPairs[4], "ノイズレベル", "少", "多", 162);
  pair(kPairs[5], "キャンセラ強度", "弱", "強", 180);
  return WithCommonControls(b);
}

bool CDlgControl3::Usable() {
  QonGDPSetSharp* s = GetSharpSet();
  return s && s->HasSeveralValidPresets();
}

// The order must match kPairs, since both are indexed by the same i: 0 is the automatic strength,
// 1 to 5 are the manual values. The index is not checked.
int32_t* CDlgControl3::SliderValue(int32_t i) {
  int32_t* v[6] = {&autoStrength,       &edgeEnhancement, &detailEnhancement,
                   &darkEdgeSuppression, &noiseLevel,      &noiseCanceller};
  return v[i];
}

void CDlgControl3::PageExchange(plat::DataExchange& dx) {
  for (int32_t i = 0; i < 6; ++i) dx.SliderPos(kPairs[i].slider, *SliderValue(i));
  dx.Radio(kIdChoiceFirst, methodIndex);
  dx.ComboIndex(kIdPresetCombo, m_comboIndex);
  for (int32_t i = 0; i < 6; ++i) dx.Int(kPairs[i].edit, m_edits[i]);
  // Depends on the row read by ComboIndex above, so it has to stay after it.
  if (dx.Saving()) presetItemData = ItemData(*this, kIdPresetCombo, m_comboIndex);
}

// While m_skipRead is set, members corrected by GetSharpFromControls are not overwritten from the
// controls.
void CDlgControl3::ReadControls() {
  if (!m_skipRead && IsAlive()) Read();
}

void CDlgControl3::SetGroups(QonGDevelopParam* set) { SetSharpToControls(set ? &set->sharp : nullptr); }

void CDlgControl3::GetGroups(QonGDevelopParam* set) {
  if (QonGDPSetSharp* s = GetSharpFromControls()) set->sharp.Assign(*s);
}

void CDlgControl3::SetSharpToControls(const QonGDPSetSharp* set) {
  SetSharpSet(set);
  QonGDPSetSharp* s = GetSharpSet();
  const bool usable = Usable();
  const int32_t method = s ? int32_t(s->GetMethod()) : 0;
  int32_t fallback = -1;
  // The first valid preset is selected in the combo when the method itself is not a usable preset
  // from 4 to 11, so the list does not start without a choice.
  if (usable) s->FindFirstValidPreset(&fallback);
  const bool presetMethod = method >= 4 && method <= 11;
  const int32_t entries =
      FillPresetCombo(*this, kIdPresetCombo, s, 4, 11, presetMethod && Present(s, method) ? method : fallback,
                      &m_comboIndex);
  if (!usable) methodIndex = 0;
  else if (presetMethod) methodIndex = 2;
  else methodIndex = method == QonGDPSetSharp::kCamera ? 1 : method == 1 ? 3 : method == 2 ? 4 : 0;
  Enable(kIdChoiceFirst, usable && Present(s, 0));
  Enable(kIdCamera, usable && Present(s, 3));
  Enable(kIdPreset, usable && entries > 0);
  Enable(kIdPresetCombo, usable && entries > 0);
  const bool autoOn = usable && Present(s, 1), manualOn = usable && Present(s, 2);
  Enable(kIdAuto, autoOn);
  Enable(kIdManual, manualOn);
  // Ranges and values are loaded only for presets that exist. Each range is set before Write moves
  // the slider, which would otherwise be held to its old limits.
  if (autoOn) {
    SetRange(*this, kPairs[0].slider, 0, kPairs[0].max);
    autoStrength = m_edits[0] = s->GetAt(1)->SharpFactor;
  }
  if (manualOn) {
    const QonGDPSharp* p = s->GetAt(2);
    // In the order of kPairs 1 to 5; the loop below shifts by one because pair 0 belongs to the
    // automatic preset.
    const int32_t values[5] = {p->SharpFactor, p->SharpDetail, p->AntiCromaFactor, p->NoiseLevel, p->NRFactor};
    for (int32_t i = 1; i < 6; ++i) {
      SetRange(*this, kPairs[i].slider, 0, kPairs[i].max);
      *SliderValue(i) = m_edits[i] = values[i - 1];
    }
  }
  // Must come before OnSharpChoice, which begins with Read and would otherwise replace the values
  // just loaded with the old contents of the controls.
  Write();
  OnSharpChoice();
}

// Narrows what SetSharpToControls enabled: the combo, the strength or the five manual pairs are
// active only while their own radio is chosen. It ends in a preview, so loading a set triggers one
// too.
void CDlgControl3::OnSharpChoice() {
  if (!IsAlive()) return;
  Read();
  QonGDPSetSharp* s = GetSharpSet();
  const bool usable = Usable();
  Enable(kIdPresetCombo, usable && methodIndex == 2 && ComboCount(*this, kIdPresetCombo) > 0);
  const bool autoOn = usable && methodIndex == 3 && Present(s, 1);
  Enable(kPairs[0].edit, autoOn);
  Enable(kPairs[0].slider, autoOn);
  const bool manualOn = usable && methodIndex == 4 && Present(s, 2);
  for (int32_t i = 1; i < 6; ++i) {
    Enable(kPairs[i].edit, manualOn);
    Enable(kPairs[i].slider, manualOn);
  }
  Preview();
}

QonGDPSetSharp* CDlgControl3::GetSharpFromControls() {
  QonGDPSetSharp* s = GetSharpSet();
  if (s == nullptr) return nullptr;
  if (!Usable() || !IsAlive()) return s;
  Read();
  // The manual preset is stored only when all five values are in range.
  if (methodIndex == 4) {
    bool all = true;
    // A single value outside 0..max makes all five fall back to those stored in preset 2, which
    // leaves the manual preset as it was.
    for (int32_t i = 1; i < 6; ++i) all = all && *SliderValue(i) >= 0 && *SliderValue(i) <= kPairs[i].max;
    if (!all) {
      const QonGDPSharp* p = s->GetAt(2);
      edgeEnhancement = p->SharpFactor;
      detailEnhancement = p->SharpDetail;
      darkEdgeSuppression = p->AntiCromaFactor;
      noiseLevel = p->NoiseLevel;
      noiseCanceller = p->NRFactor;
    }
  }
  // The flag covers just this call, so that a ReadControls made during it keeps the members as
  // prepared above.
  m_skipRead = true;
  QonGDPSetSharp* r = GetSharpParam();
  m_skipRead = false;
  return r;
}

bool CDlgControl3::PageCommand(int32_t id, uint32_t code) {
  if (code == plat::kBnClicked) {
    for (int32_t r : {int32_t(kIdChoiceFirst), int32_t(kIdCamera), int32_t(kIdPreset), int32_t(kIdAuto),
                      int32_t(kIdManual)})
      if (r == id) {
        OnSharpChoice();
        return true;
      }
  }
  if (code == plat::kCbnSelChange && id == kIdPresetCombo) {
    Preview();
    return true;
  }
  // Typed values are taken when the field loses the focus, not at each key as on the white balance
  // page.
  if (code == plat::kEnKillFocus)
    for (int32_t i = 0; i < 6; ++i)
      if (kPairs[i].edit == id) {
        Read();
        if (plat::Window* sl = Control(kPairs[i].slider)) {
          sl->SendMessage(plat::kTbmSetPos, 1, plat::LParam(m_edits[i]));
          *SliderValue(i) = int32_t(sl->SendMessage(plat::kTbmGetPos));
        }
        Write();
        Preview();
        return true;
      }
  return false;
}

// While the group is unusable the sliders change nothing. Otherwise the position goes to both the
// slider's member and the edit's, since Write shows the two separately.
void CDlgControl3::PageScroll(int32_t id, uint32_t code, int32_t messagePos) {
  if (!Usable()) return;
  for (int32_t i = 0; i < 6; ++i)
    if (kPairs[i].slider == id) {
      int32_t pos = 0;
      if (!ScrollPosition(Control(id), code, messagePos, &pos)) return;
      *SliderValue(i) = pos;
      m_edits[i] = pos;
      Write();
      Preview();
      return;
    }
}

}  // namespace brelwin
