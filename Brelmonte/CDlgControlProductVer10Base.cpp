// What the develop control panel stands on and what it asks of its pages and
// tool windows.
#include "Brelmonte/CDlgControlProductVer10Base.h"

#include "QonG/QonGKeyAssign.h"
#include "ui/ControlMessages.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

namespace {

// The function-local static is built on first use, so a factory can be installed even while other
// static objects are still being initialised. Until then it is an empty std::function.
CDlgControlProduct::WindowFactory& DefaultFactory() {
  static CDlgControlProduct::WindowFactory factory;
  return factory;
}

// The high bit of the key state means the key is down; the low bit is only the toggle state and is
// masked out.
bool Held(int32_t vk) { return (plat::GetKeyState(vk) & 0x8000) != 0; }

}  // namespace

// The modifiers are tested in the order Ctrl, Alt, Shift, and each branch returns, so a later one
// can rely on the earlier keys being up. Ctrl+C gives 12 + 2 = 14.
int32_t KeyToAssignIndex(uint32_t virtualKey, int64_t keyData) {
  using K = QonGEnvironmentBase;
  if ((uint64_t(keyData) & (uint64_t{1} << 30)) != 0) return -1;  // auto-repeated
  const int32_t vk = int32_t(virtualKey);
  const bool ctrl = Held(plat::kVkControl), shift = Held(plat::kVkShift), alt = Held(plat::kVkMenu);
  // Shift is not looked at here, so Shift+F3 gives 2 just as F3 does.
  if (vk >= plat::kVkF1 && vk < plat::kVkF1 + 12) return ctrl || alt ? -1 : K::KEY_F1 + (vk - plat::kVkF1);
  if (ctrl) {
    if (vk >= 'A' && vk <= 'Z') return alt ? -1 : K::KEY_CTRL_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') {
      if (alt) return vk == '0' ? K::KEY_ALT_CTRL_0 : -1;
      return K::KEY_CTRL_0 + (vk - '0');
    }
    if (alt) return -1;
    switch (vk) {
      case plat::kVkOemPlus:
      case plat::kVkAdd: return K::KEY_CTRL_PLUS;
      case plat::kVkOemMinus:
      case plat::kVkSubtract: return K::KEY_CTRL_MINUS;
      case plat::kVkLeft: return K::KEY_CTRL_LEFT;
      case plat::kVkUp: return K::KEY_CTRL_UP;
      case plat::kVkRight: return K::KEY_CTRL_RIGHT;
      case plat::kVkDown: return K::KEY_CTRL_DOWN;
      default: return -1;
    }
  }
  if (alt) return -1;
  // With Shift held only these five keys count; Shift+Home gives -1 and not the index of Home.
  if (shift) {
    switch (vk) {
      case plat::kVkLeft: return K::KEY_SHIFT_LEFT;
      case plat::kVkUp: return K::KEY_SHIFT_UP;
      case plat::kVkRight: return K::KEY_SHIFT_RIGHT;
      case plat::kVkDown: return K::KEY_SHIFT_DOWN;
      case plat::kVkDelete: return K::KEY_SHIFT_DELETE;
      default: return -1;
    }
  }
  switch (vk) {
    case plat::kVkPrior: return K::KEY_PAGE_UP;
    case plat::kVkNext: return K::KEY_PAGE_DOWN;
    case plat::kVkEnd: return K::KEY_END;
    case plat::kVkHome: return K::KEY_HOME;
    case plat::kVkDelete: return K::KEY_DELETE;
    default: return -1;
  }
}

// The window goes while this class is still whole, so its WindowProc still gets WM_DESTROY and can
// stop the hover timer.
CComboBox4CtrlProduct::~CComboBox4CtrlProduct() { DestroyWindow(); }

