// The Xlib back end: X windows for top-level windows, image transfer by
// MIT-SHM or XPutImage, event translation and the combined wait.
#include "ui/x11/X11Backend.h"

// Our headers before Xlib's, whose macros (None, True, Status...) would
// otherwise reach them.
#include "ui/ComboBox.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"
#include "ui/FrameWindow.h"
#include "ui/ListView.h"
#include "ui/ModalMessageBox.h"
#include "ui/PopupMenu.h"
#include "ui/ToolBar.h"
#include "ui/KeyState.h"
#include "ui/InputMethod.h"
#include "platform/Locale.h"
#include "ui/MessageQueue.h"
#include "ui/WindowInternal.h"

namespace plat {
// Xlib defines CursorShape as a macro: the layer's type under another name.
using CursorKind = CursorShape;
}  // namespace plat

#include "ui/x11/X11Parts.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// Errors of requests that may fail harmlessly (focus on an unmapped
// window, a refused shared-memory attach) are recorded, not fatal.
int g_lastXError = 0;
int OnXError(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code;
  return 0;
}

std::atomic<X11Backend::DisplayLostHandler> g_displayLost{nullptr};
int OnXIOError(Display*) {
  if (const X11Backend::DisplayLostHandler handler = g_displayLost.load()) handler();
  ::_exit(1);
}

// The cursor may change on any thread; the UI thread applies it.
std::atomic<bool> g_cursorChanged{false};
std::atomic<int> g_cursorWakeFd{-1};
void OnCursorChanged(CursorKind) {
  g_cursorChanged.store(true);
  int fd = g_cursorWakeFd.load();
  uint64_t one = 1;
  if (fd >= 0) {
    ssize_t r = ::write(fd, &one, sizeof one);
    (void)r;
  }
}

unsigned FontCursorOf(CursorKind shape) {
  switch (shape) {
    case CursorKind::Wait: return XC_watch;
    case CursorKind::IBeam: return XC_xterm;
    case CursorKind::Cross: return XC_crosshair;
    case CursorKind::SizeWE: return XC_sb_h_double_arrow;
    case CursorKind::SizeNS: return XC_sb_v_double_arrow;
    case CursorKind::Hand: return XC_hand2;
    case CursorKind::SizeAll: return XC_fleur;
    case CursorKind::SizeNWSE: return XC_bottom_right_corner;
    case CursorKind::SizeNESW: return XC_bottom_left_corner;
    case CursorKind::No: return XC_X_cursor;
    default: return XC_left_ptr;
  }
}

// Scales an 8-bit component into a visual's channel mask.
unsigned long IntoMask(uint32_t v, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  unsigned long max = mask >> shift;
  return ((v * max + 127) / 255) << shift;
}

// The C++ class of a window object, demangled.
std::string TypeNameOf(const Window& w) {
  const char* mangled = typeid(w).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return name;
}

// The width of the window's text in its font, in pixels.
int32_t TextWidthOf(const Window& w) {
  if (w.Text().empty()) return 0;
  auto dc = DeviceContext::CreateMemory();
  if (w.WindowFont()) dc->SelectFont(w.WindowFont());
  return dc->GetTextExtent(w.Text()).cx;
}

// The menu items a window draws itself, as lines of the tree below it
// (handle 0, id the command id, 0 for a frame's bar items and for a
// submenu item): a frame's menu bar items (type
// "MenuBarItem") and an open popup level's items ("MenuItem",
// "MenuItemChecked" with its check mark, "MenuPopup" for a submenu; an
// item a scrolling level has out of view listed as not visible) and
// a toolbar's shown buttons ("ToolButton", "ToolButtonChecked"; id the
// command), a list view's items in its view area ("ListItem", id the
// item's index, the rectangle the shown part of its icon and label; in the
// report view also "ListSubItem" for each shown cell of the further
// columns, id the item's index), and a message box's text ("MessageText", id 0) and buttons
// ("MessageButton", id the answer); separators are left out.
void AppendMenuParts(const Window& w, const Point& origin, int depth, std::string* out) {
  const auto line = [&](int32_t id, const char* type, bool enabled, Rect r, const std::string& label,
                        bool shown = true) {
    const Point c = w.ClientToScreen({0, 0});
    r = Rect{r.left + c.x - origin.x, r.top + c.y - origin.y, r.right + c.x - origin.x, r.bottom + c.y - origin.y};
    std::string text = label;
    for (char& ch : text)
      if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    *out += "0\t" + std::to_string(w.Handle().value) + '\t' + std::to_string(depth) + '\t' + std::to_string(id) +
            '\t' + type + '\t' + (shown ? '1' : '0') + '\t' + (enabled ? '1' : '0') + "\t0\t" +
            std::to_string(r.left) + '\t' +
            std::to_string(r.top) + '\t' + std::to_string(r.right) + '\t' + std::to_string(r.bottom) + "\t0\t" +
            text + '\n';
  };
  if (const auto* frame = dynamic_cast<const FrameWindow*>(&w)) {
    if (!frame->GetMenu()) return;
    const std::vector<MenuItem>& items = frame->GetMenu()->Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (!items[i].IsSeparator())
        line(0, "MenuBarItem", items[i].IsEnabled(), frame->MenuBarItemRect(int32_t(i)), items[i].text);
  } else if (const auto* bar = dynamic_cast<const ToolBar*>(&w)) {
    for (int32_t i = 0; i < bar->ButtonCount(); ++i) {
      const TbButton& b = bar->Button(i);
      if ((b.style & kBtnsSep) != 0 || (b.state & kTbStateHidden) != 0) continue;
      line(b.command, (b.state & kTbStateChecked) != 0 ? "ToolButtonChecked" : "ToolButton",
           (b.state & kTbStateEnabled) != 0, bar->GetItemRect(i), std::string());
    }
  } else if (const auto* list = dynamic_cast<const ListView*>(&w)) {
    // The geometry and callback texts are computed on demand.
    auto* view = const_cast<ListView*>(list);
    const Rect area = view->GetClientRect();
    for (int32_t i = 0; i < view->GetItemCount(); ++i) {
      Rect r;
      if (!view->GetItemRect(i, &r, kLvirSelectBounds)) continue;
      // A row the view cuts at its edge is listed with the part shown.
      const Rect shown = Intersect(r, area);
      if (shown.IsEmpty()) continue;
      line(i, "ListItem", true, shown, view->GetItemText(i, 0));
      // In the report view, each further column's cell of the row.
      if ((view->Style() & kLvsTypeMask) != kLvsReport || !view->GetItemRect(i, &r, kLvirBounds)) continue;
      int32_t left = r.left;
      for (int32_t c = 0; c < view->ColumnCount(); ++c) {
        const int32_t right = left + view->GetColumnWidth(c);
        const Rect cell = Intersect(Rect{left, r.top, right, r.bottom}, area);
        if (c > 0 && !cell.IsEmpty()) line(i, "ListSubItem", true, cell, view->GetItemText(i, c));
        left = right;
      }
    }
  } else if (std::vector<ModalMessageBoxPart> parts = ModalMessageBoxParts(w.Handle()); !parts.empty()) {
    for (const ModalMessageBoxPart& part : parts)
      line(part.id, part.id == 0 ? "MessageText" : "MessageButton", true, part.rect, part.text);
  } else if (const auto* popup = dynamic_cast<const PopupMenuWindow*>(&w)) {
    if (!popup->GetMenu()) return;
    const std::vector<MenuItem>& items = popup->GetMenu()->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& it = items[i];
      if (it.IsSeparator()) continue;
      const char* type = it.IsPopup() ? "MenuPopup" : (it.flags & kMfChecked) != 0 ? "MenuItemChecked" : "MenuItem";
      line(it.IsPopup() ? 0 : int32_t(it.id), type, it.IsEnabled(), popup->ItemRect(int32_t(i)), it.text,
           popup->ItemShown(int32_t(i)));
    }
  }
}

