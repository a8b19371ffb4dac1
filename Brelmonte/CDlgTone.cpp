// The tone-curve dialogs and their button columns.
#include "Brelmonte/CDlgTone.h"

#include <algorithm>
#include <cstdio>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/TccbResMgr.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "ui/Button.h"
#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/SystemColors.h"

namespace tone_dlg {

// Shows and edits a frame's tone curve in one of two resizable dialogs, one with a single curve
// and one with four (RGB, R, G, B). A shared base places a curve window and a separate child
// column of buttons, and the column forwards its clicks to the base. SetUserToneSet stores a
// duplicate of the frame's tone set and draws its curves; edits change the curve window and notify
// the panel, and GetUserToneSet writes the curves back into the held set. Layout and OnSizing
// measure from the rectangles recorded in OnInitDialog, so those must be taken before the saved
// place is restored.
plat::DialogTemplate ToneTemplate(bool rgb) {
  plat::DialogTemplateBuilder b(rgb ? "トーンカーブ(RGB)" : "トーンカーブ", 174, 124,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kWsThickFrame);
  b.Font("ＭＳ Ｐゴシック", 9);
  // Both labels just reserve room: OnInitDialog puts the curve window over the first, hides the
  // second and sets the button column at its corner.
  b.Label(kIdToneWindow, "", 4, 4, 100, 116, plat::kSsLeft);
  b.Label(kIdColumnPlace, "", 107, 2, 65, 120, plat::kSsLeft);
  return b.Build();
}

// Stacks the controls with a running y, so the extra RGB rows push the rest down: the type box
// starts at 22 for one curve and at 38 for four. The last RGB button ends at 105 + 17 + 14 = 136,
// exactly the template's height, so another row needs a taller template.
plat::DialogTemplate ColumnTemplate(bool rgb) {
  plat::DialogTemplateBuilder b("", 65, rgb ? 136 : 120, plat::kWsChild);
  b.Font("ＭＳ Ｐゴシック", 9);
  int32_t y = 4;
  if (rgb) {
    b.ComboBox(kIdChannel, 4, y, 57, 60);
    y += 16;
    b.PushButton(kIdReset, "初期化", 4, y, 28, 14);
    b.PushButton(kIdResetAll, "全初期化", 33, y, 28, 14);
  } else {
    b.PushButton(kIdReset, "初期化", 8, y, 50, 14);
  }
  y += 18;
  b.GroupBox(plat::kNoControlId, "タイプ", 4, y, 57, 34);
  b.RadioButton(kIdStraight, "直線", 10, y + 10, 45, 10, plat::kWsGroup);
  b.RadioButton(kIdCurve, "曲線", 10, y + 21, 45, 10);
  y += 38;
  b.Label(kIdReadout, "", 4, y, 57, 10, plat::kSsLeft);
  y += 12;
  if (rgb) {
    // A check box drawn as a button: it stays pressed while the point tool is on.
    b.CheckBox(kIdAddPoints, "構成点追加", 4, y, 57, 14, plat::kBsPushLike);
    y += 17;
  }
  // Ids 2 and 1 are the standard Cancel and OK ids, so these buttons arrive in OnCancel and OnOK
  // instead of OnCommand's switch.
  b.PushButton(2, "破棄", 8, y, 50, 14);
  b.PushButton(1, "適用", 8, y + 17, 50, 14);
  return b.Build();
}

std::string ReadoutText(int32_t input, int32_t output) {
  // A negative value means there is no position to show, and the empty text clears the readout.
  if (input < 0 || output < 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, "入力:%d 出力:%d", input, output);
  return text;
}

// Keeps the larger of the two proposed sides and derives the other from the first size w0 by h0.
// From 200 x 200, a proposal of 300 x 240 becomes 300 x 300. A first size of zero leaves the
// proposal alone and avoids dividing by it.
void KeepAspect(int32_t w0, int32_t h0, int32_t* w, int32_t* h) {
  if (w0 <= 0 || h0 <= 0) return;
  if (*w <= *h) *w = w0 * *h / h0;
  else *h = h0 * *w / w0;
}

}  // namespace tone_dlg

using namespace tone_dlg;

