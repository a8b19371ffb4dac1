// A modal message box for a user interface: a topmost popup with the text
// and an OK button, centred on the screen, run in a nested message loop
// until OK is clicked or Enter or Escape is pressed. Its signature is that
// of a message-box handler: a program with a user interface installs it
// with SetMessageBoxHandler(RunModalMessageBox).
//
// It shows nothing while boxes are suppressed (a fault report switches them
// off first, so the fault guard never reaches a box), nor on a thread
// without windows; then the default answer comes back at once. Input for
// other windows is dropped while the box runs.
#pragma once

#include <cstdint>

#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace plat {

int32_t RunModalMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer);

void SetModalMessageBoxesSuppressed(bool suppressed);

// The box shown now on the calling thread (a test presses its keys), none
// when no box runs.
WindowHandle CurrentModalMessageBox();

}  // namespace plat