// One line per window of a top-level window's tree, depth first in window
// order: handle, parent handle, depth, control id, class, visible (this
// and every parent), enabled (its own state), takes input, the window's
// rectangle relative to the top-level window's origin (its X window), the
// width of its text in its font, and the text with tabs and line breaks as
// spaces; after a window's line, the parts it draws itself (menu and bar
// items: handle 0, their command id or position, enabled). The first line
// is the top-level window itself, its rectangle the client area.
void AppendWindowTree(const Window& w, const Point& origin, int depth, std::string* out) {
  Rect r = depth == 0 ? w.GetClientRect() : w.GetWindowRect();
  if (depth == 0) {
    const Point c = w.ClientToScreen({0, 0});
    r = Rect{c.x - origin.x, c.y - origin.y, c.x - origin.x + r.Width(), c.y - origin.y + r.Height()};
  } else {
    r = Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  }
  std::string text = w.Text();
  // A drop-down list reads as the row its field shows (what its window
  // text answers).
  if (const auto* combo = dynamic_cast<const ComboBox*>(&w); combo && !combo->EditControl() && combo->List())
    if (const ListBox::Item* shown = combo->List()->ItemAt(combo->CurSel())) text = shown->text;
  for (char& ch : text)
    if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
  *out += std::to_string(w.Handle().value) + '\t' + std::to_string(w.GetParent().value) + '\t' +
          std::to_string(depth) + '\t' + std::to_string(w.GetDlgCtrlID()) + '\t' + TypeNameOf(w) + '\t' +
          (w.IsVisible() ? '1' : '0') + '\t' + (w.IsWindowEnabled() ? '1' : '0') + '\t' +
          (w.TakesInput() ? '1' : '0') + '\t' + std::to_string(r.left) + '\t' + std::to_string(r.top) + '\t' +
          std::to_string(r.right) + '\t' + std::to_string(r.bottom) + '\t' + std::to_string(TextWidthOf(w)) + '\t' +
          text + '\n';
  AppendMenuParts(w, origin, depth + 1, out);
  for (WindowHandle child : w.Children())
    if (const Window* c = Window::FromHandle(child)) AppendWindowTree(*c, origin, depth + 1, out);
}

}  // namespace

struct X11Backend::Impl {
  Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Atom wmProtocols = 0;
  Atom wmDelete = 0;
  Atom utf8String = 0;
  Atom netWmName = 0;
  Atom netWmType = 0;
  Atom netWmTypeDialog = 0;
  Atom netWmTypeNormal = 0;
  Atom netWmState = 0;
  Atom netWmStateModal = 0;
  Atom netWmStateMaxVert = 0;
  Atom netWmStateMaxHorz = 0;
  Atom netWmIcon = 0;
  Atom windowTree = 0;
  bool fastFormat = false;  // the server takes our BGRX rows as they are
  bool shmAvailable = false;
  bool useShm = true;
  XImage* shmImage = nullptr;
  XShmSegmentInfo shm{};
  int eventFd = -1;
  MessageQueue* queue = nullptr;
  bool installed = false;
  // The frame's own sizing without a window manager: a press on a sizing
  // window's edge (or on a size grip) drags that edge until the release.
  struct FrameDrag {
    WindowHandle window;
    ::Window x = 0;
    bool left = false, top = false, right = false, bottom = false;
    Point start;
    Rect rect;
  } drag;
  static constexpr int32_t kEdge = 4;

