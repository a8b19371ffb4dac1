// Accelerator tables: keys that give a command without a menu.
//
// An entry with kFVirtKey matches a WM_KEYDOWN or WM_SYSKEYDOWN of its
// virtual key when the Shift, Control and Alt keys are down exactly as
// kFShift, kFControl and kFAlt say (F1-F12 alone, Ctrl+O, Ctrl+Shift+S,
// Shift+F10...); an entry without it matches a WM_CHAR (WM_SYSCHAR with
// kFAlt) of its character code. Repeats match too. TranslateAccelerator
// sends the window WM_COMMAND with the entry's command in the low word and
// 1 in the high word (lParam 0), and answers true: the key is consumed.
// The first matching entry wins.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace plat {

struct Accelerator {
  uint8_t flags = 0;     // kFVirtKey, kFShift, kFControl, kFAlt
  uint16_t key = 0;      // a virtual key, or a character code
  uint16_t command = 0;  // the WM_COMMAND id
};

class AcceleratorTable {
public:
  AcceleratorTable() = default;
  explicit AcceleratorTable(std::vector<Accelerator> entries) : entries_(std::move(entries)) {}
  const std::vector<Accelerator>& Entries() const { return entries_; }
  // The entry a key or character message matches, null for none.
  const Accelerator* Match(const Message& m) const;

private:
  std::vector<Accelerator> entries_;
};

bool TranslateAccelerator(WindowHandle window, const AcceleratorTable& table, const Message& m);

// Puts table ahead of the calling thread's pre-translation hooks for the
// keys of window's top-level window and the windows inside it (keys of
// other windows, a modal dialog's among them, pass). Answers the hook's
// id for MessageQueue::RemovePreTranslateHook.
int32_t InstallAccelerators(WindowHandle window, std::shared_ptr<const AcceleratorTable> table);

// Whether h is the top-level window top or a window inside it.
bool IsWithinTopLevel(WindowHandle h, WindowHandle top);

}  // namespace plat
