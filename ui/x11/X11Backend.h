// The Xlib back end of the window layer: one X window per top-level
// window. A window with a caption (kWsCaption), or any top-level window
// that is not a popup, is managed: its title in UTF-8 (_NET_WM_NAME and
// WM_NAME), WM_CLASS "brelmonte", WM_TRANSIENT_FOR its owner and
// _NET_WM_WINDOW_TYPE_DIALOG when it has one (or is a popup),
// _NET_WM_WINDOW_TYPE_NORMAL otherwise, WM_NORMAL_HINTS from
// WM_GETMINMAXINFO (with the static gravity: the place asked for and the
// place kept are the window's own, its manager's frame round it),
// _NET_WM_STATE with MODAL while a modal loop runs for it and MAXIMIZED_*
// for kWsMaximize (a change of it on a shown window asked of the manager,
// a change the manager makes followed into kWsMaximize; a frame window
// shown maximised under a manager starts at its normal rectangle, which
// the manager gives back on restoring), its icon as _NET_WM_ICON, and
// WM_DELETE_WINDOW coming back as WM_CLOSE. Popups without a caption
// (menus, tips, list drops) are override-redirect, never managed or
// focused. Child windows drawn by the layer into their
// top-level's image, which reaches the X window through MIT-SHM when the
// server offers it and through XPutImage otherwise.
//
// Events become layer input on the thread that installed the back end:
// Expose repaints from the composed image, ConfigureNotify follows moves
// made by a window manager, buttons 1-3 are the mouse buttons and 4/5
// wheel notches, motion, keys (through the keysym table in the source;
// key messages carry the character the keyboard typed, any Unicode one,
// through the input method of XMODIFIERS (or Xlib's own for the locale)
// when one opens, and TranslateMessage makes WM_CHAR of it; the rest of a
// string an input method commits comes as kVkPacket keys; the input
// method's preedit comes as composition messages, see InputMethod.h),
// focus and WM_DELETE_WINDOW (WM_CLOSE). Capture grabs the pointer; the
// cursor shape shown (the wait cursor among them) is set on every X window
// by the UI thread, whichever thread changed it. The
// thread waits on the X connection and an eventfd together, so timers and
// messages sent or posted from other threads wake it.
//
// Installed, it is also the clipboard's back end (the CLIPBOARD selection:
// UTF-8 text as UTF8_STRING, text/plain;charset=utf-8, STRING and TEXT; a
// file list as text/uri-list and x-special/gnome-copied-files; the
// program's own formats as application/x-brelmonte.<name>; TARGETS,
// TIMESTAMP, MULTIPLE and INCR; reads of other programs' data bounded by
// the clipboard limits; ownership changes through XFixes) and the drag and
// drop back end (XDND version 5, every window XdndAware, the data through
// XdndSelection). The input method is opened through an instantiate
// callback, so a server started or restarted later is picked up; without
// one Xlib's own method composes dead keys.
//
// Xlib is used from the installing thread only; that thread owns the
// windows the back end shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/Bitmap.h"
#include "ui/WindowBackend.h"

namespace plat {

class X11Backend : public WindowBackend {
public:
  // Sets up the locale (SetUpLocale), then opens the display (null name:
  // $DISPLAY); null when it cannot be opened.
  static std::unique_ptr<X11Backend> Open(const char* displayName);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;

  // What the process does when its connection to a display breaks (the
  // server ended, a logout): Xlib's own answer calls exit(), which runs
  // the static destructors while other threads still use what they
  // destroy. The handler runs on the thread whose Xlib call found the
  // break and must not return; should it, the process ends by _exit(1).
  // Null gives Xlib's own answer back. For every display of the process.
  using DisplayLostHandler = void (*)();
  static void SetDisplayLostHandler(DisplayLostHandler handler);
  X11Backend& operator=(const X11Backend&) = delete;

  // Becomes the process's back end and the calling thread's queue waiter,
  // and sets the screen metrics to the display's. Uninstall undoes it
  // (the destructor too).
  void Install();
  void Uninstall();

  // The X window of a top-level window, 0 when it has none.
  unsigned long XWindowOf(WindowHandle window) const;
  // The top-level window of an X window, none when unknown.
  WindowHandle WindowOfX(unsigned long xwindow) const;

  // Whether the server offers MIT-SHM and it is used for blits. A false
  // SetUseShm forces XPutImage (as QON_X11_NO_SHM=1 in the environment
  // does at start).
  bool ShmAvailable() const;
  void SetUseShm(bool use);
  bool UsingShm() const;

  // Copies part of a 32-bit bitmap onto an X window at its own position,
  // by the current method, and waits until the server has done it. False
  // for a bitmap of another depth or a failed transfer.
  bool Blit(unsigned long xwindow, const Bitmap& image, const Rect& area);

  // Whether an input method is open (key presses are looked up through it),
  // whether it is a server's (XMODIFIERS) rather than Xlib's own, and the
  // XIM style of its contexts.
  bool InputMethodOpen() const;
  bool InputMethodFromServer() const;
  unsigned long InputMethodStyle() const;

  // Turns every pending X event into layer input.
  void ProcessEvents();
  // XSync.
  void Sync();
  // The Xlib Display* of the connection.
  void* NativeDisplay() const;
  int32_t ScreenWidth() const;
  int32_t ScreenHeight() const;

  // WindowBackend.
  void TopLevelCreated(Window& window) override;
  void TopLevelDestroyed(WindowHandle window) override;
  void TopLevelChanged(Window& window) override;
  void TopLevelPresented(Window& window, const Bitmap& image, const Rect& dirty) override;
  void TopLevelTextChanged(Window& window) override;
  // XShape: the bounding shape of the region, no input shape (a drag image).
  void TopLevelShapeChanged(Window& window, const Region& shape) override;
  void TopLevelIconChanged(Window& window) override;
  void TopLevelModalChanged(Window& window, bool modal) override;
  bool WorkArea(Rect* out) override;
  void CaptureChanged(WindowHandle window) override;
  // A menu's tracking grabs the keyboard for its popup.
  void KeyboardGrabChanged(WindowHandle window) override;

  struct Impl;

private:
  X11Backend();
  std::unique_ptr<Impl> impl_;
};

// Whether a top-level window of that style becomes a managed X window.
bool IsManagedStyle(uint32_t style);

// The virtual-key code of an X keysym, 0 for keys the layer does not know.
int32_t VirtualKeyFromKeysym(unsigned long keysym);
// The character of a keysym (Latin-1 and Unicode keysyms), 0 for none.
uint32_t CharacterOfKeysym(unsigned long keysym);

}  // namespace plat
