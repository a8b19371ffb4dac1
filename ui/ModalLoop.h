// Modal loops: a nested message loop for a dialog, a menu or a drag,
// run on the thread that owns the window until EndModalLoop ends it.
//
// While a dialog's loop runs, its owner chain (the owner's top-level
// window, that window's owner and so on) is disabled, so it takes no
// input; after the loop those it disabled are enabled again and the first
// owner is activated. Loops nest: each ends on its own EndModalLoop. A
// WM_QUIT that arrives ends the loop it arrives in and is posted again,
// so each outer loop ends in turn and the thread's main loop sees it.
// Messages sent from other threads are delivered in every loop (the loop
// waits through MessageQueue::Get). Keys go through the pre-translation
// hooks and TranslateMessage (MessageQueue::Dispatch).
#pragma once

#include <cstdint>

#include "ui/Window.h"

namespace plat {

enum : uint32_t {
  kModalDisableOwners = 0x0001,  // a dialog's loop (menus and drags leave them)
  kModalShowWindow = 0x0002,     // shows the window when the loop starts
  kModalOnlyThisWindow = 0x0004, // drops mouse and key input for other windows
};

// Answers EndModalLoop's result, or -1 when the window was destroyed or a
// WM_QUIT came first (or the window is not one of the calling thread's).
int32_t RunModalLoop(WindowHandle window, uint32_t flags);
// Ends the innermost loop of window with result (any loop of the thread
// may be ended, the loop returns when the loops inside it have). False
// when no loop runs for it.
bool EndModalLoop(WindowHandle window, int32_t result);
// Whether a loop runs for window on the calling thread.
bool IsInModalLoop(WindowHandle window);
// How many loops run on the calling thread.
int32_t ModalLoopDepth();

// Called as a dialog's loop (kModalDisableOwners) starts, before its window
// shows: a program puts away what would stand in front of the dialog (a
// start-up picture). Null: none.
using ModalStartHook = void (*)(WindowHandle window);
void SetModalStartHook(ModalStartHook hook);

}  // namespace plat
