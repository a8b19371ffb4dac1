// The sub-panels of the develop control panel.
#include "Brelmonte/CDlgProductBase.h"

#include "Brelmonte/BrelmonteMain.h"
#include "ui/ControlMessages.h"
#include "ui/Edit.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

// Gives the sub-panels their shared window life, control building and key handling. The
// constructor only keeps the template; Create makes the window from it, and MakeCombo later reads
// a control's place and style from it again. Derived pages build their sliders and combos once the
// window exists, and WindowProc passes slider messages to their OnSliderChanged. Everything that
// needs the controller goes through Owner, which may be null, and then functions count as
// disabled.
CDlgProductBase::CDlgProductBase(uint32_t templateId, CDlgControlProduct* panel, plat::DialogTemplate t)
    : m_panel(panel), m_templateId(templateId), m_template(std::move(t)) {}

CDlgProductBase::~CDlgProductBase() { DestroyWindow(); }

bool CDlgProductBase::Create(uint32_t templateId, plat::Window* parent) {
  // Only the low 16 bits count, so 0x100D1 is accepted by the page with template 209 (0xD1).
  if ((templateId & 0xFFFF) != (m_templateId & 0xFFFF)) return false;
  const bool ok = CreateFromTemplate(m_template, parent ? parent->Handle() : plat::WindowHandle{});
  // Set on success only; WindowProc clears it again when the window is destroyed.
  if (ok) m_created = 1;
  return ok;
}

bool CDlgProductBase::SetPlacement(plat::WindowHandle after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                                   uint32_t flags) {
  return plat::Window::SetWindowPos(after, x, y, cx, cy, flags);
}

BrelmonteMain* CDlgProductBase::Owner() const { return m_panel ? m_panel->BrelmonteControl::GetOwner() : nullptr; }

void CDlgProductBase::PlaceOverMainWindow() {
  plat::Window* panel = m_panel;
  if (panel == nullptr || !panel->IsAlive()) return;
  CentreOver(panel->GetTopLevel());
}

bool CDlgProductBase::IsSingleReady() const {
  BrelmonteMain* owner = Owner();
  return owner && owner->IsSingleSelectionReady();
}

bool CDlgProductBase::FunctionState(int32_t id, uint8_t* checked) const {
  // Cleared first, so a caller reads a defined 0 even when there is no owner to ask.
  if (checked) *checked = 0;
  BrelmonteMain* owner = Owner();
  return owner && owner->GetFunctionState(id, checked);
}

void CDlgProductBase::NotifyPanel() {
  if (m_panel) m_panel->OnControlChanged();
}

bool CDlgProductBase::MakeSlider(CBrelEditSliderCtrl& slider, const SliderSpec& s) {
  plat::Window* place = plat::Window::FromHandle(GetDlgItem(s.placeholder));
  if (!slider.Create(s.id, Handle(), m_resMgr, place, s.format, s.image)) return false;
  if (plat::Window* caption = plat::Window::FromHandle(slider.GetCaptionStatic())) caption->SetText(s.caption);
  slider.SetLeftLabelText(s.low);
  slider.SetRightLabelText(s.high);
  // The limits go in before the value, so the value is set against the slider's final range. The
  // default is kept apart from it and may differ.
  slider.SetRange(s.min, s.max);
  slider.SetStep(s.step);
  slider.SetPageStep(s.page);
  slider.SetValue(s.value);
  slider.Edit().m_defaultValue = s.defaultValue;
  return true;
}

bool CDlgProductBase::MakeCombo(int32_t id, plat::Window& combo) {
  plat::Window* old = plat::Window::FromHandle(GetDlgItem(id));
  // A live combo means the exchange was already made, so a second call changes nothing and returns
  // false.
  if (old == nullptr || combo.IsAlive()) return false;
  const plat::DialogControlTemplate* entry = nullptr;
  for (const auto& c : m_template.controls)
    if (c.id == id) entry = &c;
  if (entry == nullptr) return false;
  // The template holds dialog units; this turns them into pixels for the current font.
  const plat::Rect r = MapDialogRect(plat::Rect{entry->x, entry->y, entry->x + entry->cx, entry->y + entry->cy});
  // The neighbour must be read while the old control still exists. Inserting the new combo after
  // it keeps the old place in the z-order.
  const plat::WindowHandle before = old->GetWindow(plat::kGwHwndPrev);
  old->DestroyWindow();
  combo.SetWindowFont(DialogFont());
  if (!combo.Create(entry->exStyle, "", entry->style | plat::kWsChild | plat::kWsVisible, r, Handle(), id)) return false;
  combo.SetWindowFont(DialogFont());
  combo.plat::Window::SetWindowPos(before ? before : plat::kHwndBottom, 0, 0, 0, 0,
                                   plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
  return true;
}

void CDlgProductBase::ShowFunctionButton(int32_t buttonId, int32_t function) {
  plat::Window* b = plat::Window::FromHandle(GetDlgItem(buttonId));
  if (b == nullptr) return;
  uint8_t checked = 0;
  b->EnableWindow(FunctionState(function, &checked));
  b->SendMessage(plat::kBmSetCheck, checked ? plat::kBstChecked : plat::kBstUnchecked);
}

void CDlgProductBase::EnableItem(int32_t id, bool enable) {
  if (plat::Window* w = plat::Window::FromHandle(GetDlgItem(id))) w->EnableWindow(enable);
}

bool CDlgProductBase::RunKeyFunction(uint32_t message, plat::WParam w, plat::LParam l, plat::WindowHandle target) {
  // System key-downs are included so that combinations with Alt can be assigned too.
  if (message != plat::kWmKeyDown && message != plat::kWmSysKeyDown) return false;
  // An edit keeps the keys it edits with (Home, End, Delete, Shift with
  // them or an arrow): only the function keys and Ctrl keys run there.
  const uint32_t vk = uint32_t(w);
  // With an edit focused, Delete alone stays with the edit, while Ctrl+Delete and F5 go on to the
  // assignment lookup. The 0x8000 bit tells that Ctrl is held down.
  const bool editKey = !(vk >= plat::kVkF1 && vk < plat::kVkF1 + 12) &&
                       (plat::GetKeyState(plat::kVkControl) & 0x8000) == 0 &&
                       dynamic_cast<plat::Edit*>(plat::Window::FromHandle(target)) != nullptr;
  if (editKey) return false;
  const int32_t index = KeyToAssignIndex(vk, int64_t(l));
  if (index == -1) return false;
  // An assigned key is consumed even without an owner, so it never also acts on the focused
  // control.
  if (BrelmonteMain* owner = Owner()) owner->ExecuteKeyFunction(index);
  return true;
}

bool CDlgProductBase::PreTranslateMessage(plat::Message& m) {
  // Runs before dispatch with the focused control as target, which is how keys typed in a child
  // reach the assignment. WindowProc covers those sent to the dialog itself.
  if (RunKeyFunction(m.message, m.wParam, m.lParam, m.window)) return true;
  return QonNResizeDialog::PreTranslateMessage(m);
}

plat::LResult CDlgProductBase::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmKeyDown:
    case plat::kWmSysKeyDown:
      if (RunKeyFunction(message, w, l, Handle())) return 0;
      break;
    case kSliderChanged: return OnSliderChanged(w, l);
    // Leaves the switch instead of returning, because the base class must still handle the
    // destruction.
    case plat::kWmDestroy: m_created = 0; break;
    default: break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