namespace {
// Converts a system colour to ARGB with full alpha, as the drawing surface's colour setters are
// given it.
uint32_t Opaque(plat::ColorRef c) { return ToArgb(c, 255); }

// Fills the caller's object and returns it, or null when there are no global settings. The caller
// changes the copy and hands it back whole through SetGlobalEnvironment.
QonGEnvironment* CopyOfSettings(QonGEnvironment* copy) {
  const QonGGlobal* g = GetQonGGlobal();
  if (!g) return nullptr;
  copy->Assign(g->environment);
  return copy;
}
}  // namespace

// ---- the column ----

CDlgToneCtrl::CDlgToneCtrl(CDlgToneBase* owner, bool rgb)
    : BrelmonteDlgBase(rgb ? 440 : 164, nullptr), m_owner(owner), m_rgb(rgb) {}

// The column is a child dialog of its own; without a parent it gets an empty handle.
bool CDlgToneCtrl::Make(plat::Window* parent) {
  return CreateFromTemplate(ColumnTemplate(m_rgb), parent ? parent->Handle() : plat::WindowHandle{});
}

bool CDlgToneCtrl::OnInitDialog() {
  BrelmonteDlgBase::OnInitDialog();
  if (m_rgb)
    if (plat::Window* combo = plat::Window::FromHandle(GetDlgItem(kIdChannel))) {
      // The order sets the channel numbers that OnChannel receives: 0 for RGB, then 1 to 3 for R,
      // G and B.
      for (const char* t : {"RGB", "R", "G", "B"})
        combo->SendMessage(plat::kCbAddString, 0, reinterpret_cast<plat::LParam>(t));
      combo->SendMessage(plat::kCbSetCurSel, 0);
    }
  return true;
}

void CDlgToneCtrl::SetCurveType(int32_t type) {
  m_curveTypeChoice = type;
  // Type 1 checks the curve button, 0 the straight one, and a negative type clears both: for -1
  // the comparison would pick the straight button, so the test type >= 0 has to switch it off.
  for (int32_t id : {int32_t(kIdStraight), int32_t(kIdCurve)})
    if (plat::Window* b = plat::Window::FromHandle(GetDlgItem(id)))
      b->SendMessage(plat::kBmSetCheck, (id == kIdCurve) == (type == 1) && type >= 0 ? plat::kBstChecked
                                                                                      : plat::kBstUnchecked);
}

// Reads the buttons themselves, not the remembered choice, and returns -1 when neither is checked.
// A button that does not exist counts as unchecked.
int32_t CDlgToneCtrl::GetCurveType() {
  auto checked = [&](int32_t id) {
    plat::Window* b = plat::Window::FromHandle(GetDlgItem(id));
    return b && b->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
  };
  m_curveTypeChoice = checked(kIdCurve) ? 1 : checked(kIdStraight) ? 0 : -1;
  return m_curveTypeChoice;
}

void CDlgToneCtrl::SetReadout(const std::string& text) {
  // Does nothing while the label does not exist, so a position report may come before the column
  // is created.
  if (plat::Window* r = plat::Window::FromHandle(GetDlgItem(kIdReadout))) r->SetText(text);
}

std::string CDlgToneCtrl::GetReadout() {
  plat::Window* r = plat::Window::FromHandle(GetDlgItem(kIdReadout));
  return r ? r->Text() : "";
}

// Takes the tool's state from the main object, reached through the panel. The single-curve column
// has no such button and returns at once. Without a panel or main object the button is disabled
// and unchecked.
void CDlgToneCtrl::RefreshPointButton() {
  plat::Window* b = plat::Window::FromHandle(GetDlgItem(kIdAddPoints));
  if (!b) return;
  uint8_t checked = 0;
  BrelmonteMain* owner = m_control ? m_control->GetOwner() : nullptr;
  const bool available = owner && owner->GetFunctionState(kPointToolFunction, &checked);
  // A disabled column keeps the button disabled even when the tool is available.
  b->EnableWindow(available && IsWindowEnabled());
  b->SendMessage(plat::kBmSetCheck, checked ? plat::kBstChecked : plat::kBstUnchecked);
}

