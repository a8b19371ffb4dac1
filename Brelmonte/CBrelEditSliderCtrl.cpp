// The edit-slider composite.
#include "Brelmonte/CBrelEditSliderCtrl.h"

#include <cmath>

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/TccbResMgr.h"
#include "ui/ControlDrawing.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"

namespace {
// Keeps a spin edit and a slider showing one value. Slider moves arrive in OnHScroll, which writes
// the edit; edit and button changes arrive as CTLM_VALUENOTIFY. Both paths end in OnValueChanged,
// which sets the thumb from the edit's value and tells the parent. OnInitDialog finds the
// template's controls by their window order, so that order must hold. This helper turns a double
// into a 32-bit integer, stopping at the type's limits, for the conversions between values and
// slider positions.
int32_t ToInt32(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v < -2147483648.0) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}
constexpr uint32_t kRedrawNow = plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwUpdateNow;
}  // namespace

bool CStColorText::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  if (message == plat::kWmCtlColorStatic && w && TakesInput()) {
    reinterpret_cast<plat::DeviceContext*>(w)->SetTextColor(m_textColor);
    *result = 0;  // the text colour only; the background stays
    return true;
  }
  return Static::OnChildNotify(message, w, l, result);
}

CBrelEditSliderCtrl::CBrelEditSliderCtrl() : CBrelEditSliderCtrl(cbrel::EditSliderTemplate()) {}

CBrelEditSliderCtrl::CBrelEditSliderCtrl(plat::DialogTemplate t) : template_(std::move(t)) {
  m_editCtrl.m_edit.SetRange(0.0, 1.0);
  m_editCtrl.m_step = 0.1;
}

CBrelEditSliderCtrl::~CBrelEditSliderCtrl() { DestroyWindow(); }

double CBrelEditSliderCtrl::PosToValue(int32_t pos) {
  const double range = m_maxValue - m_minValue;
  // An empty range (or no positions) has one value.
  if (!(range > 0) || m_sliderPositions <= 0) return m_minValue;
  const double v = range * pos / m_sliderPositions;
  if (!(m_step > 0)) return v + m_minValue;
  // Rounds to the nearest step; 1e-10 keeps a half that came out a hair low from rounding down. In
  // 0 to 1 with 32767 positions and step 0.1, position 16383 is 4.9998 steps, so 5, so 0.5. With
  // step 0.4 the last position gives 1.2, which the edit's SetValue clamps.
  const double steps = std::floor(v / m_step + 0.5 + 1e-10);
  return ToInt32(steps) * m_step + m_minValue;
}

int32_t CBrelEditSliderCtrl::ValueToPos(double value) {
  const double range = m_maxValue - m_minValue;
  if (!(range > 0)) return 0;
  // Rounds up, less 1e-10 so that a whole position with a tiny error stays put: 0.5 in 0 to 1 is
  // 16383.5, so 16384. A value outside the range gives a position off the slider, so
  // OnValueChanged and SetValue clamp first.
  return ToInt32(std::ceil((value - m_minValue) * m_sliderPositions / range - 1e-10));
}

void CBrelEditSliderCtrl::UpdateSliderSteps() {
  const double range = m_maxValue - m_minValue;
  // Nothing can be set before the slider exists, which is why OnInitDialog calls this again.
  if (!m_slider.IsAlive() || !(range > 0)) return;  // an empty range keeps the steps
  // The slider counts in positions: a step of 0.1 in 0 to 1 is 3276.7 of 32767, cut to 3276.
  m_slider.SendMessage(plat::kTbmSetPageSize, 0, ToInt32(m_sliderPositions * m_pageStep / range));
  m_slider.SendMessage(plat::kTbmSetLineSize, 0, ToInt32(m_sliderPositions * m_step / range));
}

void CBrelEditSliderCtrl::SetValueFromPos(int32_t pos) { Edit().SetValue(PosToValue(pos)); }

