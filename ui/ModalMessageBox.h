// A modal message box for a user interface: a topmost captioned popup
// (a managed dialog on X11) with the caption, the icon, the text and the
// buttons, centred over the window it belongs to (the active one, else the
// largest shown top-level window; the work area when none is shown) and
// kept inside the work area, run in a modal loop (the active window
// disabled meanwhile) until a button is chosen: a click, or
// Enter for the focused button (the default one at first; Tab and the
// arrow keys move the focus), Escape for Cancel (OK in an OK box), the
// close box for Cancel. A program with a user interface installs it with
// SetMessageBoxRequestHandler(RunModalMessageBoxRequest); the plain form
// shows an OK box.
//
// It shows nothing while boxes are suppressed (a fault report switches them
// off first, so the fault guard never reaches a box), nor on a thread
// without windows; then the default answer comes back at once. Input for
// other windows is dropped while the box runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "ui/Window.h"

namespace plat {

int32_t RunModalMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer);
int32_t RunModalMessageBoxRequest(const MessageBoxRequest& request);

void SetModalMessageBoxesSuppressed(bool suppressed);

// The box shown now on the calling thread (a test presses its keys), none
// when no box runs.
WindowHandle CurrentModalMessageBox();

// What a shown box draws, for the window tree tests read: its text (id 0,
// the text's rectangle), then its buttons (id the button's answer, its
// rectangle and label), client coordinates. Empty for any other window.
struct ModalMessageBoxPart {
  int32_t id;
  Rect rect;
  std::string text;
};
std::vector<ModalMessageBoxPart> ModalMessageBoxParts(WindowHandle box);

}  // namespace plat
