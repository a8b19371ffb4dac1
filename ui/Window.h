// Windows of the window layer: objects with a handle, a parent or owner, a
// rectangle, styles and a message procedure, rendered into memory bitmaps.
//
// A window belongs to the thread that created it; its messages go through
// that thread's MessageQueue, and every call below that changes a window
// runs on that thread (SendMessage and PostMessage work from any thread).
// Other objects keep windows by WindowHandle: a handle carries a
// generation, so after destruction IsWindow answers false, sends return 0
// and posts are refused, even when the slot is used again.
//
// Each window has a client bitmap (32 bits, the client size) that GetDC and
// paint contexts draw into; a top-level window's image is its border, its
// client bitmap and its visible children composed on top (Compose), which
// is what a back end shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/DrawingTypes.h"
#include "ui/Icon.h"
#include "ui/Region.h"
#include "ui/WindowMessages.h"

namespace plat {

class Window;
class MessageQueue;
struct Message;

// Slot index in the low 32 bits, generation in the high 32 bits; 0 is no
// window. Fits an LParam, so a handle can travel in a message.
struct WindowHandle {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const WindowHandle&) const = default;
  LParam ToLParam() const { return LParam(value); }
  static WindowHandle FromLParam(LParam l) { return WindowHandle{uint64_t(l)}; }
};

// The insert-after handles of SetWindowPos.
constexpr WindowHandle kHwndTop{0};
constexpr WindowHandle kHwndBottom{1};
constexpr WindowHandle kHwndTopmost{~uint64_t(0)};
constexpr WindowHandle kHwndNoTopmost{~uint64_t(0) - 1};

// The record of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED (lParam points
// to it). A handler of WM_WINDOWPOSCHANGING may change x, y, cx, cy and
// flags before anything moves. x and y are in the parent's client
// coordinates (screen coordinates for a top-level window).
struct WindowPos {
  WindowHandle window;
  WindowHandle insertAfter;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  uint32_t flags = 0;
};

// lParam of WM_GETMINMAXINFO, in pixels of the whole window: the size and
// position of a maximised window and the smallest and largest sizes the
// user may give it. The layer's own addition: the smallest and largest
// aspect (width : height; 0 : 0 for none). A handler changes what it needs.
struct MinMaxInfo {
  Point reserved;
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;  // 0 x 0: no limit
  Point minAspect;
  Point maxAspect;
};

// lParam of WM_CREATE.
struct CreateParams {
  uint32_t exStyle = 0;
  uint32_t style = 0;
  Rect rect;
  WindowHandle parent;
  int32_t id = 0;
  std::string_view title;
};

class Window {
public:
  Window();
  // Destroys the window when it is still alive. Handlers of a derived class
  // no longer run from here: destroy first to let them see WM_DESTROY.
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window on the calling thread. rect is in the parent's
  // client coordinates for a child (kWsChild), in screen coordinates
  // otherwise; parent is the parent of a child and the owner of any other
  // window. Sends WM_CREATE (a -1 answer destroys the window again), then
  // shows the window when kWsVisible is set. False when refused (a child
  // without a live parent, a window that exists already, a refused
  // WM_CREATE).
  bool Create(uint32_t exStyle, std::string_view title, uint32_t style, const Rect& rect, WindowHandle parent,
              int32_t id = 0);
  // Hides it, sends WM_DESTROY to it and then to its children and owned
  // windows (which are destroyed too), drops its timers, capture, focus and
  // activation, ends the handle, then sends WM_NCDESTROY. False when there
  // is no window.
  bool DestroyWindow();

  WindowHandle Handle() const { return handle_; }
  bool IsAlive() const { return bool(handle_); }
  // The window object of a live handle on the calling thread; null for a
  // dead handle or a window of another thread.
  static Window* FromHandle(WindowHandle h);