plat::LResult CBrelEditSliderCtrl::OnValueChanged(int32_t code, plat::LParam) {
  const double value = Edit().GetValue(true);
  if (!Edit().m_keepTypedText) Edit().SetValue(value);
  if (m_slider.IsAlive()) m_slider.SendMessage(plat::kTbmSetPos, 1, ValueToPos(Edit().ClampValue(value)));
  // Comes last, so the parent finds edit and slider already in agreement. NotifyParent does not
  // test the parent window itself.
  if (GetParent() && plat::IsWindow(GetParent())) NotifyParent(code);
  return 0;
}

void CBrelEditSliderCtrl::SetRange(double a, double b) {
  // The limits may come in either order: 5 and 1 give 1 to 5. Neither the value nor the thumb
  // moves here.
  m_minValue = std::min(a, b);
  m_maxValue = std::max(a, b);
  Edit().SetRange(m_minValue, m_maxValue);
  UpdateSliderSteps();
}

void CBrelEditSliderCtrl::SetStep(double step) {
  // Held twice: here for rounding and the slider's line size, in the spin edit for its buttons. If
  // they differed, dragging and stepping would land on different values.
  m_step = step;
  m_editCtrl.m_step = step;
  UpdateSliderSteps();
}

void CBrelEditSliderCtrl::SetPageStep(double step) {
  m_pageStep = step;
  UpdateSliderSteps();
}

void CBrelEditSliderCtrl::SetValue(double value) {
  if (!Edit().m_keepTypedText) Edit().SetValue(value);
  if (m_slider.IsAlive()) {
    // Undoes ShowNoValue. NotifyParent is not called, so a parent that sets the value gets no
    // report of its own change.
    m_slider.ShowThumb(true);
    m_slider.SendMessage(plat::kTbmSetPos, 1, ValueToPos(Edit().ClampValue(value)));
  }
}

void CBrelEditSliderCtrl::ShowNoValue() {
  if (Edit().IsAlive()) Edit().SetText("");
  if (m_slider.IsAlive()) m_slider.ShowThumb(false);
}

bool CBrelEditSliderCtrl::EnableControl(bool enable) {
  const bool previous = m_enabled;
  m_enabled = enable;
  // A change of state comes back as kWmEnable, and OnEnable then does the labels and the caption.
  if (IsAlive()) EnableWindow(enable);
  m_editCtrl.EnableControl(enable);
  if (m_slider.IsAlive()) m_slider.EnableWindow(enable);
  return previous;
}