  // Whether a window manager announces itself on the root.
  bool ManagerRuns() {
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(dpy, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                          &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return found;
  }
  // A press at p (on the root) starts a drag when it lies on an edge of a
  // sizing top-level window that no window manager frames.
  bool StartFrameDrag(::Window x, WindowHandle h, Point p, Time time) {
    Window* w = Window::FromHandle(h);
    if (!w || w->IsChild() || !managed[x] || !(w->Style() & kWsThickFrame) || (w->Style() & kWsMaximize) ||
        !w->TakesInput())
      return false;
    const Rect r = w->GetWindowRect();
    const int32_t lx = p.x - r.left, ly = p.y - r.top;
    FrameDrag f;
    f.left = lx < kEdge;
    f.right = lx >= r.Width() - kEdge;
    f.top = ly < kEdge;
    f.bottom = ly >= r.Height() - kEdge;
    if (!(f.left || f.right || f.top || f.bottom)) {
      // A size grip inside (a status bar's) sizes the bottom right corner.
      Window* at = Window::FromHandle(WindowFromPoint(p));
      if (!at || at->GetTopLevel() != w ||
          at->SendMessage(kWmNcHitTest, 0, MakeLParam(uint32_t(p.x), uint32_t(p.y))) != kHtBottomRight)
        return false;
      f.right = f.bottom = true;
    }
    if (ManagerRuns()) return false;
    if (XGrabPointer(dpy, x, False, ButtonReleaseMask | PointerMotionMask, GrabModeAsync, GrabModeAsync, None, None,
                     time) != GrabSuccess)
      return false;
    f.window = h;
    f.x = x;
    f.start = p;
    f.rect = r;
    drag = f;
    return true;
  }
  void FollowFrameDrag(Point p) {
    Window* w = Window::FromHandle(drag.window);
    if (!w) return;
    const MinMaxInfo mm = w->GetMinMaxInfo();
    const int32_t minW = std::max(mm.minTrackSize.x, 1), minH = std::max(mm.minTrackSize.y, 1);
    const int32_t maxW = mm.maxTrackSize.x > 0 ? std::max(mm.maxTrackSize.x, minW) : 1 << 15;
    const int32_t maxH = mm.maxTrackSize.y > 0 ? std::max(mm.maxTrackSize.y, minH) : 1 << 15;
    const int32_t dx = p.x - drag.start.x, dy = p.y - drag.start.y;
    Rect r = drag.rect;
    if (drag.right) r.right = r.left + std::clamp(drag.rect.Width() + dx, minW, maxW);
    if (drag.bottom) r.bottom = r.top + std::clamp(drag.rect.Height() + dy, minH, maxH);
    if (drag.left) r.left = r.right - std::clamp(drag.rect.Width() - dx, minW, maxW);
    if (drag.top) r.top = r.bottom - std::clamp(drag.rect.Height() - dy, minH, maxH);
    if (r == w->GetWindowRect()) return;
    w->SetWindowPos({}, r.left, r.top, r.Width(), r.Height(), kSwpNoZOrder | kSwpNoActivate);
  }
  void EndFrameDrag(Time time) {
    XUngrabPointer(dpy, time);
    drag = FrameDrag{};
  }
  bool processing = false;
  std::unordered_map<uint64_t, ::Window> xOf;
  std::unordered_map<::Window, WindowHandle> ofX;
  std::unordered_map<::Window, bool> mapped;
  std::unordered_map<::Window, bool> managed;
  // Each X window's geometry on the root as we last asked for it or the
  // server last told us, the serial of our last configure request (notices
  // from before it are stale) and whether its parent is still the root (a
  // reparenting window manager's frame makes real notices frame-relative).
  // Also the maximised state: as the window manager's _NET_WM_STATE last
  // said it (followed into kWsMaximize when it changes) and as we last
  // wrote or asked for it (a change of kWsMaximize afterwards is asked of
  // the manager).
  struct Geometry {
    Rect rect;
    unsigned long configureSerial = 0;
    bool onRoot = true;
    bool managerMaximised = false;
    bool askedMaximised = false;
  };
  std::unordered_map<::Window, Geometry> geometry;
  // The input method (a Japanese one through XMODIFIERS, else Xlib's own
  // for the locale) and each managed window's input context.
  XIM im = nullptr;
  std::unordered_map<::Window, XIC> ics;
  // The clipboard and drag data.
  std::unique_ptr<X11Selections> selections;
  std::unique_ptr<X11Xdnd> xdnd;

  XIC IcOf(::Window x) const {
    auto it = ics.find(x);
    return it == ics.end() ? nullptr : it->second;
  }
  // The input method: a server's (XMODIFIERS) when one runs, picked up
  // through the instantiate callback whenever it starts or restarts, else
  // Xlib's own for the locale (dead keys, UTF-8). The style is the best
  // the method offers: on-the-spot preedit, over-the-spot, root, none.
  bool serverIm = false;
  std::string imServerName;  // of XMODIFIERS at the start
  bool instantiateRegistered = false;
  bool closingIm = false;
  // Set while the instantiate callback is being registered.
  bool registeringIm = false;
  XIMStyle imStyle = 0;
  XFontSet fontSet = nullptr;
  std::u32string preedit;
  int32_t preeditCaret = 0;
  static constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                     KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                                     LeaveWindowMask | PropertyChangeMask;

  // Xlib keeps every callback as one pointer type; the real signatures
  // differ (the start callback answers a length).
  template <typename F>
  static XIMProc ImProc(F f) {
    return reinterpret_cast<XIMProc>(reinterpret_cast<void (*)()>(f));
  }
  static int OnPreeditStart(XIC, XPointer, XPointer) {
    ImeStartComposition();
    return -1;
  }
  static void OnPreeditDone(XIC, XPointer client, XPointer) {
    auto* d = reinterpret_cast<Impl*>(client);
    d->preedit.clear();
    d->preeditCaret = 0;
    ImeEndComposition();
  }
  static void OnPreeditDraw(XIC, XPointer client, XPointer call) {
    auto* d = reinterpret_cast<Impl*>(client);
    auto* draw = reinterpret_cast<XIMPreeditDrawCallbackStruct*>(call);
    std::u32string text;
    if (draw->text) {
      if (draw->text->encoding_is_wchar) {
        if (draw->text->string.wide_char)
          for (unsigned short i = 0; i < draw->text->length; ++i) text.push_back(char32_t(draw->text->string.wide_char[i]));
      } else if (draw->text->string.multi_byte) {
        text = DecodeUtf8(draw->text->string.multi_byte);
      }
    }
    size_t first = std::min<size_t>(size_t(std::max(draw->chg_first, 0)), d->preedit.size());
    size_t length = std::min<size_t>(size_t(std::max(draw->chg_length, 0)), d->preedit.size() - first);
    d->preedit.replace(first, length, text);
    d->preeditCaret = std::clamp<int32_t>(draw->caret, 0, int32_t(d->preedit.size()));
    ImeUpdateComposition(d->preedit, d->preeditCaret);
  }
  static void OnPreeditCaret(XIC, XPointer client, XPointer call) {
    auto* d = reinterpret_cast<Impl*>(client);
    auto* c = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(call);
    int32_t n = int32_t(d->preedit.size());
    switch (c->direction) {
      case XIMForwardChar: d->preeditCaret = std::min(d->preeditCaret + 1, n); break;
      case XIMBackwardChar: d->preeditCaret = std::max(d->preeditCaret - 1, 0); break;
      case XIMLineStart: d->preeditCaret = 0; break;
      case XIMLineEnd: d->preeditCaret = n; break;
      case XIMAbsolutePosition: d->preeditCaret = std::clamp<int32_t>(c->position, 0, n); break;
      default: break;
    }
    c->position = d->preeditCaret;
    ImeUpdateComposition(d->preedit, d->preeditCaret);
  }
  static void OnImDestroyed(XIM, XPointer client, XPointer) {
    // The server went away: its contexts are gone with it.
    auto* d = reinterpret_cast<Impl*>(client);
    d->im = nullptr;
    d->ics.clear();
    d->serverIm = false;
    ImeEndComposition();
    // Closing it ourselves calls this too: then nothing replaces it.
    if (!d->closingIm) d->OpenLocalIm();
  }
  static void OnImInstantiated(Display*, XPointer client, XPointer) {
    auto* d = reinterpret_cast<Impl*>(client);
    // Registering calls this at once whenever a method can be opened (each
    // open reads the locale's compose table): the start's own open that
    // follows the registration takes its place.
    if (d->serverIm || d->registeringIm) return;
    d->CloseIm();
    XSetLocaleModifiers("");
    XIM im = XOpenIM(d->dpy, nullptr, nullptr, nullptr);
    if (im) d->UseIm(im, true);
    else d->OpenLocalIm();
  }

  // Whether the server of a server's method still owns its selection: one
  // that went away would never answer the requests that close contexts.
  bool ServerGone() {
    if (!serverIm || imServerName.empty()) return false;
    XSync(dpy, False);
    Atom a = XInternAtom(dpy, ("@server=" + imServerName).c_str(), True);
    return a == None || XGetSelectionOwner(dpy, a) == None;
  }
  void DestroyIc(::Window x) {
    auto it = ics.find(x);
    if (it == ics.end()) return;
    if (!ServerGone()) XDestroyIC(it->second);
    ics.erase(it);
  }
  void CloseIm() {
    bool gone = ServerGone();
    for (auto& [x, ic] : ics)
      if (!gone) XDestroyIC(ic);
    ics.clear();
    closingIm = true;
    if (im && !gone) XCloseIM(im);
    closingIm = false;
    im = nullptr;
    serverIm = false;
  }
  void OpenLocalIm() {
    XSetLocaleModifiers("@im=none");
    if (XIM local = XOpenIM(dpy, nullptr, nullptr, nullptr)) UseIm(local, false);
    XSetLocaleModifiers("");
  }
  void OpenIm() {
    if (!XSupportsLocale()) return;
    XSetLocaleModifiers("");
    if (!instantiateRegistered) {
      registeringIm = true;
      instantiateRegistered = XRegisterIMInstantiateCallback(dpy, nullptr, nullptr, nullptr, OnImInstantiated,
                                                             reinterpret_cast<XPointer>(this));
      registeringIm = false;
    }
    const char* mods = std::getenv("XMODIFIERS");
    const char* at = mods ? std::strstr(mods, "@im=") : nullptr;
    imServerName = at ? std::string(at + 4, std::strcspn(at + 4, "@")) : "";
    bool named = !imServerName.empty() && imServerName != "none";
    if (XIM server = XOpenIM(dpy, nullptr, nullptr, nullptr)) UseIm(server, named);
    else OpenLocalIm();
  }
  void UseIm(XIM opened, bool server) {
    im = opened;
    serverIm = server;
    XIMCallback destroy{reinterpret_cast<XPointer>(this), ImProc(OnImDestroyed)};
    XSetIMValues(im, XNDestroyCallback, &destroy, nullptr);
    imStyle = 0;
    XIMStyles* styles = nullptr;
    if (!XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) && styles) {
      const XIMStyle wanted[] = {XIMPreeditCallbacks | XIMStatusNothing, XIMPreeditPosition | XIMStatusNothing,
                                 XIMPreeditNothing | XIMStatusNothing, XIMPreeditNone | XIMStatusNone};
      for (XIMStyle w : wanted) {
        for (unsigned short i = 0; i < styles->count_styles && !imStyle; ++i)
          if (styles->supported_styles[i] == w) imStyle = w;
        if (imStyle) break;
      }
      XFree(styles);
    }
    if (!imStyle) {
      XCloseIM(im);
      im = nullptr;
      serverIm = false;
      return;
    }
    for (auto& [x, isManaged] : managed)
      if (isManaged) MakeIc(x);
  }
  void MakeIc(::Window x) {
    if (!im) return;
    XIC ic = nullptr;
    if (imStyle & XIMPreeditCallbacks) {
      XIMCallback start{reinterpret_cast<XPointer>(this), ImProc(OnPreeditStart)};
      XIMCallback done{reinterpret_cast<XPointer>(this), ImProc(OnPreeditDone)};
      XIMCallback draw{reinterpret_cast<XPointer>(this), ImProc(OnPreeditDraw)};
      XIMCallback caret{reinterpret_cast<XPointer>(this), ImProc(OnPreeditCaret)};
      XVaNestedList attrs = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                                                XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
      ic = XCreateIC(im, XNInputStyle, imStyle, XNClientWindow, x, XNFocusWindow, x, XNPreeditAttributes, attrs,
                     nullptr);
      XFree(attrs);
    } else if (imStyle & XIMPreeditPosition) {
      if (!fontSet) {
        char** missing = nullptr;
        int count = 0;
        char* def = nullptr;
        fontSet = XCreateFontSet(dpy, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,*", &missing, &count, &def);
        if (missing) XFreeStringList(missing);
      }
      XPoint spot{0, 0};
      XVaNestedList attrs = fontSet ? XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontSet, nullptr)
                                    : XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
      ic = XCreateIC(im, XNInputStyle, imStyle, XNClientWindow, x, XNFocusWindow, x, XNPreeditAttributes, attrs,
                     nullptr);
      XFree(attrs);
    } else {
      ic = XCreateIC(im, XNInputStyle, imStyle, XNClientWindow, x, XNFocusWindow, x, nullptr);
    }
    if (!ic) return;
    ics[x] = ic;
    long filter = 0;
    if (!XGetICValues(ic, XNFilterEvents, &filter, nullptr) && filter) XSelectInput(dpy, x, kEventMask | filter);
    if (GetActiveWindow() == ofX[x]) XSetICFocus(ic);
  }
  // Over-the-spot: the method's window goes to the caret of the focus edit.
  void PlaceSpot(::Window x, XIC ic) {
    if (!(imStyle & XIMPreeditPosition)) return;
    WindowHandle top;
    Rect caret;
    if (!CaretPosition(&top, &caret) || xOf[top.value] != x) return;
    XPoint spot{short(caret.left), short(caret.bottom)};
    XVaNestedList attrs = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(ic, XNPreeditAttributes, attrs, nullptr);
    XFree(attrs);
  }
  std::unordered_map<::Window, bool> modal;