// Passes clicks to the owning dialog, which does the editing. Ids of the column count as handled
// even for notifications that cause no action; without an owner all go to the base class.
bool CDlgToneCtrl::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (!m_owner) return BrelmonteDlgBase::OnCommand(id, code, control);
  switch (id) {
    case kIdReset:
      if (code == plat::kBnClicked) m_owner->OnReset();
      return true;
    case kIdResetAll:
      if (code == plat::kBnClicked) m_owner->OnResetAll();
      return true;
    case kIdStraight:
    case kIdCurve:
      // Reports what the buttons show after the click, so one branch serves both ids.
      if (code == plat::kBnClicked) m_owner->OnCurveType(GetCurveType());
      return true;
    case kIdChannel:
      if (code == plat::kCbnSelChange)
        if (plat::Window* combo = plat::Window::FromHandle(control))
          m_owner->OnChannel(int32_t(combo->SendMessage(plat::kCbGetCurSel)));
      return true;
    case kIdAddPoints:
      if (code == plat::kBnClicked) m_owner->OnPointTool();
      return true;
    default: break;
  }
  return BrelmonteDlgBase::OnCommand(id, code, control);
}

void CDlgToneCtrl::OnOK() {
  // The column does not end itself; the owner asks the panel to close the whole dialog, and Cancel
  // takes the same path.
  if (m_owner) m_owner->RequestClose();
}

void CDlgToneCtrl::OnCancel() {
  if (m_owner) m_owner->RequestClose();
}

plat::LResult CDlgToneCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // Disabling a window does not grey its child controls, so the state is passed on to them here.
  // Ids missing from the single-curve column give no window and are skipped. The point button
  // comes last and separately because it also depends on the tool's availability.
  if (message == plat::kWmEnable) {
    const plat::LResult r = BrelmonteDlgBase::WindowProc(message, w, l);
    for (int32_t id : {1, 2, int32_t(kIdReset), int32_t(kIdStraight), int32_t(kIdCurve), int32_t(kIdResetAll),
                       int32_t(kIdChannel)})
      if (plat::Window* c = plat::Window::FromHandle(GetDlgItem(id))) c->EnableWindow(w != 0);
    if (m_rgb) RefreshPointButton();
    return r;
  }
  return BrelmonteDlgBase::WindowProc(message, w, l);
}

// ---- the dialogs ----

CDlgToneBase::CDlgToneBase(bool rgb, CDlgControlProduct* panel)
    : CDlgProductBase(rgb ? CDlgToneRGB::kTemplateId : CDlgTone::kTemplateId, panel, ToneTemplate(rgb)), m_rgb(rgb) {}

// Lets go of the duplicate that SetUserToneSet stored.
CDlgToneBase::~CDlgToneBase() { m_userTone.SetLocked(nullptr); }

bool CDlgToneBase::CreateFromTemplateId(uint32_t templateId, plat::Window* parent) {
  return Create(templateId, parent);
}

// Returns a reference into the live settings, chosen by dialog kind. Without settings it resets a
// static rectangle to -1, -1, 0, 0, which OnInitDialog ignores because its left and top are not
// above 0.
QonZRect& CDlgToneBase::SavedRect() {
  static QonZRect none;
  QonGGlobal* g = GetQonGGlobal();
  if (!g) return none = QonZRect(-1, -1, 0, 0);
  return m_rgb ? g->environment.RectToneCurveRGBDialog : g->environment.RectToneCurveDialog;
}