bool CComboBox4CtrlProduct::PreTranslateMessage(plat::Message& m) {
  // A dropped list takes its own keys first (the combo's own
  // pre-translation, below); a closed one steps by the arrows and hands
  // the keys assigned to functions to the panel.
  const bool dropped = m.window == Handle() && SendMessage(plat::kCbGetDroppedState) == 1;
  if (!dropped && m.message == plat::kWmKeyDown && m.window == Handle()) {
    const uint32_t vk = uint32_t(m.wParam);
    // The range test relies on the virtual keys running left, up, right, down without a gap.
    if (vk >= plat::kVkLeft && vk <= plat::kVkDown && !Held(plat::kVkControl)) {
      const int32_t count = int32_t(SendMessage(plat::kCbGetCount));
      const int32_t current = int32_t(SendMessage(plat::kCbGetCurSel));
      const bool back = vk == plat::kVkLeft || vk == plat::kVkUp;
      int32_t next = back ? current - 1 : current + 1;
      // The upper bound comes first so that an empty list, where it yields -1, still ends at 0. On
      // the last of 5 rows, Down gives 5 and then 4; with no selection, Up gives -2 and then 0.
      if (next > count - 1) next = count - 1;
      if (next < 0) next = 0;
      if (count > 0) SendMessage(plat::kCbSetCurSel, plat::WParam(next));
      // CB_SETCURSEL sends no notification of its own, so the parent is told by hand.
      plat::PostMessage(GetParent(), plat::kWmCommand,
                        plat::MakeWParam(uint16_t(GetDlgCtrlID()), uint16_t(plat::kCbnSelChange)),
                        Handle().ToLParam());
      return true;
    }
    if (KeyToAssignIndex(vk, int64_t(m.lParam)) != -1) {
      plat::PostMessage(GetParent(), m.message, m.wParam, m.lParam);
      return true;
    }
  }
  return QonNResizeComboBox::PreTranslateMessage(m);
}

void CComboBox4CtrlProduct::ForwardListColour(std::initializer_list<CComboBox4CtrlProduct*> combos, plat::WParam w,
                                              plat::LParam l) {
  for (CComboBox4CtrlProduct* c : combos)
    if (c && c->m_hoverPreview && c->IsAlive() && c->SendMessage(plat::kCbGetDroppedState) == 1)
      c->SendMessage(plat::kWmCtlColorListBox, w, l);
}

void CComboBox4CtrlProduct::CheckClosed() {
  // m_dropped is set only when the open list asks for its colours, and clearing it below makes
  // each closing reported once.
  if (!m_hoverPreview || !m_dropped || !IsAlive()) return;
  if (SendMessage(plat::kCbGetDroppedState) == 1) return;
  m_dropped = 0;
  if (m_hoverTimer) KillTimer(kHoverTimerId);
  m_hoverTimer = 0;
  m_hoverIndex = -1;
  plat::PostMessage(GetParent(), kHoverMessage, plat::WParam(Handle().ToLParam()), 1);
}