void CBrelEditSliderCtrl::SetLeftLabelText(const std::string& text) {
  m_leftLabel.SetText(text);
  m_leftLabel.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CBrelEditSliderCtrl::SetRightLabelText(const std::string& text) {
  m_rightLabel.SetText(text);
  m_rightLabel.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CBrelEditSliderCtrl::SetLeftLabelColor(const plat::ColorRef& colour) {
  m_leftLabel.SetTextColor(colour);
  m_leftLabel.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CBrelEditSliderCtrl::SetRightLabelColor(const plat::ColorRef& colour) {
  m_rightLabel.SetTextColor(colour);
  m_rightLabel.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CBrelEditSliderCtrl::NotifyParent(int32_t code) {
  // The id goes first and the code second, unlike the edit's (code, window), so a parent can tell
  // several of these controls apart.
  plat::SendMessage(GetParent(), m_notifyMessage, plat::WParam(uint32_t(GetDlgCtrlID())), plat::LParam(code));
}

plat::WindowHandle CBrelEditSliderCtrl::GetCaptionStatic() {
  if (m_captionStatic && plat::IsWindow(m_captionStatic)) return m_captionStatic;
  plat::WindowHandle h = GetWindow(plat::kGwChild);
  if (h) h = plat::GetWindow(h, plat::kGwHwndNext);
  if (h) h = plat::GetWindow(h, plat::kGwHwndNext);
  m_captionStatic = h;
  return h;
}

bool CBrelEditSliderCtrl::Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr,
                                 plat::Window* placeholder, const char* format, const char* imageName) {
  if (resMgr) {
    m_resMgr = resMgr;
    // Needed before creation: OnInitDialog, which makes the spin edit and its tiles, runs inside
    // CreateFromTemplate.
    m_editCtrl.SetButtonImages(resMgr->GetImage("INCBUTTON"), resMgr->GetImage("DECBUTTON"));
  }
  const bool ok = CreateFromTemplate(template_, parent);
  if (!ok) return false;
  SetDlgCtrlID(int32_t(id));
  if (placeholder && placeholder->IsAlive()) {
    const plat::Rect r = cbrel::RectInParent(*placeholder);
    SetWindowPos(plat::WindowHandle{}, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 plat::kSwpShowWindow | plat::kSwpNoZOrder);
    ModifyStyle(0, plat::kWsTabStop);
  }
  if (imageName && resMgr) m_slider.SetImage(resMgr->FindTile(imageName));
  if (format) Edit().SetFormat(format);
  SetWindowPos(plat::kHwndTop, 0, 0, 0, 0, plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
  return ok;
}

bool CBrelEditSliderCtrl::Attach(uint16_t anchor, plat::Window* parent, bool applyDefaultFont) {
  const bool attached = QonNResizer::Attach(anchor, parent, applyDefaultFont);
  m_slider.m_stretchImage = true;
  return attached;
}

bool CBrelEditSliderCtrl::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  const std::vector<plat::WindowHandle> kids = Children();
  auto kid = [&](size_t i) { return i < kids.size() ? plat::Window::FromHandle(kids[i]) : nullptr; };
  plat::Window* editPlace = kid(0);
  plat::Window* sliderPlace = kid(1);
  // Finds and remembers the third child now; PlaceOver below puts the spin edit at the top of the
  // window order, which would shift the count.
  GetCaptionStatic();
  plat::Window* minPlace = kid(3);
  plat::Window* maxPlace = kid(4);
  if (m_editCtrl.Create(Handle())) {
    m_editCtrl.PlaceOver(editPlace);
    m_editCtrl.m_notifyMessage = CTLM_VALUENOTIFY;
  }
  if (sliderPlace) {
    sliderPlace->ShowWindow(plat::kSwHide);
    const plat::Rect r = cbrel::RectInParent(*sliderPlace);
    m_slider.Create((sliderPlace->Style() & ~plat::kWsVisible) | plat::kWsChild, r, Handle(),
                    sliderPlace->GetDlgCtrlID());
    // The thumb position travels in 16 bits of the scroll message, and 32767 fits there.
    m_sliderPositions = 32767;
    m_slider.SetRange(0, m_sliderPositions, false);
    m_slider.ShowWindow(plat::kSwShow);
    m_slider.m_notifyMessage = CTLM_SLIDERWHEEL;
    UpdateSliderSteps();
  }
  const double value = PosToValue(m_sliderPositions / 2);
  if (!Edit().m_keepTypedText) Edit().SetValue(value);
  if (m_slider.IsAlive()) m_slider.SetPos(ValueToPos(value), true);
  for (auto [place, label] : {std::pair{minPlace, &m_leftLabel}, std::pair{maxPlace, &m_rightLabel}}) {
    if (!place) continue;
    // The label copies font, text, place and id from the template control, which is then hidden,
    // not destroyed.
    label->SetWindowFont(place->WindowFont());
    label->Create(0, place->Text(), (place->Style() & ~plat::kWsVisible) | plat::kWsChild,
                  cbrel::RectInParent(*place), Handle(), place->GetDlgCtrlID());
    label->ShowWindow(plat::kSwShow);
    place->ShowWindow(plat::kSwHide);
  }
  if (m_resizable) {
    QonNResizer::DispatchToChildren(0, this, true);
    m_editCtrl.Attach(0x001, this, false);
    m_slider.Attach(0x002, this, false);
    m_leftLabel.Attach(0x000, this, false);
    m_rightLabel.Attach(0x001, this, false);
  }
  return true;
}

void CBrelEditSliderCtrl::OnHScroll(uint32_t code, int32_t pos) {
  switch (code) {
    // Goes through the spin edit's Step, which also posts kCodeStep, so OnValueChanged runs once
    // more when that message arrives.
    case plat::kTbLineUp: m_editCtrl.OnDecrement(); break;
    case plat::kTbLineDown: m_editCtrl.OnIncrement(); break;
    case plat::kTbPageUp: Edit().SetValue(Edit().GetValue(true) - m_pageStep); break;
    case plat::kTbPageDown: Edit().SetValue(Edit().GetValue(true) + m_pageStep); break;
    case plat::kTbThumbPosition:
    case plat::kTbTop:
    case plat::kTbBottom: SetValueFromPos(int32_t(m_slider.SendMessage(plat::kTbmGetPos))); break;
    case plat::kTbThumbTrack: SetValueFromPos(pos); break;
    default: break;
  }
  plat::SetFocus(m_slider.Handle());
  // Pulls the thumb onto the rounded value: position 10000 in 0 to 1 with step 0.1 reads as 0.3,
  // so the thumb goes to 9831.
  OnValueChanged(kCodeSlider, 0);
}

void CBrelEditSliderCtrl::OnSliderWheel(int16_t delta) {
  // No OnValueChanged here: Step posts kCodeStep back to this window, and that message moves the
  // thumb and tells the parent.
  if (delta < 0) m_editCtrl.OnIncrement();
  else if (delta > 0) m_editCtrl.OnDecrement();
}

void CBrelEditSliderCtrl::OnEnable(bool enabled) {
  for (plat::Window* label : {static_cast<plat::Window*>(&m_leftLabel), static_cast<plat::Window*>(&m_rightLabel)})
    if (label->IsAlive()) {
      label->EnableWindow(enabled);
      label->RedrawWindow(nullptr, nullptr, kRedrawNow);
    }
  if (plat::WindowHandle caption = GetCaptionStatic()) plat::EnableWindow(caption, enabled);
}

plat::LResult CBrelEditSliderCtrl::OnEditCtrlNotify(int32_t code, plat::LParam window) {
  // Code 0 comes during typing or when the edit has lost the focus; taking the focus then would
  // interrupt the user.
  if (code != 0) plat::SetFocus(m_slider.Handle());
  return OnValueChanged(code, window);
}

plat::LResult CBrelEditSliderCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmHScroll:
      if (plat::ControlOfLParam(l) == m_slider.Handle()) {
        OnHScroll(plat::LoWord(w), int32_t(plat::HiWord(w)));
        return 0;
      }
      break;
    case CTLM_VALUENOTIFY: return OnEditCtrlNotify(int32_t(w), l);
    case CTLM_SLIDERWHEEL:
      OnSliderWheel(int16_t(plat::HiWord(w)));
      return 1;
    // Zero declines to take over, so Step adds its own m_step.
    case CTLM_STEPUP:
    case CTLM_STEPDOWN: return 0;
    case plat::kWmEnable: {
      const plat::LResult r = plat::Dialog::WindowProc(message, w, l);
      OnEnable(w != 0);
      return r;
    }
    case plat::kWmSize: {
      const plat::LResult r = plat::Dialog::WindowProc(message, w, l);
      const auto size = uint32_t(uintptr_t(l));
      // Width is in the low word and height in the high one: 0x00640190 is 400 by 100.
      QonNResizer::OnParentSize(this, int32_t(size & 0xFFFF), int32_t(size >> 16));
      return r;
    }
    default: break;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

bool CBrelEditSliderCtrl::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmKeyDown || m.message == plat::kWmSysKeyDown) {
    const int32_t vk = int32_t(m.wParam);
    const bool control = (plat::GetKeyState(plat::kVkControl) & 0x8000) != 0;
    const bool nav = vk == plat::kVkEnd || vk == plat::kVkHome || vk == plat::kVkLeft || vk == plat::kVkUp ||
                     vk == plat::kVkRight || vk == plat::kVkDown;
    // Function keys, and Ctrl with a letter or a navigation key, are handed to the parent and go
    // no further here. Plain arrows, Home and End pass on, so the focused control can still use
    // them.
    if ((vk >= plat::kVkF1 && vk <= plat::kVkF12) || (control && ((vk >= 'A' && vk <= 'Z') || nav))) {
      plat::PostMessage(GetParent(), m.message, m.wParam, m.lParam);
      return true;
    }
  }
  if (m.message == plat::kWmLButtonDown && m.window == Handle()) {
    plat::SetFocus(m_slider.Handle());
    return true;
  }
  return QonNResizeDialog::PreTranslateMessage(m);
}
