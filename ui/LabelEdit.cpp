// The label editor's keys and focus.
#include "ui/LabelEdit.h"

namespace plat {

LResult LabelEdit::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmGetDlgCode: return Edit::WindowProc(message, w, l) | kDlgcWantAllKeys;
    case kWmKeyDown:
      if (w == WParam(kVkReturn) || w == WParam(kVkEscape)) {
        if (onEnd) onEnd(w == WParam(kVkReturn) ? End::Return : End::Escape);
        return 0;
      }
      break;
    case kWmChar:
      if (w == 0x0D || w == 0x1B) return 0;
      break;
    case kWmKillFocus: {
      LResult r = Edit::WindowProc(message, w, l);
      if (onEnd) onEnd(End::KillFocus);
      return r;
    }
    default: break;
  }
  return Edit::WindowProc(message, w, l);
}

}  // namespace plat