plat::LResult CComboBox4CtrlProduct::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmSetFocus:
      // Taking the focus back below sends another WM_SETFOCUS; the flag keeps that one from
      // switching the page again.
      if (m_owner && !m_inFocusNotify) {
        m_inFocusNotify = 1;
        const plat::WindowHandle self = Handle();
        m_owner->SelectPageForCombo(this);
        // The page switch may move the focus; the combo keeps it.
        if (plat::IsWindow(self) && plat::GetFocus() != self) plat::SetFocus(self);
        m_inFocusNotify = 0;
      }
      break;
    // The open list asks for its colours as it repaints, which serves here as the sign that the
    // highlighted row may have moved.
    case plat::kWmCtlColorListBox:
      if (m_hoverPreview) {
        m_dropped = SendMessage(plat::kCbGetDroppedState) == 1 ? 1 : 0;
        if (m_dropped) {
          const int32_t row = int32_t(plat::SendMessage(plat::WindowHandle::FromLParam(l), plat::kLbGetCurSel));
          // Repaints on the same row leave a running timer alone, so they do not prolong the wait.
          // Once it has fired, the next repaint arms it again, and the parent can hear of the same
          // row twice.
          if (row != m_hoverIndex || m_hoverTimer == 0) {
            // The pointer moved to another row: the rest starts again.
            m_hoverIndex = row;
            if (m_hoverTimer) KillTimer(kHoverTimerId);
            m_hoverTimer = int32_t(SetTimer(kHoverTimerId, kHoverDelayMs));
          }
        } else {
          m_hoverIndex = -1;
        }
      }
      return 0;
    case plat::kWmTimer:
      if (w == kHoverTimerId) {
        // Window timers repeat until killed, so this makes it fire once per rest.
        KillTimer(kHoverTimerId);
        m_hoverTimer = 0;
        plat::PostMessage(GetParent(), kHoverMessage, plat::WParam(Handle().ToLParam()), 0);
        return 0;
      }
      break;
    case plat::kWmDestroy:
      if (m_hoverTimer) KillTimer(kHoverTimerId);
      m_hoverTimer = 0;
      break;
    default: break;
  }
  // The base class runs first because its handling may be what closes the list; CheckClosed then
  // sees the new state.
  const plat::LResult r = QonNResizeComboBox::WindowProc(message, w, l);
  if (message == plat::kWmWindowPosChanging || message == plat::kWmCaptureChanged || message == plat::kWmPaint ||
      message == plat::kWmLButtonUp || message == plat::kWmLButtonDown || message == plat::kWmKeyDown)
    CheckClosed();
  return r;
}

uint32_t CDlgControlProduct::TemplateOf(int32_t kind) {
  // The entries follow the order of WindowKind, so a new kind needs its entry at the same
  // position; kExifInfo, 8, gives 439.
  static constexpr uint32_t kTemplates[kWindowKindCount] = {147, 205, 206, 207, 208, 209, 161, 438, 439, 168, 171};
  return kind >= 0 && kind < kWindowKindCount ? kTemplates[kind] : 0;
}

// This reaches only panels constructed afterwards, since each one copies the factory in its
// constructor.
void CDlgControlProduct::SetDefaultWindowFactory(WindowFactory factory) { DefaultFactory() = std::move(factory); }

CDlgControlProduct::CDlgControlProduct(BrelmonteMain* owner) : BrelmonteControl(owner), m_windowFactory(DefaultFactory()) {}

CDlgControlProduct::~CDlgControlProduct() {
  m_developParamRef.SetLocked(nullptr);
  ReleaseWindow(m_hotPixelDlg);
  ReleaseWindow(m_hilightDlg);
  ReleaseWindow(m_thirdDlg);
  ReleaseWindow(m_rgbToneDlg);
  ReleaseWindow(m_toneDlg);
}

CDlgControlProductWindow* CDlgControlProduct::MakeWindowObject(int32_t kind) {
  // Calling an empty std::function would throw, hence the test.
  return m_windowFactory ? m_windowFactory(kind, *this) : nullptr;
}

CDlgControlProductWindow* CDlgControlProduct::HeldWindow(const QonZObjRef& holder) {
  // The cast is unchecked, so the holder must contain a page or tool window, never the parameter
  // set of m_developParamRef.
  return static_cast<CDlgControlProductWindow*>(holder.object);
}

bool CDlgControlProduct::IsHeldWindowVisible(const QonZObjRef& holder) {
  CDlgControlProductWindow* w = HeldWindow(holder);
  plat::Window* window = w ? w->GetPanelWindow() : nullptr;
  return window && window->IsAlive() && window->IsVisible();
}

void CDlgControlProduct::ReleaseWindow(QonZObjRef& holder) {
  // The window is destroyed explicitly before the reference is dropped, so it closes even if
  // something else still holds the counted object.
  if (CDlgControlProductWindow* w = HeldWindow(holder))
    if (plat::Window* window = w->GetPanelWindow(); window && window->IsAlive()) window->DestroyWindow();
  holder.SetLocked(nullptr);
}
