// What a display back end hears from the window layer. The headless layer
// needs none; a back end installs itself for the process and mirrors the
// top-level windows of the threads that use it.
#pragma once

#include "ui/Bitmap.h"
#include "ui/Cursor.h"
#include "ui/Region.h"
#include "ui/Window.h"

namespace plat {

class WindowBackend {
public:
  virtual ~WindowBackend() = default;
  // A top-level window came or went (called on the window's thread).
  virtual void TopLevelCreated(Window& window) { (void)window; }
  virtual void TopLevelDestroyed(WindowHandle window) { (void)window; }
  // Its rectangle, visibility or order changed.
  virtual void TopLevelChanged(Window& window) { (void)window; }
  // Its composed image changed within dirty (window coordinates).
  virtual void TopLevelPresented(Window& window, const Bitmap& image, const Rect& dirty) {
    (void)window, (void)image, (void)dirty;
  }
  // Its icon changed.
  virtual void TopLevelIconChanged(Window& window) { (void)window; }
  // Its shape changed: only shape (window coordinates) shows (a drag
  // image's mask).
  virtual void TopLevelShapeChanged(Window& window, const Region& shape) { (void)window, (void)shape; }
  // Its title changed.
  virtual void TopLevelTextChanged(Window& window) { (void)window; }
  // A modal loop started (modal) or ended for it.
  virtual void TopLevelModalChanged(Window& window, bool modal) { (void)window, (void)modal; }
  // The calling thread's capture moved to window (none: released).
  virtual void CaptureChanged(WindowHandle window) { (void)window; }
  // A menu's tracking holds the keyboard for window (none: released).
  virtual void KeyboardGrabChanged(WindowHandle window) { (void)window; }
  // The work area a window manager announces (the screen without its
  // panels), in screen coordinates; false when there is none.
  virtual bool WorkArea(Rect* out) {
    (void)out;
    return false;
  }
};

// Null removes it. The caller keeps it alive while installed.
void SetWindowBackend(WindowBackend* backend);
WindowBackend* GetWindowBackend();

}  // namespace plat