bool CDlgToneBase::OnInitDialog() {
  CDlgProductBase::OnInitDialog();
  // The button column over its placeholder.
  if (plat::Window* place = plat::Window::FromHandle(GetDlgItem(kIdColumnPlace))) {
    const plat::Rect r = cbrel::RectInParent(*place);
    place->ShowWindow(plat::kSwHide);
    // RefreshPointButton reaches the main object through this pointer.
    Column().m_control = m_panel;
    if (Column().Make(this)) {
      Column().SetWindowPos(plat::WindowHandle{}, r.left, r.top, 0, 0,
                            plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
      Column().ShowWindow(plat::kSwShow);
    }
  }
  // Taken at the template's size. Layout and OnSizing treat it as the starting and smallest size,
  // so it must precede the move to the saved place.
  m_dialogRect0 = GetWindowRect();
  // The tone-curve window over control 1223.
  cbrel::SubclassDlgItem(*this, kIdToneWindow, ToneWindow());
  // The window is of one class or the other, so the matching cast creates the surface. That comes
  // before PrepareSurface and Surface(), which work on it.
  if (auto* wnd = dynamic_cast<CBrelToneCurveWnd*>(&ToneWindow())) wnd->CreateSurface();
  if (auto* wnd = dynamic_cast<CBrelToneCurveRGBWnd*>(&ToneWindow())) wnd->CreateSurface();
  PrepareSurface();
  TccbToneCurve& s = Surface();
  s.SetSmooth(1, false);
  s.SetDisabledColor(Opaque(plat::GetSysColor(plat::kColorButtonFace)), false);
  s.SetFrameColors(Opaque(plat::GetSysColor(plat::kColor3dLight)), Opaque(plat::GetSysColor(plat::kColorButtonShadow)));
  s.Redraw(true);
  // The curve window's own starting place, the partner of m_dialogRect0; the difference between
  // the two is the fixed room around the curve.
  m_toneRect0 = cbrel::RectInParent(ToneWindow());
  // The saved place: moved there when its left and top are above 0; a
  // rectangle without size keeps the template's size.
  const QonZRect saved = SavedRect();
  if (saved.left > 0 && saved.top > 0) {
    // A stored width or height of 0 sets kSwpNoSize, so the dialog moves but does not collapse.
    const bool sized = saved.Width() > 0 && saved.Height() > 0;
    SetWindowPos(plat::WindowHandle{}, saved.left, saved.top, saved.Width(), saved.Height(),
                 plat::kSwpNoZOrder | plat::kSwpNoActivate | (sized ? 0u : uint32_t(plat::kSwpNoSize)));
  }
  // Opens Layout, which size messages may reach earlier, once both starting rectangles are known.
  // The direct call covers the case where no size message follows.
  m_ready = 1;
  Layout();
  return true;
}

void CDlgToneBase::Layout() {
  if (!m_ready || !ToneWindow().IsAlive()) return;
  const plat::Rect now = GetWindowRect();
  // Measured before the move, since the strips to repaint are found by comparing it with the new
  // place.
  const plat::Rect old = cbrel::RectInParent(ToneWindow());
  // This is the starting curve width plus the dialog's growth: a 200 wide curve in a 350 wide
  // dialog becomes 300 when the dialog reaches 450. The height works alike, and neither goes below
  // 1.
  const int32_t w = m_toneRect0.right - m_dialogRect0.right + now.right - m_toneRect0.left - now.left +
                    m_dialogRect0.left;
  const int32_t h = m_toneRect0.bottom - m_dialogRect0.bottom + now.bottom - m_toneRect0.top - now.top +
                    m_dialogRect0.top;
  ToneWindow().SetWindowPos(plat::WindowHandle{}, m_toneRect0.left, m_toneRect0.top, std::max(w, 1), std::max(h, 1),
                            plat::kSwpNoZOrder | plat::kSwpNoActivate);
  if (Column().IsAlive()) {
    const plat::Rect c = cbrel::RectInParent(Column());
    const plat::Rect client = GetClientRect();
    // The column keeps its size and top and follows the right edge of the client area.
    Column().SetWindowPos(plat::WindowHandle{}, client.right - c.Width(), c.top, 0, 0,
                          plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  }
  // What the old picture covered and the new one does not.
  const plat::Rect fresh = cbrel::RectInParent(ToneWindow());
  if (old.right > fresh.right) {
    const plat::Rect strip{fresh.right, old.top, old.right, old.bottom};
    InvalidateRect(&strip, true);
  }
  if (old.bottom > fresh.bottom) {
    const plat::Rect strip{old.left, fresh.bottom, old.right, old.bottom};
    InvalidateRect(&strip, true);
  }
}

// Corrects the proposed window rectangle in place while the user drags: Shift first holds the
// curve's aspect, then the starting size is enforced as the minimum.
void CDlgToneBase::OnSizing(int32_t edge, plat::Rect* p, bool shift) {
  const plat::Rect now = GetWindowRect();
  if (shift) {
    // The tone window's size in the proposed rectangle, kept to its first aspect.
    const int32_t dw = m_dialogRect0.Width() - m_toneRect0.Width(), dh = m_dialogRect0.Height() - m_toneRect0.Height();
    // dw and dh are the room around the curve. With a 350 x 260 dialog and a 200 x 200 curve they
    // are 150 and 60; a proposed 450 x 300 leaves 300 x 240, which becomes 300 x 300, so the
    // dialog gets 450 x 360.
    int32_t tw = p->Width() - dw, th = p->Height() - dh;
    KeepAspect(m_toneRect0.Width(), m_toneRect0.Height(), &tw, &th);
    const int32_t W = tw + dw, H = th + dh;
    const bool leftEdge = edge == BrelmonteDlgBase::kEdgeLeft || edge == BrelmonteDlgBase::kEdgeTopLeft ||
                          edge == BrelmonteDlgBase::kEdgeBottomLeft;
    const bool topEdge = edge == BrelmonteDlgBase::kEdgeTop || edge == BrelmonteDlgBase::kEdgeTopLeft ||
                         edge == BrelmonteDlgBase::kEdgeTopRight;
    // The side opposite the dragged one stays put, otherwise the window would wander while being
    // resized.
    if (leftEdge) p->left = p->right - W;
    else p->right = p->left + W;
    if (topEdge) p->top = p->bottom - H;
    else p->bottom = p->top + H;
  }
  // Never smaller than at the start.
  const int32_t minW = m_dialogRect0.Width(), minH = m_dialogRect0.Height();
  if (p->Width() <= minW || p->Height() <= minH) {
    const bool leftEdge = edge == BrelmonteDlgBase::kEdgeLeft || edge == BrelmonteDlgBase::kEdgeTopLeft ||
                          edge == BrelmonteDlgBase::kEdgeBottomLeft;
    const bool topEdge = edge == BrelmonteDlgBase::kEdgeTop || edge == BrelmonteDlgBase::kEdgeTopLeft ||
                         edge == BrelmonteDlgBase::kEdgeTopRight;
    if (p->Width() <= minW) {
      // Dragging the left edge too far returns it to its present place; for other edges the right
      // side is set to the minimum width. Top and bottom follow the same pattern.
      if (leftEdge) p->left = now.left;
      else p->right = p->left + minW;
    }
    if (p->Height() <= minH) {
      if (topEdge) p->top = now.top;
      else p->bottom = p->top + minH;
    }
  }
}

bool CDlgToneBase::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmKeyDown) {
    if (uint32_t(m.wParam) == plat::kVkDelete) {
      // A negative index means no point is selected. Delete is consumed even then, so it does not
      // travel further.
      const int32_t selected = Surface().GetSelected();
      if (selected >= 0) {
        Surface().RemovePoint(selected, true);
        NotifyPanel();
      }
      return true;
    }
    // Keys with an assigned function are posted to the panel, so its shortcuts keep working while
    // this dialog has the focus, and are not handled here as well.
    if (KeyToAssignIndex(uint32_t(m.wParam), int64_t(m.lParam)) != -1) {
      if (m_panel && m_panel->IsAlive()) plat::PostMessage(m_panel->Handle(), plat::kWmKeyDown, m.wParam, m.lParam);
      return true;
    }
  }
  return QonNResizeDialog::PreTranslateMessage(m);
}