  void SetTitle(::Window x, const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    XChangeProperty(dpy, x, netWmName, utf8String, 8, PropModeReplace, bytes, int(text.size()));
    XChangeProperty(dpy, x, XA_WM_NAME, utf8String, 8, PropModeReplace, bytes, int(text.size()));
  }

  // _NET_WM_STATE as the window starts (a window manager keeps it after).
  void WriteState(::Window x, Window& window) {
    std::vector<Atom> atoms;
    if (modal[x]) atoms.push_back(netWmStateModal);
    const bool maximised = (window.Style() & kWsMaximize) != 0;
    if (maximised) {
      atoms.push_back(netWmStateMaxVert);
      atoms.push_back(netWmStateMaxHorz);
    }
    XChangeProperty(dpy, x, netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    Geometry& g = geometry[x];
    g.managerMaximised = g.askedMaximised = maximised;
  }

  // Asks the window manager to add (on) or remove the states of a mapped
  // window (the second atom 0 for one alone).
  void AskState(::Window x, bool on, Atom first, Atom second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = x;
    e.xclient.message_type = netWmState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
    e.xclient.data.l[1] = long(first);
    e.xclient.data.l[2] = long(second);
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  // Whether _NET_WM_STATE holds both maximised states.
  bool ReadMaximised(::Window x) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool vert = false, horz = false;
    if (XGetWindowProperty(dpy, x, netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        vert = vert || Atom(atoms[i]) == netWmStateMaxVert;
        horz = horz || Atom(atoms[i]) == netWmStateMaxHorz;
      }
    }
    if (data) XFree(data);
    return vert && horz;
  }

  // Follows a change of the window manager's maximised state into
  // kWsMaximize (a frame window keeps the rectangle it had as its normal
  // one); a state that did not change leaves the window's own alone.
  void FollowMaximised(::Window x, Window& window) {
    if (!managed[x] || !mapped[x]) return;
    Geometry& g = geometry[x];
    const bool now = ReadMaximised(x);
    if (now == g.managerMaximised) return;
    g.managerMaximised = g.askedMaximised = now;
    if (((window.Style() & kWsMaximize) != 0) == now) return;
    if (now) window.ModifyStyle(0, kWsMaximize);
    else window.ModifyStyle(kWsMaximize, 0);
  }

  // WM_NORMAL_HINTS from WM_GETMINMAXINFO.
  void WriteNormalHints(::Window x, Window& window) {
    MinMaxInfo mm = window.GetMinMaxInfo();
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    // The place asked for is the window's own, not its frame's: a window
    // manager puts its frame round it there (so a stored place comes back
    // where it was, not a title bar lower each time).
    hints->flags = PPosition | PSize | PWinGravity;
    hints->win_gravity = StaticGravity;
    if (mm.minTrackSize.x > 0 || mm.minTrackSize.y > 0) {
      hints->flags |= PMinSize;
      hints->min_width = std::max(mm.minTrackSize.x, 1);
      hints->min_height = std::max(mm.minTrackSize.y, 1);
    }
    if (mm.maxTrackSize.x > 0 && mm.maxTrackSize.y > 0) {
      hints->flags |= PMaxSize;
      hints->max_width = mm.maxTrackSize.x;
      hints->max_height = mm.maxTrackSize.y;
    }
    if (mm.minAspect.x > 0 && mm.minAspect.y > 0 && mm.maxAspect.x > 0 && mm.maxAspect.y > 0) {
      hints->flags |= PAspect;
      hints->min_aspect.x = mm.minAspect.x;
      hints->min_aspect.y = mm.minAspect.y;
      hints->max_aspect.x = mm.maxAspect.x;
      hints->max_aspect.y = mm.maxAspect.y;
    }
    XSetWMNormalHints(dpy, x, hints);
    XFree(hints);
  }

  // _NET_WM_ICON: width, height and the ARGB pixels, the mask's 1 bits
  // transparent.
  void WriteIcon(::Window x, Window& window) {
    const std::shared_ptr<Icon>& icon = window.GetIcon();
    if (!icon) {
      XDeleteProperty(dpy, x, netWmIcon);
      return;
    }
    IconInfo info = icon->GetInfo();
    int32_t w = icon->Width(), h = icon->Height();
    std::vector<unsigned long> data;
    data.reserve(size_t(w) * size_t(h) + 2);
    data.push_back(unsigned(w));
    data.push_back(unsigned(h));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t xx = 0; xx < w; ++xx) {
        bool clear = info.mask && info.mask->GetPixel(xx, y) != 0;
        ColorRef c = info.colour ? info.colour->GetPixel(xx, y) : 0;
        unsigned long argb = clear ? 0 : (0xFF000000ul | (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c));
        data.push_back(argb);
      }
    // Format 32 properties travel as longs.
    XChangeProperty(dpy, x, netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  }
  std::unordered_map<unsigned, Cursor> cursors;

  // A two-colour X cursor of a made cursor: dark pixels black, light ones
  // white, the mask's 1 bits transparent.
  Cursor MadeCursor(CursorKind shape) {
    std::shared_ptr<Icon> icon = CustomCursorIcon(shape);
    if (!icon) return XCreateFontCursor(dpy, XC_left_ptr);
    IconInfo info = icon->GetInfo();
    int32_t w = icon->Width(), h = icon->Height();
    int32_t stride = (w + 7) / 8;
    std::vector<char> source(size_t(stride) * size_t(h)), mask(source.size());
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        ColorRef c = info.colour->GetPixel(x, y);
        bool dark = RedOf(c) * 3 + GreenOf(c) * 6 + BlueOf(c) < 128 * 10;
        bool shown = info.mask->GetPixel(x, y) == 0;
        char bit = char(1 << (x & 7));
        if (dark) source[size_t(y * stride + x / 8)] |= bit;
        if (shown) mask[size_t(y * stride + x / 8)] |= bit;
      }
    Pixmap s = XCreateBitmapFromData(dpy, root, source.data(), unsigned(w), unsigned(h));
    Pixmap m = XCreateBitmapFromData(dpy, root, mask.data(), unsigned(w), unsigned(h));
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    Cursor cur = XCreatePixmapCursor(dpy, s, m, &black, &white, unsigned(std::clamp(info.hotX, 0, w - 1)),
                                     unsigned(std::clamp(info.hotY, 0, h - 1)));
    XFreePixmap(dpy, s);
    XFreePixmap(dpy, m);
    return cur;
  }

  void ApplyCursor() {
    CursorKind current = CurrentCursor();
    bool made = int32_t(current) >= kCustomCursorFirst;
    // Font cursors by glyph, made ones by their own number above them.
    unsigned shape = made ? unsigned(0x10000 + int32_t(current)) : FontCursorOf(current);
    auto it = cursors.find(shape);
    if (it == cursors.end())
      it = cursors.emplace(shape, made ? MadeCursor(current) : XCreateFontCursor(dpy, shape)).first;
    for (auto& [x, h] : ofX) XDefineCursor(dpy, x, it->second);
    XFlush(dpy);
  }

