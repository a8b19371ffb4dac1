// A popup window that never keeps the activation.
#include "QonBasicLibs/QonY/ui/QonYPopupWnd.h"

// Creates an owned popup that, when activated, makes the window named in the message's l parameter
// active again. If that is null, the popup itself or no longer a window, the base class handles
// the message.
bool QonYPopupWnd::Create(plat::WindowHandle owner, const plat::Rect& rect, std::string_view name, uint32_t style) {
  owner_ = owner;
  return plat::Window::Create(0, name, style, rect, owner);
}

plat::LResult QonYPopupWnd::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmActivate && plat::LoWord(w) != plat::kWaInactive) {
    plat::WindowHandle other = plat::WindowHandle::FromLParam(l);
    if (other && other != Handle() && plat::IsWindow(other)) {
      plat::SetActiveWindow(other);
      return 0;
    }
  }
  return plat::Window::WindowProc(message, w, l);
}