plat::LResult CDlgToneBase::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case CTLM_CURVENOTIFY:
      if (w == 0) {
        NotifyPanel();
      } else if (w == 1) {
        // The position is packed as input in the low word and output in the high word: 0x00C80064
        // reads as input 100, output 200. A value of -1 means no position and empties the readout.
        const int32_t in = l == plat::LParam(-1) ? -1 : int16_t(plat::LoWord(uintptr_t(l)));
        const int32_t out = l == plat::LParam(-1) ? -1 : int16_t(plat::HiWord(uintptr_t(l)));
        Column().SetReadout(ReadoutText(in, out));
      }
      return 0;
    case plat::kWmSize: {
      // The base class handles the new size first; Layout then measures the result.
      const plat::LResult r = CDlgProductBase::WindowProc(message, w, l);
      Layout();
      return r;
    }
    case BrelmonteDlgBase::kWmSizing:
      if (auto* p = reinterpret_cast<plat::Rect*>(l))
        OnSizing(int32_t(w), p, (plat::GetKeyState(plat::kVkShift) & 0x8000) != 0);
      return 1;
    case plat::kWmDestroy: {
      QonGEnvironment copy;
      // The place is stored here because the window still has its rectangle. The message goes on
      // to the base class afterwards.
      if (CopyOfSettings(&copy)) {
        const plat::Rect r = GetWindowRect();
        (m_rgb ? copy.RectToneCurveRGBDialog : copy.RectToneCurveDialog) = QonZRect(r.left, r.top, r.right, r.bottom);
        SetGlobalEnvironment(copy);
      }
      break;
    }
    default: break;
  }
  return CDlgProductBase::WindowProc(message, w, l);
}