  void DropShmImage() {
    if (!shmImage) return;
    XShmDetach(dpy, &shm);
    XSync(dpy, False);
    shmImage->data = nullptr;
    XDestroyImage(shmImage);
    shmdt(shm.shmaddr);
    shmImage = nullptr;
  }

  // A shared image at least w x h, or null when the server refuses.
  XImage* ShmImage(int w, int h) {
    if (shmImage && shmImage->width >= w && shmImage->height >= h) return shmImage;
    DropShmImage();
    XImage* img = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(w), unsigned(h));
    if (!img) return nullptr;
    shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    if (shm.shmid < 0) {
      XDestroyImage(img);
      return nullptr;
    }
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    g_lastXError = 0;
    bool ok = shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &shm);
    XSync(dpy, False);
    // Marked for removal now: it goes when both sides have detached.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (!ok || g_lastXError) {
      if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
      shmAvailable = false;
      return nullptr;
    }
    shmImage = img;
    return img;
  }

  // Fills an X image (origin at area's top-left) from the bitmap's area.
  void Fill(XImage* img, const Bitmap& image, const Rect& area, int dx, int dy) {
    for (int32_t y = 0; y < area.Height(); ++y) {
      const uint8_t* src = image.Row(area.top + y) + size_t(area.left) * 4;
      if (fastFormat) {
        std::memcpy(img->data + size_t(dy + y) * size_t(img->bytes_per_line) + size_t(dx) * 4, src,
                    size_t(area.Width()) * 4);
        continue;
      }
      for (int32_t x = 0; x < area.Width(); ++x) {
        const uint8_t* p = src + size_t(x) * 4;
        unsigned long px = IntoMask(p[2], visual->red_mask) | IntoMask(p[1], visual->green_mask) |
                           IntoMask(p[0], visual->blue_mask);
        XPutPixel(img, dx + x, dy + y, px);
      }
    }
  }
};

