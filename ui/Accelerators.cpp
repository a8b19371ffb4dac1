// Accelerator tables: matching key messages and the hook that puts a table
// ahead of the other pre-translation hooks.
#include "ui/Accelerators.h"

#include "ui/KeyState.h"

namespace plat {

const Accelerator* AcceleratorTable::Match(const Message& m) const {
  const bool keyDown = m.message == kWmKeyDown || m.message == kWmSysKeyDown;
  const bool character = m.message == kWmChar || m.message == kWmSysChar;
  if (!keyDown && !character) return nullptr;
  const bool shift = (GetKeyState(kVkShift) & 0x8000) != 0;
  const bool control = (GetKeyState(kVkControl) & 0x8000) != 0;
  const bool alt = (GetKeyState(kVkMenu) & 0x8000) != 0 || (uint32_t(m.lParam) & (1u << 29)) != 0;
  for (const Accelerator& a : entries_) {
    if (a.flags & kFVirtKey) {
      if (!keyDown || m.wParam != a.key) continue;
      if (shift != ((a.flags & kFShift) != 0) || control != ((a.flags & kFControl) != 0) ||
          alt != ((a.flags & kFAlt) != 0))
        continue;
      return &a;
    }
    if (!character || m.wParam != a.key) continue;
    if (alt != ((a.flags & kFAlt) != 0)) continue;
    return &a;
  }
  return nullptr;
}

bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table, const Message& m) {
  const Accelerator* a = table.Match(m);
  if (!a || !IsWindow(window)) return false;
  plat::SendMessage(window, kWmCommand, MakeCommandWParam(a->command, 1), 0);
  return true;
}

bool IsWithinTopLevel(WindowHandle h, WindowHandle top) {
  Window* w = Window::FromHandle(h);
  Window* t = w ? w->GetTopLevel() : nullptr;
  return t && t->Handle() == top;
}

int32_t InstallAccelerators(WindowHandle window, std::shared_ptr<const AcceleratorTable> table) {
  return MessageQueue::Current().AddPreTranslateHookFirst([window, table](Message& m) {
    Window* w = table ? Window::FromHandle(window) : nullptr;
    Window* top = w ? w->GetTopLevel() : nullptr;
    if (!top || !IsWithinTopLevel(m.window, top->Handle())) return false;
    return TranslateAccelerator(window, *table, m);
  });
}

}  // namespace plat