  uint32_t Style() const { return style_; }
  uint32_t ExStyle() const { return exStyle_; }
  void ModifyStyle(uint32_t remove, uint32_t add) { style_ = (style_ & ~remove) | add; }
  void ModifyExStyle(uint32_t remove, uint32_t add) { exStyle_ = (exStyle_ & ~remove) | add; }
  bool IsChild() const { return (style_ & kWsChild) != 0; }
  bool IsVisible() const;  // this window and every parent visible
  // Enables or disables input to the window; WM_ENABLE (wParam: enabled)
  // when the state changes. Disabling moves the focus out of the window.
  // Answers whether it was disabled before. A window under a disabled
  // parent takes no input either, though its own state stays.
  bool EnableWindow(bool enable);
  bool IsWindowEnabled() const { return handle_ && !(style_ & kWsDisabled); }
  // This window and every parent enabled: the window may take input.
  bool TakesInput() const;
  // The cursor DefWindowProc's WM_SETCURSOR shows over the client area
  // (Arrow unless set).
  CursorShape ClassCursor() const { return classCursor_; }
  void SetClassCursor(CursorShape shape) { classCursor_ = shape; }
  // The class style (kCsDblClks for double clicks).
  uint32_t ClassStyle() const { return classStyle_; }
  void SetClassStyle(uint32_t style) { classStyle_ = style; }
  bool IsTopmost() const { return (exStyle_ & kWsExTopmost) != 0; }
  int32_t Id() const { return id_; }
  // The control id (GetDlgCtrlID); SetDlgCtrlID answers the previous one.
  int32_t GetDlgCtrlID() const { return id_; }
  int32_t SetDlgCtrlID(int32_t id);
  // The first child in window order with the id, none when there is none.
  WindowHandle GetDlgItem(int32_t id) const;
  const std::string& Text() const { return text_; }
  // Also tells a back end (a managed window's title follows).
  void SetText(std::string_view text);

  // The framework's "tooltips enabled" flag: the thread's tooltip control
  // takes its tools from windows that have it (OnToolHitTest).
  void EnableToolTips(bool on) { toolTips_ = on; }
  bool ToolTipsEnabled() const { return toolTips_; }
  // The tool under a client point: its id (-1 for none), its rectangle in
  // client coordinates and its text. The default: the whole client area
  // with the window's text when that is not empty.
  virtual int32_t OnToolHitTest(Point client, Rect* toolRect, std::string* text) const;

  // Parent of a child, else the owner.
  WindowHandle GetParent() const { return parent_; }
  WindowHandle GetOwner() const { return IsChild() ? WindowHandle{} : parent_; }
  // This window for a top-level window, else the top-level window above it.
  Window* GetTopLevel();
  // The children in window order: the order GetWindow walks, tabbing
  // follows and the layer composes in (a later child over an earlier one).
  // A new child comes last; SetWindowPos moves it after a given sibling,
  // to the end (kHwndTop) or to the start (kHwndBottom).
  std::vector<WindowHandle> Children() const;
  // kGwChild: the first child; kGwHwndFirst, kGwHwndLast, kGwHwndNext,
  // kGwHwndPrev: siblings in window order (for a top-level window: the
  // thread's top-level windows, front first); kGwOwner: the owner. None
  // when there is no such window.
  WindowHandle GetWindow(uint32_t relation) const;

  // Screen rectangle of the whole window.
  Rect GetWindowRect() const;
  // {0, 0, width, height} of the client area (inside the border).
  Rect GetClientRect() const;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;