namespace {

class X11Waiter : public QueueWaiter {
public:
  X11Waiter(X11Backend& backend, int eventFd, int xfd) : backend_(backend), eventFd_(eventFd), xfd_(xfd) {}
  void Wait(int32_t timeoutMs) override {
    backend_.ProcessEvents();
    auto* dpy = static_cast<Display*>(backend_.NativeDisplay());
    XFlush(dpy);
    if (XPending(dpy)) {
      backend_.ProcessEvents();
      return;
    }
    pollfd fds[2] = {{xfd_, POLLIN, 0}, {eventFd_, POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    if (n > 0 && (fds[1].revents & POLLIN)) {
      uint64_t v;
      ssize_t r = ::read(eventFd_, &v, sizeof v);
      (void)r;
    }
    backend_.ProcessEvents();
  }
  void Wake() override {
    uint64_t one = 1;
    ssize_t r = ::write(eventFd_, &one, sizeof one);
    (void)r;
  }
  void Poll() override { backend_.ProcessEvents(); }

private:
  X11Backend& backend_;
  int eventFd_;
  int xfd_;
};

}  // namespace

X11Backend::X11Backend() : impl_(std::make_unique<Impl>()) {}

void X11Backend::SetDisplayLostHandler(DisplayLostHandler handler) {
  g_displayLost.store(handler);
  XSetIOErrorHandler(handler ? OnXIOError : nullptr);
}

std::unique_ptr<X11Backend> X11Backend::Open(const char* displayName) {
  // Xlib's text functions follow LC_CTYPE: UTF-8 unless the user's is.
  SetUpLocale();
  Display* dpy = XOpenDisplay(displayName);
  if (!dpy) return nullptr;
  std::unique_ptr<X11Backend> b(new X11Backend());
  Impl& d = *b->impl_;
  XSetErrorHandler(OnXError);
  d.dpy = dpy;
  d.screen = DefaultScreen(dpy);
  d.root = RootWindow(dpy, d.screen);
  d.visual = DefaultVisual(dpy, d.screen);
  d.depth = DefaultDepth(dpy, d.screen);
  d.gc = DefaultGC(dpy, d.screen);
  d.wmProtocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  d.wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  d.utf8String = XInternAtom(dpy, "UTF8_STRING", False);
  d.netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  d.netWmType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
  d.netWmTypeDialog = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  d.netWmTypeNormal = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  d.netWmState = XInternAtom(dpy, "_NET_WM_STATE", False);
  d.netWmStateModal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
  d.netWmStateMaxVert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  d.netWmStateMaxHorz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  d.netWmIcon = XInternAtom(dpy, "_NET_WM_ICON", False);
  d.windowTree = XInternAtom(dpy, "_QON_WINDOW_TREE", False);
  int bpp = 0, count = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy, &count)) {
    for (int i = 0; i < count; ++i)
      if (f[i].depth == d.depth) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  d.fastFormat = d.visual->c_class == TrueColor && d.depth == 24 && bpp == 32 && d.visual->red_mask == 0xFF0000 &&
                 d.visual->green_mask == 0xFF00 && d.visual->blue_mask == 0xFF && ImageByteOrder(dpy) == LSBFirst;
  d.shmAvailable = XShmQueryExtension(dpy);
  const char* noShm = std::getenv("QON_X11_NO_SHM");
  d.useShm = !(noShm && std::strcmp(noShm, "1") == 0);
  d.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  d.selections = std::make_unique<X11Selections>(dpy, d.root);
  d.xdnd = std::make_unique<X11Xdnd>(dpy, d.root, *d.selections, *b);
  d.OpenIm();
  return b;
}

X11Backend::~X11Backend() {
  Uninstall();
  Impl& d = *impl_;
  if (d.dpy) {
    if (d.instantiateRegistered)
      XUnregisterIMInstantiateCallback(d.dpy, nullptr, nullptr, nullptr, Impl::OnImInstantiated,
                                       reinterpret_cast<XPointer>(&d));
    d.CloseIm();
    if (d.fontSet) XFreeFontSet(d.dpy, d.fontSet);
    for (auto& [h, x] : d.xOf) XDestroyWindow(d.dpy, x);
    for (auto& [shape, c] : d.cursors) XFreeCursor(d.dpy, c);
    d.xdnd.reset();
    d.selections.reset();
    d.DropShmImage();
    XCloseDisplay(d.dpy);
  }
  if (d.eventFd >= 0) ::close(d.eventFd);
}

void X11Backend::Install() {
  Impl& d = *impl_;
  if (d.installed) return;
  SetWindowBackend(this);
  SetScreenMetrics(ScreenWidth(), ScreenHeight());
  d.queue = &MessageQueue::Current();
  d.queue->SetWaiter(std::make_unique<X11Waiter>(*this, d.eventFd, ConnectionNumber(d.dpy)));
  d.installed = true;
  SetClipboardBackend(d.selections.get());
  SetDragDropBackend(d.xdnd.get());
  g_cursorWakeFd.store(d.eventFd);
  SetCursorChangedHook(OnCursorChanged);
}

void X11Backend::Uninstall() {
  Impl& d = *impl_;
  if (!d.installed) return;
  SetCursorChangedHook(nullptr);
  SetClipboardBackend(nullptr);
  SetDragDropBackend(nullptr);
  g_cursorWakeFd.store(-1);
  if (GetWindowBackend() == this) SetWindowBackend(nullptr);
  SetScreenMetrics(0, 0);
  // A queue whose thread has ended has dropped the waiter already.
  if (d.queue && d.queue == CurrentQueueIfAny()) d.queue->SetWaiter(nullptr);
  d.queue = nullptr;
  d.installed = false;
}

unsigned long X11Backend::XWindowOf(WindowHandle window) const {
  auto it = impl_->xOf.find(window.value);
  return it == impl_->xOf.end() ? 0 : it->second;
}

WindowHandle X11Backend::WindowOfX(unsigned long xwindow) const {
  auto it = impl_->ofX.find(xwindow);
  return it == impl_->ofX.end() ? WindowHandle{} : it->second;
}

bool X11Backend::InputMethodOpen() const { return impl_->im != nullptr; }
bool X11Backend::InputMethodFromServer() const { return impl_->im && impl_->serverIm; }
unsigned long X11Backend::InputMethodStyle() const { return impl_->im ? impl_->imStyle : 0; }
bool X11Backend::ShmAvailable() const { return impl_->shmAvailable; }
void X11Backend::SetUseShm(bool use) { impl_->useShm = use; }
bool X11Backend::UsingShm() const { return impl_->useShm && impl_->shmAvailable; }
void* X11Backend::NativeDisplay() const { return impl_->dpy; }
int32_t X11Backend::ScreenWidth() const { return DisplayWidth(impl_->dpy, impl_->screen); }
int32_t X11Backend::ScreenHeight() const { return DisplayHeight(impl_->dpy, impl_->screen); }
void X11Backend::Sync() { XSync(impl_->dpy, False); }

bool X11Backend::Blit(unsigned long xwindow, const Bitmap& image, const Rect& area) {
  Impl& d = *impl_;
  if (image.BitCount() != 32 || !xwindow) return false;
  Rect a = Intersect(area, image.Bounds());
  if (a.IsEmpty()) return true;
  if (UsingShm()) {
    if (XImage* img = d.ShmImage(image.Width(), image.Height())) {
      d.Fill(img, image, a, a.left, a.top);
      XShmPutImage(d.dpy, xwindow, d.gc, img, a.left, a.top, a.left, a.top, unsigned(a.Width()),
                   unsigned(a.Height()), False);
      XSync(d.dpy, False);
      return true;
    }
  }
  XImage* img = XCreateImage(d.dpy, d.visual, unsigned(d.depth), ZPixmap, 0, nullptr, unsigned(a.Width()),
                             unsigned(a.Height()), 32, 0);
  if (!img) return false;
  std::vector<char> data(size_t(img->bytes_per_line) * size_t(a.Height()));
  img->data = data.data();
  d.Fill(img, image, a, 0, 0);
  XPutImage(d.dpy, xwindow, d.gc, img, 0, 0, a.left, a.top, unsigned(a.Width()), unsigned(a.Height()));
  XSync(d.dpy, False);
  img->data = nullptr;
  XDestroyImage(img);
  return true;
}

void X11Backend::TopLevelCreated(Window& window) {
  Impl& d = *impl_;
  Rect r = window.GetWindowRect();
  XSetWindowAttributes attrs{};
  bool managed = IsManagedStyle(window.Style());
  attrs.override_redirect = managed ? False : True;
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = Impl::kEventMask;
  ::Window x = XCreateWindow(d.dpy, d.root, r.left, r.top, unsigned(std::max(r.Width(), 1)),
                             unsigned(std::max(r.Height(), 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
  if (managed) {
    XSetWMProtocols(d.dpy, x, &d.wmDelete, 1);
    d.SetTitle(x, window.Text());
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = (window.ExStyle() & kWsExNoActivate) ? False : True;
    XSetWMHints(d.dpy, x, &hints);
    char name[] = "brelmonte", cls[] = "Brelmonte";
    XClassHint classHint{name, cls};
    XSetClassHint(d.dpy, x, &classHint);
    // A window with an owner (or a dialog frame) is the owner's dialog.
    WindowHandle owner = window.GetOwner();
    Window* ownerWindow = owner ? Window::FromHandle(owner) : nullptr;
    Window* ownerTop = ownerWindow ? ownerWindow->GetTopLevel() : nullptr;
    ::Window ownerX = ownerTop ? XWindowOf(ownerTop->Handle()) : 0;
    if (ownerX) XSetTransientForHint(d.dpy, x, ownerX);
    bool dialog = ownerX || (window.Style() & kWsPopup) || (window.ExStyle() & kWsExDlgModalFrame);
    Atom type = dialog ? d.netWmTypeDialog : d.netWmTypeNormal;
    XChangeProperty(d.dpy, x, d.netWmType, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&type),
                    1);
  }
  d.xOf[window.Handle().value] = x;
  d.ofX[x] = window.Handle();
  d.geometry[x] = Impl::Geometry{Rect{r.left, r.top, r.left + std::max(r.Width(), 1), r.top + std::max(r.Height(), 1)}};
  d.mapped[x] = false;
  d.managed[x] = managed;
  d.modal[x] = false;
  if (managed) d.MakeIc(x);
  d.xdnd->MakeAware(x);
  d.ApplyCursor();
}

void X11Backend::TopLevelDestroyed(WindowHandle window) {
  Impl& d = *impl_;
  auto it = d.xOf.find(window.value);
  if (it == d.xOf.end()) return;
  ::Window x = it->second;
  d.DestroyIc(x);
  XDestroyWindow(d.dpy, x);
  d.ofX.erase(x);
  d.geometry.erase(x);
  d.mapped.erase(x);
  d.managed.erase(x);
  d.modal.erase(x);
  d.xOf.erase(it);
  XFlush(d.dpy);
}

void X11Backend::TopLevelChanged(Window& window) {
  Impl& d = *impl_;
  ::Window x = XWindowOf(window.Handle());
  if (!x) return;
  Rect r = window.GetWindowRect();
  r.right = r.left + std::max(r.Width(), 1);
  r.bottom = r.top + std::max(r.Height(), 1);
  Impl::Geometry& g = d.geometry[x];
  // A frame window about to be shown maximised under a window manager
  // starts at its normal rectangle with the maximised state: the manager
  // maximises it and gives that rectangle back when it is restored.
  if (!d.mapped[x] && d.managed[x] && (window.Style() & kWsMaximize) && window.IsVisible())
    if (const auto* frame = dynamic_cast<const FrameWindow*>(&window); frame && d.ManagerRuns()) {
      const Rect normal = frame->GetWindowPlacement().normal;
      if (normal.Width() > 0 && normal.Height() > 0) r = normal;
    }
  if (!(g.rect == r)) {
    // Notices the server sends before it has done this request are stale.
    g.rect = r;
    g.configureSerial = NextRequest(d.dpy);
    XMoveResizeWindow(d.dpy, x, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()));
  }
  bool& isMapped = d.mapped[x];
  if (window.IsVisible()) {
    // Topmost windows and modal ones stand above the others (without a
    // window manager no one else raises them).
    if (window.IsTopmost() || d.modal[x]) XRaiseWindow(d.dpy, x);
    if (!isMapped) {
      if (d.managed[x]) {
        d.WriteNormalHints(x, window);
        d.WriteState(x, window);
      }
      XMapWindow(d.dpy, x);
      isMapped = true;
    }
    // A change of kWsMaximize on a shown window is asked of the manager.
    if (d.managed[x] && ((window.Style() & kWsMaximize) != 0) != g.askedMaximised) {
      g.askedMaximised = (window.Style() & kWsMaximize) != 0;
      d.AskState(x, g.askedMaximised, d.netWmStateMaxVert, d.netWmStateMaxHorz);
    }
    // The active window takes the keyboard; unmanaged popups never do.
    if (GetActiveWindow() == window.Handle() && d.managed[x])
      XSetInputFocus(d.dpy, x, RevertToParent, CurrentTime);
  } else if (isMapped) {
    XUnmapWindow(d.dpy, x);
    isMapped = false;
  }
  XFlush(d.dpy);
}

void X11Backend::TopLevelShapeChanged(Window& window, const Region& shape) {
  Impl& d = *impl_;
  ::Window x = XWindowOf(window.Handle());
  if (!x) return;
  std::vector<XRectangle> rects;
  for (const Rect& r : shape.Rects())
    rects.push_back(XRectangle{short(r.left), short(r.top), (unsigned short)r.Width(), (unsigned short)r.Height()});
  XShapeCombineRectangles(d.dpy, x, ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
  // Never under the pointer: an empty input shape.
  XShapeCombineRectangles(d.dpy, x, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
  XFlush(d.dpy);
}

void X11Backend::TopLevelTextChanged(Window& window) {
  ::Window x = XWindowOf(window.Handle());
  if (!x || !impl_->managed[x]) return;
  impl_->SetTitle(x, window.Text());
  XFlush(impl_->dpy);
}

void X11Backend::TopLevelIconChanged(Window& window) {
  ::Window x = XWindowOf(window.Handle());
  if (!x || !impl_->managed[x]) return;
  impl_->WriteIcon(x, window);
  XFlush(impl_->dpy);
}

bool X11Backend::WorkArea(Rect* out) {
  Impl& d = *impl_;
  const Atom workArea = XInternAtom(d.dpy, "_NET_WORKAREA", True);
  if (workArea == None) return false;
  // The current desktop's entry (the first when none is named).
  long desktop = 0;
  {
    const Atom current = XInternAtom(d.dpy, "_NET_CURRENT_DESKTOP", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (current != None &&
        XGetWindowProperty(d.dpy, d.root, current, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
      desktop = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
  }
  if (desktop < 0 || desktop > 255) desktop = 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(d.dpy, d.root, workArea, desktop * 4, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && type == XA_CARDINAL && format == 32 && count == 4) {
    const long* v = reinterpret_cast<long*>(data);
    if (v[2] > 0 && v[3] > 0 && v[2] <= 65535 && v[3] <= 65535 && v[0] >= 0 && v[1] >= 0 && v[0] <= 65535 &&
        v[1] <= 65535) {
      *out = Rect{int32_t(v[0]), int32_t(v[1]), int32_t(v[0] + v[2]), int32_t(v[1] + v[3])};
      found = true;
    }
  }
  if (data) XFree(data);
  return found;
}

void X11Backend::TopLevelModalChanged(Window& window, bool modal) {
  Impl& d = *impl_;
  ::Window x = XWindowOf(window.Handle());
  if (!x || !d.managed[x] || d.modal[x] == modal) return;
  d.modal[x] = modal;
  if (!d.mapped[x]) {
    d.WriteState(x, window);
  } else {
    // A mapped window's state belongs to the window manager: ask it.
    d.AskState(x, modal, d.netWmStateModal, 0);
  }
  XFlush(d.dpy);
}

void X11Backend::TopLevelPresented(Window& window, const Bitmap& image, const Rect& dirty) {
  ::Window x = XWindowOf(window.Handle());
  if (x && impl_->mapped[x]) Blit(x, image, dirty);
}

void X11Backend::CaptureChanged(WindowHandle window) {
  Impl& d = *impl_;
  if (window) {
    Window* w = Window::FromHandle(window);
    Window* top = w ? w->GetTopLevel() : nullptr;
    ::Window x = top ? XWindowOf(top->Handle()) : 0;
    if (x)
      XGrabPointer(d.dpy, x, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
  } else {
    XUngrabPointer(d.dpy, CurrentTime);
  }
  XFlush(d.dpy);
}

void X11Backend::KeyboardGrabChanged(WindowHandle window) {
  Impl& d = *impl_;
  Window* w = window ? Window::FromHandle(window) : nullptr;
  Window* top = w ? w->GetTopLevel() : nullptr;
  ::Window x = top ? XWindowOf(top->Handle()) : 0;
  if (x) XGrabKeyboard(d.dpy, x, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  else XUngrabKeyboard(d.dpy, CurrentTime);
  XFlush(d.dpy);
}

void X11Backend::ProcessEvents() {
  Impl& d = *impl_;
  if (d.processing) return;
  d.processing = true;
  if (g_cursorChanged.exchange(false)) d.ApplyCursor();
  while (XPending(d.dpy)) {
    XEvent e;
    XNextEvent(d.dpy, &e);
    // The input method takes what it composes.
    if (d.im && e.type == KeyPress)
      if (XIC ic = d.IcOf(e.xkey.window)) d.PlaceSpot(e.xkey.window, ic);
    // (Always: the instantiate callback comes through the filter too.)
    if (XFilterEvent(&e, None)) continue;
    // Selection requests and transfers, ownership notices.
    if (d.selections && d.selections->HandleEvent(e)) continue;
    // Drags between programs.
    if (d.xdnd && d.xdnd->HandleEvent(e)) continue;
    WindowHandle h = WindowOfX(e.xany.window);
    switch (e.type) {
      case Expose: {
        Window* w = Window::FromHandle(h);
        if (!w) break;
        if (auto img = w->Compose())
          Blit(e.xexpose.window, *img,
               Rect{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width, e.xexpose.y + e.xexpose.height});
        break;
      }
      case ReparentNotify: {
        auto g = d.geometry.find(e.xreparent.window);
        if (g != d.geometry.end()) g->second.onRoot = e.xreparent.parent == d.root;
        break;
      }
      case ConfigureNotify: {
        // Follows a move or resize made by someone else (a window manager,
        // another client). A notice generated before the server did our
        // last request describes a place we have left: following it would
        // move the window back (and answer our next request's notice with
        // another request, without end). A real notice gives the place on
        // the root while the parent is the root; behind a frame it gives the
        // place in the frame, and the place on the root is asked of the
        // server (a window manager that moves and sizes the window at once
        // need not send a synthetic notice as well).
        const XConfigureEvent& c = e.xconfigure;
        if (c.event != c.window) break;
        Window* w = Window::FromHandle(h);
        auto gi = d.geometry.find(c.window);
        if (!w || gi == d.geometry.end()) break;
        // A manager that maximises may size the window before it says so:
        // the state first, so that the new size is the maximised one and
        // the size before it stays the normal one.
        d.FollowMaximised(c.window, *w);
        Impl::Geometry& g = gi->second;
        if (!c.send_event && c.serial < g.configureSerial) break;
        Rect now{c.x, c.y, c.x + c.width, c.y + c.height};
        int rootX = 0, rootY = 0;
        ::Window child = 0;
        if (!c.send_event && !g.onRoot) {
          if (XTranslateCoordinates(d.dpy, c.window, d.root, 0, 0, &rootX, &rootY, &child))
            now = Rect{rootX, rootY, rootX + c.width, rootY + c.height};
          else
            now = Rect{g.rect.left, g.rect.top, g.rect.left + c.width, g.rect.top + c.height};
        }
        g.rect = now;
        Rect r = w->GetWindowRect();
        bool moved = now.left != r.left || now.top != r.top;
        bool sized = now.Width() != std::max(r.Width(), 1) || now.Height() != std::max(r.Height(), 1);
        if (moved || sized)
          w->SetWindowPos({}, now.left, now.top, now.Width(), now.Height(),
                          kSwpNoZOrder | kSwpNoActivate | (moved ? 0u : uint32_t(kSwpNoMove)) |
                              (sized ? 0u : uint32_t(kSwpNoSize)));
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        Point p{e.xbutton.x_root, e.xbutton.y_root};
        bool down = e.type == ButtonPress;
        if (e.xbutton.button == Button1) {
          if (d.drag.x) {
            if (!down) d.EndFrameDrag(e.xbutton.time);
            break;
          }
          if (down && d.StartFrameDrag(e.xbutton.window, h, p, e.xbutton.time)) break;
        }
        const uint32_t at = uint32_t(e.xbutton.time);
        switch (e.xbutton.button) {
          case Button1: InjectMouseButtonAt(p, kVkLButton, down, &at); break;
          case Button2: InjectMouseButtonAt(p, kVkMButton, down, &at); break;
          case Button3: InjectMouseButtonAt(p, kVkRButton, down, &at); break;
          case Button4: if (down) InjectMouseWheel(p, kWheelDelta); break;
          case Button5: if (down) InjectMouseWheel(p, -kWheelDelta); break;
          default: break;
        }
        break;
      }
      case MotionNotify:
        if (d.drag.x) {
          d.FollowFrameDrag({e.xmotion.x_root, e.xmotion.y_root});
          break;
        }
        InjectMouseMove({e.xmotion.x_root, e.xmotion.y_root});
        break;
      case LeaveNotify: {
        // Off our windows altogether (not into another of them).
        if (e.xcrossing.mode != NotifyNormal || e.xcrossing.detail == NotifyInferior) break;
        ::Window rootW, childW;
        int rx, ry, wx, wy;
        unsigned mask;
        if (XQueryPointer(d.dpy, d.root, &rootW, &childW, &rx, &ry, &wx, &wy, &mask) && !WindowOfX(childW))
          InjectMouseLeave();
        break;
      }
      case KeyPress:
      case KeyRelease: {
        // Keys only: TranslateMessage makes the characters after the
        // program's pre-translation.
        char buf[64];
        KeySym typed = 0;
        int n = 0;
        std::u32string text;  // what an input method gave as UTF-8
        XIC ic = e.type == KeyPress ? d.IcOf(e.xkey.window) : nullptr;
        if (ic) {
          Status status = 0;
          std::vector<char> big;
          n = Xutf8LookupString(ic, &e.xkey, buf, sizeof buf, &typed, &status);
          if (status == XBufferOverflow) {
            big.resize(size_t(n) + 1);
            n = Xutf8LookupString(ic, &e.xkey, big.data(), int(big.size()), &typed, &status);
          }
          if (status == XLookupChars || status == XLookupBoth)
            text = DecodeUtf8(std::string_view(big.empty() ? buf : big.data(), size_t(std::max(n, 0))));
          if (status != XLookupKeySym && status != XLookupBoth) typed = 0;
          n = 0;
        } else {
          n = XLookupString(&e.xkey, buf, sizeof buf, &typed, nullptr);
        }
        KeySym plain = XLookupKeysym(&e.xkey, 0);
        // The keypad follows Num Lock, which only the typed keysym knows.
        bool keypad = typed >= XK_KP_Space && typed <= XK_KP_9;
        int32_t vk = VirtualKeyFromKeysym(keypad ? typed : plain);
        uint32_t ch = 0;
        size_t used = 0;
        if (e.type == KeyPress && vk != kVkDelete) {
          if (!text.empty()) ch = uint32_t(text[used++]);
          else if (n == 1 && uint8_t(buf[0]) < 0x80) ch = uint8_t(buf[0]);
          else ch = CharacterOfKeysym(typed);
        }
        if (!vk && ch) vk = kVkPacket;
        if (vk) InjectKeyCharacter(vk, e.type == KeyPress, ch);
        // The rest of a string an input method committed.
        for (; used < text.size(); ++used) {
          InjectKeyCharacter(kVkPacket, true, uint32_t(text[used]));
          InjectKeyCharacter(kVkPacket, false, 0);
        }
        break;
      }
      case PropertyNotify:
        if (Atom(e.xproperty.atom) == d.netWmState)
          if (Window* w = Window::FromHandle(h)) d.FollowMaximised(e.xproperty.window, *w);
        break;
      case MappingNotify:
        // Keys remapped (a keyboard layout, a test's own keysyms).
        XRefreshKeyboardMapping(&e.xmapping);
        break;
      case FocusIn:
        if (XIC ic = d.IcOf(e.xfocus.window)) XSetICFocus(ic);
        if (e.xfocus.mode == NotifyNormal && h && GetActiveWindow() != h) SetActiveWindow(h);
        break;
      case FocusOut:
        if (XIC ic = d.IcOf(e.xfocus.window)) XUnsetICFocus(ic);
        break;
      case ClientMessage:
        if (h && Atom(e.xclient.message_type) == d.wmProtocols && Atom(e.xclient.data.l[0]) == d.wmDelete)
          PostMessage(h, kWmClose);
        // A request for the window tree (tests and accessibility checks
        // read where each control lies): answered in the property of the
        // same name on that X window.
        if (h && Atom(e.xclient.message_type) == d.windowTree)
          if (const Window* top = Window::FromHandle(h)) {
            const Rect r = top->GetWindowRect();
            std::string tree;
            AppendWindowTree(*top, Point{r.left, r.top}, 0, &tree);
            XChangeProperty(d.dpy, e.xclient.window, d.windowTree, d.utf8String, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(tree.data()), int(tree.size()));
            XFlush(d.dpy);
          }
        break;
      default:
        break;
    }
  }
  d.processing = false;
}

uint32_t CharacterOfKeysym(unsigned long keysym) {
  // Latin-1 keysyms are their code points; Unicode keysyms carry theirs.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return uint32_t(keysym);
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    uint32_t c = uint32_t(keysym & 0x00FFFFFFu);
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? c : 0;
  }
  return 0;
}

bool IsManagedStyle(uint32_t style) { return !(style & kWsPopup) || (style & kWsCaption) == kWsCaption; }

int32_t VirtualKeyFromKeysym(unsigned long keysym) {
  KeySym k = keysym;
  if (k >= XK_a && k <= XK_z) return int32_t('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return int32_t('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return int32_t('0' + (k - XK_0));
  if (k >= XK_KP_0 && k <= XK_KP_9) return int32_t(kVkNumpad0 + (k - XK_KP_0));
  if (k >= XK_F1 && k <= XK_F24) return int32_t(kVkF1 + (k - XK_F1));
  // The keysym table: X keysyms of the keys the layer names.
  static const struct {
    KeySym sym;
    int32_t vk;
  } table[] = {
      {XK_BackSpace, kVkBack},    {XK_Tab, kVkTab},           {XK_Return, kVkReturn},
      {XK_KP_Enter, kVkReturn},   {XK_Escape, kVkEscape},     {XK_space, kVkSpace},
      {XK_Shift_L, kVkLShift},    {XK_Shift_R, kVkRShift},    {XK_Control_L, kVkLControl},
      {XK_Control_R, kVkRControl}, {XK_Alt_L, kVkLMenu},      {XK_Alt_R, kVkRMenu},
      {XK_Pause, kVkPause},       {XK_Caps_Lock, kVkCapital}, {XK_Prior, kVkPrior},
      {XK_Next, kVkNext},         {XK_End, kVkEnd},           {XK_Home, kVkHome},
      {XK_Left, kVkLeft},         {XK_Up, kVkUp},             {XK_Right, kVkRight},
      {XK_Down, kVkDown},         {XK_Insert, kVkInsert},     {XK_Delete, kVkDelete},
      {XK_KP_Multiply, kVkMultiply}, {XK_KP_Add, kVkAdd},     {XK_KP_Subtract, kVkSubtract},
      {XK_KP_Decimal, kVkDecimal}, {XK_KP_Divide, kVkDivide}, {XK_KP_Separator, kVkSeparator},
      {XK_KP_Home, kVkHome},      {XK_KP_End, kVkEnd},        {XK_KP_Prior, kVkPrior},
      {XK_KP_Next, kVkNext},      {XK_KP_Left, kVkLeft},      {XK_KP_Right, kVkRight},
      {XK_KP_Up, kVkUp},          {XK_KP_Down, kVkDown},      {XK_KP_Insert, kVkInsert},
      {XK_KP_Delete, kVkDelete},  {XK_KP_Space, kVkSpace},    {XK_KP_Tab, kVkTab},
      {XK_Num_Lock, kVkNumLock},  {XK_Scroll_Lock, kVkScroll}, {XK_Print, kVkSnapshot},
      {XK_Select, kVkSelect},     {XK_Help, kVkHelp},         {XK_Menu, kVkApps},
      {XK_Super_L, kVkLWin},      {XK_Super_R, kVkRWin},      {XK_ISO_Left_Tab, kVkTab},
      {XK_semicolon, kVkOem1},    {XK_equal, kVkOemPlus},     {XK_comma, kVkOemComma},
      {XK_minus, kVkOemMinus},    {XK_period, kVkOemPeriod},  {XK_slash, kVkOem2},
      {XK_grave, kVkOem3},        {XK_bracketleft, kVkOem4},  {XK_backslash, kVkOem5},
      {XK_bracketright, kVkOem6}, {XK_apostrophe, kVkOem7},   {XK_less, kVkOem102},
      {XK_Kanji, kVkKanji},       {XK_Henkan, kVkConvert},    {XK_Muhenkan, kVkNonConvert},
      {XK_Hiragana_Katakana, kVkKana}, {XK_Zenkaku_Hankaku, kVkKanji},
  };
  for (const auto& e : table)
    if (e.sym == k) return e.vk;
  return 0;
}

}  // namespace plat