void CDlgToneBase::SetUserToneSet(QonGDPSetUserTone* set) {
  // Holds a duplicate, so edits do not reach the caller's set; null drops the held one.
  m_userTone.SetLocked(set ? set->Dup() : nullptr);
  QonGDPSetUserTone* held = Held();
  // Editing needs both entries valid. A set that is held but not usable leaves the drawn curves as
  // they are and just disables the windows.
  m_usable = held && held->GetAt(0)->valid && held->GetAt(1)->valid ? 1 : 0;
  if (m_usable && IsAlive()) {
    const QonGDPUserTone& manual = *held->GetAt(1);
    ShowCurves(manual);
    ToneWindow().RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwUpdateNow);
    m_curveType = manual.types[QonGDPUserTone::kRGB];
    // Brings the radio buttons in line with the frame's curve type.
    Column().SetCurveType(m_curveType);
  }
  // Without a set (no frame) the curves are straight: none of a frame's.
  if (!held && IsAlive()) ShowCurves(QonGDPUserTone());
  if (IsAlive()) {
    ToneWindow().EnableWindow(m_usable != 0);
    // The column passes this state on to its controls in its kWmEnable handler.
    Column().EnableWindow(m_usable != 0);
    ToneWindow().RedrawWindow(nullptr, nullptr, plat::kRdwInvalidate | plat::kRdwUpdateNow);
  }
}

// Returns the held set itself, not a copy, after putting the edited curves into entry 1. A missing
// or invalid set comes back as it is, so the result may be null.
QonGDPSetUserTone* CDlgToneBase::GetUserToneSet() {
  QonGDPSetUserTone* held = Held();
  if (!held || !held->GetAt(0)->valid || !held->GetAt(1)->valid) return held;
  if (Column().IsAlive()) Column().GetCurveType();
  held->SetMethod(1);
  // The copy gets all four curves and the black level 0 through the
  // item's value setter.
  QonGDPUserTone copy(*held->GetAt(1));
  TakeCurves(&copy);
  // When TakeCurves could not read the window, the copy still has its former values and this
  // writes them back.
  held->SetAt(1, &copy);
  return held;
}

void CDlgToneBase::OnReset() {
  Surface().ResetCurve(true);
  // The panel must be told after each change made from here, as it is when the curve window
  // reports one.
  NotifyPanel();
}

void CDlgToneBase::OnCurveType(int32_t type) {
  // -1 means neither radio button is checked, so there is no type to apply.
  if (type < 0) return;
  Surface().SetSmooth(type, true);
  NotifyPanel();
}

void CDlgToneBase::OnPointTool() {
  // The tool's state is kept outside this dialog; the button merely requests the function, and
  // RefreshPointButton shows the outcome.
  if (m_panel) m_panel->CallFunction(kPointToolFunction);
}

void CDlgToneBase::RequestClose() {
  // The panel opens and closes these dialogs by toggling, so closing goes through the same call;
  // without a panel nothing happens.
  if (!m_panel) return;
  if (m_rgb) m_panel->ToggleToneCurveRGB();
  else m_panel->ToggleToneCurve();
}

// ---- the single-curve dialog ----

CDlgTone::CDlgTone(CDlgControlProduct* panel) : CDlgToneBase(false, panel), m_ctrl(this, false) {}