  // WM_WINDOWPOSCHANGING first (its record may be changed), then the
  // change, then WM_WINDOWPOSCHANGED, whose default processing sends WM_MOVE
  // and WM_SIZE when the client moved or changed size. kSwpShowWindow
  // activates a top-level window unless kSwpNoActivate is given.
  bool SetWindowPos(WindowHandle insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
  bool MoveWindow(int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint = true);
  // WM_SHOWWINDOW, then SetWindowPos; kSwShow and kSwShowNormal activate a
  // top-level window. kSwShowMaximized also gives a top-level window the
  // maximised place and size of WM_GETMINMAXINFO and kWsMaximize (WM_SIZE
  // says kSizeMaximized). Answers whether it was visible before.
  bool ShowWindow(int32_t command);
  // The defaults (the screen for the maximised place, no limits; a
  // window without kWsThickFrame keeps its size) after WM_GETMINMAXINFO.
  MinMaxInfo GetMinMaxInfo();

  // The window's icon (a back end shows it); null for none.
  void SetIcon(std::shared_ptr<Icon> icon);
  const std::shared_ptr<Icon>& GetIcon() const { return icon_; }

  // Update region in client coordinates; a null rectangle is the whole
  // client area.
  void InvalidateRect(const Rect* r, bool erase = true);
  void InvalidateRegion(const Region& region, bool erase = true);
  void ValidateRect(const Rect* r);
  // Invalidates (kRdwInvalidate, with kRdwErase or not) or validates
  // (kRdwValidate) the rectangle, the region or, with neither, the client
  // area; kRdwAllChildren does the same to the children under it;
  // kRdwUpdateNow (or kRdwEraseNow) paints them at once. False for no
  // window.
  bool RedrawWindow(const Rect* update, const Region* region, uint32_t flags);
  // Scrolls the client area's pixels (all of it, or scroll) by dx, dy,
  // clipped to clip; the update region moves with them. kSwInvalidate
  // invalidates the uncovered part (kSwErase to erase it), kSwScrollChildren
  // moves the children inside the scrolled area. update and updateRect (may
  // be null) get the uncovered part. Answers whether anything was uncovered.
  bool ScrollWindowEx(int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, Region* update, Rect* updateRect,
                      uint32_t flags);
  // WM_SETREDRAW's state: while off the window and its children get no
  // WM_PAINT (their updates wait).
  bool RedrawEnabled() const { return redraw_; }
  // No WM_PAINT for this window or one under it, nor a present of its
  // drawing (the thread's LockWindowUpdate, WM_SETREDRAW off).
  bool PaintBlocked() const;
  bool GetUpdateRect(Rect* out) const;
  const Region& UpdateRegion() const { return update_; }
  // Sends WM_PAINT at once when the update region is not empty.
  void UpdateWindow();

  // A context on the client bitmap. The client area is marked for
  // composition when it is taken and when ReleaseDC hands it back, so what
  // is drawn outside WM_PAINT reaches the screen at the next present.
  std::unique_ptr<DeviceContext> GetDC();
  void ReleaseDC(std::unique_ptr<DeviceContext> dc);
  // The same for a caller that draws only inside the given part of the
  // client area (client coordinates): only that part is composed again.
  std::unique_ptr<DeviceContext> GetDC(const Rect& drawn);
  void ReleaseDC(std::unique_ptr<DeviceContext> dc, const Region& drawn);
  const std::shared_ptr<Bitmap>& ClientBitmap() const { return client_; }

  // The composed image of a top-level window: its border, its client
  // bitmap and its visible children. Null for a child. Only what changed
  // since the last call is composed again, and each changed rectangle goes
  // to the back end (TopLevelPresented): the parts that were painted (the
  // update region a paint context validated), drawn on through GetDC, or
  // uncovered, moved or shown by a child; the whole image after the
  // top-level window was resized or shown, or after RecomposeAll.
  std::shared_ptr<Bitmap> Compose();
  void RecomposeAll();
  // What Compose would compose again (window coordinates of the top-level
  // window; the whole image is not listed).
  const Region& DirtyRegion() const { return dirty_; }
  // Rectangles (window coordinates of a top-level window) drawn inverted
  // in a half-tone pattern over the composition: a splitter's tracking bar
  // (X11 has no screen context to draw it on). The pixel at (x, y) of a
  // rectangle is XOR-ed with white where x + y is even. Setting them marks
  // the old and the new rectangles for composition. False for a child.
  bool SetXorOverlay(std::vector<Rect> rects);
  const std::vector<Rect>& XorOverlay() const { return xorOverlay_; }

  // Timers of this window by id: a second SetTimer with the same id
  // restarts it. WM_TIMER (wParam = id) is generated when the queue finds
  // no other message. Answers the id, 0 when refused.
  uintptr_t SetTimer(uintptr_t id, uint32_t elapseMs);
  bool KillTimer(uintptr_t id);

  // Delivers one message to WindowProc on this thread.
  LResult SendMessage(uint32_t message, WParam w = 0, LParam l = 0);
  bool PostMessage(uint32_t message, WParam w = 0, LParam l = 0);

  MessageQueue* Queue() const { return queue_; }

  // Reflection: WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR*, WM_HSCROLL and
  // WM_VSCROLL that name this window as the control they come from are
  // offered to it before its parent sees them. A class that handles its
  // own notifications overrides this; true ends the handling with *result
  // and the parent never sees the message. The default takes none.
  virtual bool OnChildNotify(uint32_t message, WParam w, LParam l, LResult* result);

  // Pre-translation of a window class: MessageQueue::Dispatch offers each
  // message to the window it is for and then to each parent up to the
  // top-level window, before the queue's hooks and TranslateMessage; the
  // message may be changed, true consumes it. The default takes none.
  virtual bool PreTranslateMessage(Message& m);

  // Whether a wheel turn with the pointer over this window (or over a
  // window inside it) comes here even while the window has no focus and
  // does not scroll: a control whose value the wheel steps. The default
  // takes none, so that a scrolling parent keeps the turn.
  virtual bool TakesWheelUnderPointer() const { return false; }

protected:
  // Sees every message of the window first. A derived class handles what it
  // needs and passes the rest to its base class's WindowProc; this base
  // gives DefWindowProc.
  virtual LResult WindowProc(uint32_t message, WParam w, LParam l);
  // The default processing: WM_PAINT validates, WM_WINDOWPOSCHANGED sends
  // WM_MOVE and WM_SIZE, WM_CLOSE destroys, WM_MOUSEWHEEL goes up to the
  // parent, WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH use the text,
  // WM_SETFONT / WM_GETFONT keep a font; everything else answers 0.
  LResult DefWindowProc(uint32_t message, WParam w, LParam l);

public:
  // The colour WM_ERASEBKGND's default processing fills with
  // (kColorWindow unless set).
  void SetBackgroundColor(ColorRef c) { background_ = c; }
  ColorRef BackgroundColor() const { return background_; }

  // The font of WM_SETFONT (null: the default GUI font).
  const std::shared_ptr<Font>& WindowFont() const { return font_; }
  void SetWindowFont(std::shared_ptr<Font> font) { font_ = std::move(font); }

  // The window's own shown state, whatever its parents' (IsVisible asks
  // them too).
  bool IsShown() const { return handle_ && visible_; }

private:
  friend class MessageQueue;
  friend class PaintContext;
  friend struct WindowInternals;

  void Resize(int32_t cx, int32_t cy);
  std::unique_ptr<DeviceContext> MakeDC();  // GetDC without the marking
  // Adds a screen rectangle, or a rectangle of this window's client area,
  // to its top-level window's dirty region.
  void MarkScreenDirty(const Rect& screen);
  void MarkClientDirty(const Rect& client);
  Rect ClientRectInWindow() const;  // the client area inside the window rectangle

  WindowHandle handle_;
  WindowHandle parent_;
  MessageQueue* queue_ = nullptr;
  uint32_t style_ = 0;
  uint32_t exStyle_ = 0;
  int32_t id_ = 0;
  uint32_t classStyle_ = 0;
  CursorShape classCursor_ = CursorShape::Arrow;
  bool redraw_ = true;
  bool toolTips_ = false;
  bool visible_ = false;
  std::string text_;
  Rect rect_;  // parent's client coordinates for a child, screen coordinates otherwise
  Region update_;
  bool erase_ = false;
  std::shared_ptr<Bitmap> client_;
  std::shared_ptr<Bitmap> composed_;
  std::shared_ptr<Font> font_;
  std::shared_ptr<Icon> icon_;
  ColorRef background_ = 0xFFFFFF;
  bool composeAll_ = true;
  Region dirty_;
  std::vector<Rect> xorOverlay_;
};

// WM_PAINT's context: clipped to the update region, which it validates.
// Its end marks the painted region for composition.
class PaintContext {
public:
  explicit PaintContext(Window& window);
  ~PaintContext();
  PaintContext(const PaintContext&) = delete;
  PaintContext& operator=(const PaintContext&) = delete;
  DeviceContext& Dc() { return *dc_; }
  // The bounds of the region being painted, client coordinates.
  const Rect& PaintRect() const { return paint_; }

private:
  Window& window_;
  std::unique_ptr<DeviceContext> dc_;
  Rect paint_;
};

// Flags WM_WINDOWPOSCHANGED's record carries besides the caller's: the
// client area did not move / did not change size.
enum : uint32_t {
  kSwpNoClientSize = 0x0800,
  kSwpNoClientMove = 0x1000,
};

// The record of WM_NOTIFY (lParam points to it; wParam is idFrom).
struct NotifyHeader {
  WindowHandle from;
  uintptr_t idFrom = 0;
  uint32_t code = 0;
};

// WM_COMMAND from a control: (id, code) in wParam, the control in lParam.
LResult SendCommand(WindowHandle to, int32_t id, uint32_t code, WindowHandle control);
// WM_NOTIFY with header (wParam: its idFrom).
LResult SendNotify(WindowHandle to, NotifyHeader& header);
// The control that a WM_COMMAND, WM_CTLCOLOR*, WM_HSCROLL or WM_VSCROLL
// names in lParam (none for a menu or accelerator command).
inline WindowHandle ControlOfLParam(LParam l) { return WindowHandle::FromLParam(l); }

// One message number per name for the whole process, from
// kWmRegisteredFirst up; the same name answers the same number. 0 for an
// empty name or when the numbers are used up.
uint32_t RegisterWindowMessage(std::string_view name);

// One window of the calling thread whose painting waits (GetDC output is
// thrown away) until it is unlocked with a null handle, when it and its
// children are invalidated. False when another window is locked already.
bool LockWindowUpdate(WindowHandle h);

// Handle-based forms, usable from any thread.
bool IsWindow(WindowHandle h);
// Same thread only: the window's own methods.
bool EnableWindow(WindowHandle h, bool enable);
bool IsWindowEnabled(WindowHandle h);
WindowHandle GetWindow(WindowHandle h, uint32_t relation);
WindowHandle GetDlgItem(WindowHandle parent, int32_t id);
int32_t GetDlgCtrlID(WindowHandle h);
// Same thread: a call of the window procedure. Another thread: waits until
// that thread has handled it (the wait keeps delivering messages sent to
// the caller). 0 for a dead handle or when the window dies first.
LResult SendMessage(WindowHandle h, uint32_t message, WParam w = 0, LParam l = 0);
// The same with a limit: false, the message taken back undelivered, when
// the window's thread has not begun to handle it within timeoutMs (or the
// handle is dead); true and *result once handled. A message whose handling
// has begun is waited for to its end.
bool SendMessageTimeout(WindowHandle h, uint32_t message, WParam w, LParam l, int32_t timeoutMs, LResult* result);
// Queued for the window's thread; false for a dead handle.
bool PostMessage(WindowHandle h, uint32_t message, WParam w = 0, LParam l = 0);

// Capture of the calling thread: mouse input goes to the capture window
// wherever the pointer is. SetCapture answers the previous holder; the
// loser gets WM_CAPTURECHANGED.
WindowHandle SetCapture(WindowHandle h);
WindowHandle GetCapture();
bool ReleaseCapture();

// Activation of the calling thread: WM_ACTIVATE (kWaInactive, the new one)
// to the window that loses it, then (kWaActive or kWaClickActive, the old
// one) to the new one, which also gets the focus. A handler may call
// SetActiveWindow again inside its WM_ACTIVATE. Children activate their
// top-level window.
WindowHandle SetActiveWindow(WindowHandle h);
WindowHandle GetActiveWindow();
// Focus of the calling thread: WM_KILLFOCUS (wParam = the new one) to the
// old, WM_SETFOCUS (wParam = the old one) to the new. Answers the old one.
WindowHandle SetFocus(WindowHandle h);
WindowHandle GetFocus();

// The deepest visible, enabled window of the calling thread under a screen
// point (topmost windows first, then the others in their order).
WindowHandle WindowFromPoint(Point screen);

// Screen size (the headless screen's, or the display's), border 1 pixel,
// cursor 32 x 32.
int32_t GetSystemMetrics(int32_t index);
// Sets the screen size the metrics report (a back end does at start).
void SetScreenMetrics(int32_t width, int32_t height);
// Where windows are placed: the back end's work area (the screen without a
// window manager's panels) inside the screen, else the whole screen.
Rect GetWorkArea();
// A rectangle moved inside the work area; one larger than the area keeps
// its top-left corner (a caption, the first controls) inside.
Rect KeptInWorkArea(const Rect& r);
// Where a window of that size with no place of its own opens: centred over
// a shown owner (the top-level window it belongs to), else over the work
// area, and kept inside the work area.
Rect PlacedOver(const Window* owner, int32_t width, int32_t height);
// The user's setting of exchanged primary and secondary mouse buttons that
// kSmSwapButton reports (off until set).
void SetSwapMouseButtons(bool swapped);

}  // namespace plat