// Both windows are destroyed here because the members of this class are gone by the time the base
// destructor runs, while the destroy message still needs the object.
CDlgTone::~CDlgTone() {
  m_ctrl.DestroyWindow();
  DestroyWindow();
}

void CDlgTone::PrepareSurface() {
  // A resource manager set on the dialog wins over the panel's. With neither, no marker images are
  // created.
  TccbResMgr* res = m_resMgr ? m_resMgr : (m_panel ? m_panel->GetControlResources() : nullptr);
  if (!res) return;
  m_toneWnd.CreateMarkerImages(res->GetElementImage("TONECURVE_POINT_NORMAL"),
                               res->GetElementImage("TONECURVE_POINT_SELECTED"),
                               res->GetElementImage("TONECURVE_POINT_DISABLED"));
}

void CDlgTone::ShowCurves(const QonGDPUserTone& manual) {
  m_toneWnd.SetSmooth(manual.types[QonGDPUserTone::kRGB], false);
  m_toneWnd.SetCurve(&manual.curves[QonGDPUserTone::kRGB], true);
}

void CDlgTone::TakeCurves(QonGDPUserTone* copy) {
  QonZSplineCurve edited;
  // On failure the copy stays unchanged. Otherwise just the master curve is given; the three
  // colour curves are null with type 1, and the leading 0 is the black level.
  if (m_toneWnd.GetCurve(&edited) != 0) return;
  copy->SetValue(0, &edited, m_toneWnd.GetSmooth(), nullptr, 1, nullptr, 1, nullptr, 1);
}

// ---- the four-curve dialog ----

CDlgToneRGB::CDlgToneRGB(CDlgControlProduct* panel) : CDlgToneBase(true, panel), m_ctrl(this) {}

// As in the single-curve dialog, the windows go while this class's members still exist.
CDlgToneRGB::~CDlgToneRGB() {
  m_ctrl.DestroyWindow();
  DestroyWindow();
}

// No marker images are loaded here; the preparation is to bring the point button up to date.
void CDlgToneRGB::PrepareSurface() { UpdatePointAddButton(); }

void CDlgToneRGB::UpdatePointAddButton() {
  if (m_ctrl.IsAlive()) m_ctrl.RefreshPointButton();
}

void CDlgToneRGB::ShowCurves(const QonGDPUserTone& manual) {
  m_toneWnd.SetSmooth(manual.types[QonGDPUserTone::kRGB], false);
  // kItemCurve translates the window's channel order into the item's. The last argument is true
  // just for the fourth curve, when all are in place. One type, the master's, serves all four.
  for (int32_t ch = 0; ch < 4; ++ch) m_toneWnd.SetCurve(&manual.curves[kItemCurve[ch]], ch, ch == 3);
}

void CDlgToneRGB::TakeCurves(QonGDPUserTone* copy) {
  // All four curves are read into locals first, so a failure on one leaves the copy without a mix
  // of old and new.
  QonZSplineCurve c[4];
  for (int32_t ch = 0; ch < 4; ++ch)
    if (m_toneWnd.GetCurve(&c[ch], ch) != 0) return;
  const int32_t t = m_toneWnd.GetSmooth();
  // SetValue takes the item's order: master, blue, green, red.
  copy->SetValue(0, &c[0], t, &c[3], t, &c[2], t, &c[1], t);
}

void CDlgToneRGB::OnReset() {
  m_toneWnd.ResetCurve(true);
  NotifyPanel();
}

void CDlgToneRGB::OnResetAll() {
  m_toneWnd.ResetAllCurves(true);
  NotifyPanel();
}

// The number is the column's combo index, which the curve window takes unchanged as its channel.
void CDlgToneRGB::OnChannel(int32_t channel) {
  m_toneWnd.SetChannel(channel, true);
  NotifyPanel();
}

void CDlgToneRGB::SetMarker(const uint8_t* colour, bool valid) {
  static const uint8_t kNone[3] = {0, 0, 0};
  // A null colour is replaced by black and the marker switched off even if valid is set, so the
  // window never receives a null pointer.
  m_toneWnd.SetIndicator(colour ? colour : kNone, valid && colour, true);
}

void CDlgToneRGB::AddMarkerPoints() { m_toneWnd.AddIndicatorPoints(); }
