// The Xlib back end: X windows for top-level windows, image transfer by
// MIT-SHM or XPutImage, event translation and the combined wait.
#include "platform/x11/X11Backend.h"

// Our headers before Xlib's, whose macros (None, True, Status...) would
// otherwise reach them.
#include "platform/KeyState.h"
#include "platform/MessageQueue.h"
#include "platform/WindowInternal.h"

namespace plat {
// Xlib defines CursorShape as a macro: the layer's type under another name.
using CursorKind = CursorShape;
}  // namespace plat

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// Errors of requests that may fail harmlessly (focus on an unmapped
// window, a refused shared-memory attach) are recorded, not fatal.
int g_lastXError = 0;
// Replaces Xlib's default handler, which would end the program. It keeps just the newest code, so
// a caller that wants the outcome of one request clears g_lastXError, sends the request, calls
// XSync and then reads it, as ShmImage does.
int OnXError(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code;
  return 0;
}

// The cursor may change on any thread; the UI thread applies it.
std::atomic<bool> g_cursorChanged{false};
// -1 while no back end is installed; Install stores the event descriptor here and Uninstall takes
// it back before the destructor closes it.
std::atomic<int> g_cursorWakeFd{-1};
// The flag is set before the write, so a UI thread woken from poll finds it already true in
// ProcessEvents. No Xlib call is made here, since this may run on another thread than the one that
// uses the display.
void OnCursorChanged(CursorKind) {
  g_cursorChanged.store(true);
  int fd = g_cursorWakeFd.load();
  uint64_t one = 1;
  if (fd >= 0) {
    ssize_t r = ::write(fd, &one, sizeof one);
    (void)r;
  }
}

// Kinds without a case share the arrow, and so share one entry in the cursor cache, which is keyed
// by this glyph number.
unsigned FontCursorOf(CursorKind shape) {
  switch (shape) {
    case CursorKind::Wait: return XC_watch;
    case CursorKind::IBeam: return XC_xterm;
    case CursorKind::Cross: return XC_crosshair;
    case CursorKind::SizeWE: return XC_sb_h_double_arrow;
    case CursorKind::SizeNS: return XC_sb_v_double_arrow;
    case CursorKind::Hand: return XC_hand2;
    default: return XC_left_ptr;
  }
}

// Scales an 8-bit component into a visual's channel mask.
unsigned long IntoMask(uint32_t v, unsigned long mask) {
  // A zero mask has no set bit, and the shift loop below would not find an end.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The channel's largest value, for a mask of contiguous bits; adding 127 rounds to nearest. With
  // mask 0xF800 the shift is 11 and max is 31, so v = 128 gives (3968 + 127) / 255 = 16, stored as
  // 0x8000, and v = 255 gives the full 31.
  unsigned long max = mask >> shift;
  return ((v * max + 127) / 255) << shift;
}

}  // namespace

// The connection and everything made on it. The window maps change together in TopLevelCreated and
// TopLevelDestroyed; the shared image and the cursors are made on first use and kept until the
// destructor, or until a larger image is needed.
struct X11Backend::Impl {
  Display* dpy = nullptr;
  int screen = 0;
  ::Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  Atom wmProtocols = 0;
  Atom wmDelete = 0;
  bool fastFormat = false;  // the server takes our BGRX rows as they are
  // Starts as the server's answer to the extension query and turns false for good once an attach
  // fails, for instance on a remote display.
  bool shmAvailable = false;
  // The caller's wish, apart from what the server can do; UsingShm needs both.
  bool useShm = true;
  XImage* shmImage = nullptr;
  XShmSegmentInfo shm{};
  int eventFd = -1;
  // The queue of the thread that called Install, which holds the waiter; null while not installed.
  MessageQueue* queue = nullptr;
  bool installed = false;
  // True while ProcessEvents runs, to stop it from entering itself.
  bool processing = false;
  std::unordered_map<uint64_t, ::Window> xOf;
  std::unordered_map<::Window, WindowHandle> ofX;
  // What this class last asked for, not what the server reported: set by TopLevelChanged and read
  // before drawing.
  std::unordered_map<::Window, bool> mapped;
  std::unordered_map<unsigned, Cursor> cursors;

  // Sets the current cursor on every known X window, creating the font cursor the first time its
  // shape is needed. A new window must be in ofX before this is called, or it keeps its parent's
  // cursor.
  void ApplyCursor() {
    unsigned shape = FontCursorOf(CurrentCursor());
    auto it = cursors.find(shape);
    if (it == cursors.end()) it = cursors.emplace(shape, XCreateFontCursor(dpy, shape)).first;
    for (auto& [x, h] : ofX) XDefineCursor(dpy, x, it->second);
    XFlush(dpy);
  }

  void DropShmImage() {
    if (!shmImage) return;
    XShmDetach(dpy, &shm);
    // The server must have let go of the segment before this side unmaps it.
    XSync(dpy, False);
    // The pixels belong to the segment, which shmdt releases below, not to the image structure.
    shmImage->data = nullptr;
    XDestroyImage(shmImage);
    shmdt(shm.shmaddr);
    shmImage = nullptr;
  }

  // A shared image at least w x h, or null when the server refuses.
  XImage* ShmImage(int w, int h) {
    // An image that is large enough in both directions is reused, so repeated draws allocate
    // nothing. An 800 x 600 image serves 640 x 480, but 900 x 500 replaces it with one of exactly
    // 900 x 500.
    if (shmImage && shmImage->width >= w && shmImage->height >= h) return shmImage;
    DropShmImage();
    // Created without pixels first, because the segment's size depends on the row length that Xlib
    // works out.
    XImage* img = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &shm, unsigned(w), unsigned(h));
    if (!img) return nullptr;
    shm.shmid = shmget(IPC_PRIVATE, size_t(img->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    // No segment could be had this time. shmAvailable stays true, so a later Blit tries again,
    // while this one goes through XPutImage.
    if (shm.shmid < 0) {
      XDestroyImage(img);
      return nullptr;
    }
    shm.shmaddr = img->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    // XShmAttach returns before the server has acted, and a refusal arrives as an X error. The old
    // code is cleared so that a nonzero value after the sync can be taken as this attach's
    // failure.
    g_lastXError = 0;
    bool ok = shm.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(dpy, &shm);
    // Waits for the server's verdict, and also makes sure it has attached before the segment is
    // marked for removal.
    XSync(dpy, False);
    // Marked for removal now: it goes when both sides have detached.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    if (!ok || g_lastXError) {
      if (shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(shm.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
      // Later draws go straight to XPutImage instead of repeating a refused attach.
      shmAvailable = false;
      return nullptr;
    }
    shmImage = img;
    return img;
  }

  // Fills an X image (origin at area's top-left) from the bitmap's area.
  void Fill(XImage* img, const Bitmap& image, const Rect& area, int dx, int dy) {
    // Nothing is clipped here: Blit has already cut the area to the bitmap, and the image must
    // have room for it at (dx, dy). The shared image mirrors the whole bitmap, so its offset is
    // the area's corner; the XPutImage one holds the area alone and starts at 0, 0.
    for (int32_t y = 0; y < area.Height(); ++y) {
      const uint8_t* src = image.Row(area.top + y) + size_t(area.left) * 4;
      if (fastFormat) {
        // Rows are copied one at a time because the X image's row length may differ from the
        // bitmap's, above all when a larger shared image is reused.
        std::memcpy(img->data + size_t(dy + y) * size_t(img->bytes_per_line) + size_t(dx) * 4, src,
                    size_t(area.Width()) * 4);
        continue;
      }
      for (int32_t x = 0; x < area.Width(); ++x) {
        const uint8_t* p = src + size_t(x) * 4;
        // The source bytes lie in the order blue, green, red, unused; the visual's masks decide
        // where each goes, and XPutPixel deals with the image's pixel size and byte order.
        unsigned long px = IntoMask(p[2], visual->red_mask) | IntoMask(p[1], visual->green_mask) |
                           IntoMask(p[0], visual->blue_mask);
        XPutPixel(img, dx + x, dy + y, px);
      }
    }
  }
};

namespace {

// Lets the message queue sleep on two sources at once: the X connection and an event descriptor
// that other threads write to. It borrows both descriptors and the back end, so it must not be
// used after they are gone; Uninstall takes it off the queue.
class X11Waiter : public QueueWaiter {
public:
  X11Waiter(X11Backend& backend, int eventFd, int xfd) : backend_(backend), eventFd_(eventFd), xfd_(xfd) {}
  void Wait(int32_t timeoutMs) override {
    backend_.ProcessEvents();
    auto* dpy = static_cast<Display*>(backend_.NativeDisplay());
    XFlush(dpy);
    // Events Xlib has already read from the socket no longer make the descriptor readable, so poll
    // could sleep with events waiting. If there are some, they are handled and the wait ends at
    // once.
    if (XPending(dpy)) {
      backend_.ProcessEvents();
      return;
    }
    pollfd fds[2] = {{xfd_, POLLIN, 0}, {eventFd_, POLLIN, 0}};
    // A negative timeout waits until one of the descriptors is ready, zero just looks.
    int n = ::poll(fds, 2, timeoutMs);
    if (n > 0 && (fds[1].revents & POLLIN)) {
      uint64_t v;
      // Reading resets the counter to zero, so several wakes collapse into one; left unread, it
      // would make each later poll return at once.
      ssize_t r = ::read(eventFd_, &v, sizeof v);
      (void)r;
    }
    backend_.ProcessEvents();
  }
  // Adds one to the event counter. A wake that comes before poll starts is kept, since the counter
  // stays readable until Wait reads it.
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

// Connects to the display and gathers what drawing needs, but touches nothing outside the object
// except Xlib's process-wide error handler; Install does the rest. Null when the display cannot be
// opened.
std::unique_ptr<X11Backend> X11Backend::Open(const char* displayName) {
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
  int bpp = 0, count = 0;
  // Depth alone does not tell the pixel size in memory: 24-bit colour may be stored in 32 bits or
  // packed, so the server's format list is searched for this depth.
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy, &count)) {
    for (int i = 0; i < count; ++i)
      if (f[i].depth == d.depth) bpp = f[i].bits_per_pixel;
    XFree(f);
  }
  // Together these mean that a pixel lies in memory as blue, green, red and a spare byte, which is
  // the bitmap's own layout, so Fill may copy whole rows. If one of them fails, each pixel is
  // converted through the masks.
  d.fastFormat = d.visual->c_class == TrueColor && d.depth == 24 && bpp == 32 && d.visual->red_mask == 0xFF0000 &&
                 d.visual->green_mask == 0xFF00 && d.visual->blue_mask == 0xFF && ImageByteOrder(dpy) == LSBFirst;
  d.shmAvailable = XShmQueryExtension(dpy);
  const char* noShm = std::getenv("QON_X11_NO_SHM");
  // Only the exact value "1" turns shared memory off.
  d.useShm = !(noShm && std::strcmp(noShm, "1") == 0);
  // Non-blocking, so neither a wake nor the read after poll can hang on it.
  d.eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return b;
}

// Uninstall comes first, while the display and event descriptor are still open, because the waiter
// and the cursor hook use them. Windows, cursors and the shared image must go before the
// connection they were made on.
X11Backend::~X11Backend() {
  Uninstall();
  Impl& d = *impl_;
  if (d.dpy) {
    for (auto& [h, x] : d.xOf) XDestroyWindow(d.dpy, x);
    for (auto& [shape, c] : d.cursors) XFreeCursor(d.dpy, c);
    d.DropShmImage();
    XCloseDisplay(d.dpy);
  }
  if (d.eventFd >= 0) ::close(d.eventFd);
}

// Connects the back end to the calling thread's queue, which from then on waits through X11Waiter.
// A second call does nothing.
void X11Backend::Install() {
  Impl& d = *impl_;
  if (d.installed) return;
  SetWindowBackend(this);
  SetScreenMetrics(ScreenWidth(), ScreenHeight());
  d.queue = &MessageQueue::Current();
  d.queue->SetWaiter(std::make_unique<X11Waiter>(*this, d.eventFd, ConnectionNumber(d.dpy)));
  d.installed = true;
  // The descriptor is published before the hook is set, so the first cursor change can already
  // wake the queue.
  g_cursorWakeFd.store(d.eventFd);
  SetCursorChangedHook(OnCursorChanged);
}

// Undoes Install in an order that cuts off the cursor wake first. May be called repeatedly, as the
// destructor calls it too.
void X11Backend::Uninstall() {
  Impl& d = *impl_;
  if (!d.installed) return;
  SetCursorChangedHook(nullptr);
  g_cursorWakeFd.store(-1);
  // Another back end set in the meantime is left in place.
  if (GetWindowBackend() == this) SetWindowBackend(nullptr);
  SetScreenMetrics(0, 0);
  // A queue whose thread has ended has dropped the waiter already.
  if (d.queue && d.queue == CurrentQueueIfAny()) d.queue->SetWaiter(nullptr);
  d.queue = nullptr;
  d.installed = false;
}

// 0 for a window without an X window of its own, such as a child; callers test for that before
// drawing or grabbing.
unsigned long X11Backend::XWindowOf(WindowHandle window) const {
  auto it = impl_->xOf.find(window.value);
  return it == impl_->xOf.end() ? 0 : it->second;
}

WindowHandle X11Backend::WindowOfX(unsigned long xwindow) const {
  auto it = impl_->ofX.find(xwindow);
  return it == impl_->ofX.end() ? WindowHandle{} : it->second;
}

bool X11Backend::ShmAvailable() const { return impl_->shmAvailable; }
// Takes effect at the next Blit; a shared image already made is kept for later use.
void X11Backend::SetUseShm(bool use) { impl_->useShm = use; }
bool X11Backend::UsingShm() const { return impl_->useShm && impl_->shmAvailable; }
void* X11Backend::NativeDisplay() const { return impl_->dpy; }
int32_t X11Backend::ScreenWidth() const { return DisplayWidth(impl_->dpy, impl_->screen); }
int32_t X11Backend::ScreenHeight() const { return DisplayHeight(impl_->dpy, impl_->screen); }
// Waits until the server has handled all earlier requests. Events they caused are then in Xlib's
// queue, but ProcessEvents still has to deliver them.
void X11Backend::Sync() { XSync(impl_->dpy, False); }

// Copies the part of a 32-bit bitmap inside area to the same place in the window, by shared memory
// if possible and otherwise through the connection. False means a wrong format, no window or no
// image; an area outside the bitmap counts as done.
bool X11Backend::Blit(unsigned long xwindow, const Bitmap& image, const Rect& area) {
  Impl& d = *impl_;
  if (image.BitCount() != 32 || !xwindow) return false;
  Rect a = Intersect(area, image.Bounds());
  if (a.IsEmpty()) return true;
  if (UsingShm()) {
    // Sized for the whole bitmap, not the area, so that source and target coordinates are the same
    // and the image can serve the next draw.
    if (XImage* img = d.ShmImage(image.Width(), image.Height())) {
      d.Fill(img, image, a, a.left, a.top);
      XShmPutImage(d.dpy, xwindow, d.gc, img, a.left, a.top, a.left, a.top, unsigned(a.Width()),
                   unsigned(a.Height()), False);
      // The server reads the segment when it handles the request, so without this wait the next
      // Fill could overwrite pixels not yet shown.
      XSync(d.dpy, False);
      return true;
    }
  }
  // This image covers the area alone: for (10, 20)-(110, 70) it is 100 x 50, filled from 0, 0 and
  // put at 10, 20. The row length is left to Xlib, padded to 32 bits.
  XImage* img = XCreateImage(d.dpy, d.visual, unsigned(d.depth), ZPixmap, 0, nullptr, unsigned(a.Width()),
                             unsigned(a.Height()), 32, 0);
  if (!img) return false;
  std::vector<char> data(size_t(img->bytes_per_line) * size_t(a.Height()));
  img->data = data.data();
  d.Fill(img, image, a, 0, 0);
  XPutImage(d.dpy, xwindow, d.gc, img, 0, 0, a.left, a.top, unsigned(a.Width()), unsigned(a.Height()));
  XSync(d.dpy, False);
  // The vector owns the pixels; XDestroyImage would otherwise free them as well.
  img->data = nullptr;
  XDestroyImage(img);
  return true;
}

// Makes the X window unmapped; TopLevelChanged shows it later. Popups bypass the window manager,
// so the title, close protocol and focus hint are set for the others only.
void X11Backend::TopLevelCreated(Window& window) {
  Impl& d = *impl_;
  Rect r = window.GetWindowRect();
  XSetWindowAttributes attrs{};
  bool popup = (window.Style() & kWsPopup) != 0;
  attrs.override_redirect = popup ? True : False;
  // With no background the server does not clear exposed parts first, and north-west gravity keeps
  // the old pixels on a resize; both avoid flicker until the next draw.
  attrs.background_pixmap = None;
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
  ::Window x = XCreateWindow(d.dpy, d.root, r.left, r.top, unsigned(std::max(r.Width(), 1)),
                             unsigned(std::max(r.Height(), 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
  if (!popup) {
    // Asks the window manager to send a message when the user closes the window, instead of
    // cutting the connection; ProcessEvents turns it into kWmClose.
    XSetWMProtocols(d.dpy, x, &d.wmDelete, 1);
    XStoreName(d.dpy, x, window.Text().c_str());
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = (window.ExStyle() & kWsExNoActivate) ? False : True;
    XSetWMHints(d.dpy, x, &hints);
  }
  d.xOf[window.Handle().value] = x;
  d.ofX[x] = window.Handle();
  d.mapped[x] = false;
  d.ApplyCursor();
}

void X11Backend::TopLevelDestroyed(WindowHandle window) {
  Impl& d = *impl_;
  auto it = d.xOf.find(window.value);
  if (it == d.xOf.end()) return;
  ::Window x = it->second;
  XDestroyWindow(d.dpy, x);
  // With the entry gone, events still queued for this X window resolve to an empty handle.
  d.ofX.erase(x);
  d.mapped.erase(x);
  d.xOf.erase(it);
  XFlush(d.dpy);
}

void X11Backend::TopLevelChanged(Window& window) {
  Impl& d = *impl_;
  ::Window x = XWindowOf(window.Handle());
  if (!x) return;
  Rect r = window.GetWindowRect();
  // X refuses a width or height of zero, so an empty window is kept at one pixel.
  XMoveResizeWindow(d.dpy, x, r.left, r.top, unsigned(std::max(r.Width(), 1)), unsigned(std::max(r.Height(), 1)));
  bool& isMapped = d.mapped[x];
  if (window.IsVisible()) {
    if (window.IsTopmost()) XRaiseWindow(d.dpy, x);
    if (!isMapped) {
      XMapWindow(d.dpy, x);
      isMapped = true;
    }
    // The active window takes the keyboard; popups never do.
    if (GetActiveWindow() == window.Handle() && !(window.Style() & kWsPopup))
      XSetInputFocus(d.dpy, x, RevertToParent, CurrentTime);
  } else if (isMapped) {
    XUnmapWindow(d.dpy, x);
    isMapped = false;
  }
  XFlush(d.dpy);
}

void X11Backend::TopLevelPresented(Window& window, const Bitmap& image, const Rect& dirty) {
  ::Window x = XWindowOf(window.Handle());
  // Nothing is drawn into an unmapped window; once it is mapped, the server's Expose event brings
  // the picture through Compose.
  if (x && impl_->mapped[x]) Blit(x, image, dirty);
}

// Grabs the pointer so that mouse events keep coming when it leaves the window. Only top-level
// windows have X windows, so a child's capture is held by its top-level window.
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

// Applies a pending cursor change, then handles events until none is left. Handlers call into
// window code, which may come back here; the inner call returns at once and the outer loop takes
// the remaining events.
void X11Backend::ProcessEvents() {
  Impl& d = *impl_;
  if (d.processing) return;
  d.processing = true;
  // Cleared before the cursor is applied, so a change made meanwhile is kept for the next call.
  if (g_cursorChanged.exchange(false)) d.ApplyCursor();
  while (XPending(d.dpy)) {
    XEvent e;
    XNextEvent(d.dpy, &e);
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
      case ConfigureNotify: {
        // Follows a move or resize made by someone else (a window manager).
        Window* w = Window::FromHandle(h);
        if (!w || (w->Style() & kWsPopup)) break;
        Rect r = w->GetWindowRect();
        const XConfigureEvent& c = e.xconfigure;
        // Only events sent by a client, as window managers do, carry root coordinates. Those from
        // the server are relative to the parent, often the manager's frame, and would move the
        // window to something like (4, 24). The size is valid in both.
        if (c.send_event && (c.x != r.left || c.y != r.top))
          w->SetWindowPos({}, c.x, c.y, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
        if (c.width != r.Width() || c.height != r.Height())
          w->SetWindowPos({}, 0, 0, c.width, c.height, kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        Point p{e.xbutton.x_root, e.xbutton.y_root};
        bool down = e.type == ButtonPress;
        switch (e.xbutton.button) {
          case Button1: InjectMouseButton(p, kVkLButton, down); break;
          case Button2: InjectMouseButton(p, kVkMButton, down); break;
          case Button3: InjectMouseButton(p, kVkRButton, down); break;
          // X reports a wheel step as a press and release of button 4 or 5, so counting presses
          // alone gives one step each.
          case Button4: if (down) InjectMouseWheel(p, kWheelDelta); break;
          case Button5: if (down) InjectMouseWheel(p, -kWheelDelta); break;
          default: break;
        }
        break;
      }
      case MotionNotify:
        InjectMouseMove({e.xmotion.x_root, e.xmotion.y_root});
        break;
      case KeyPress:
      case KeyRelease: {
        // Keys only: TranslateMessage makes the characters after the
        // program's pre-translation.
        char buf[16];
        KeySym typed = 0;
        // typed has the modifiers applied, plain is the key's unshifted symbol. Shift+1 on a US
        // keyboard gives the character '!' from the first and the key '1' from the second.
        int n = XLookupString(&e.xkey, buf, sizeof buf, &typed, nullptr);
        KeySym plain = XLookupKeysym(&e.xkey, 0);
        // The keypad follows Num Lock, which only the typed keysym knows.
        bool keypad = typed >= XK_KP_Space && typed <= XK_KP_9;
        int32_t vk = VirtualKeyFromKeysym(keypad ? typed : plain);
        uint32_t ch = 0;
        // Characters go with presses only. Delete is left out because XLookupString gives it the
        // control code 0x7F.
        if (e.type == KeyPress && vk != kVkDelete) {
          if (n == 1 && uint8_t(buf[0]) < 0x80) ch = uint8_t(buf[0]);
          else ch = CharacterOfKeysym(typed);
        }
        // A key with a character but no code in the table still gets through, as a packet key that
        // carries the character.
        if (!vk && ch) vk = kVkPacket;
        if (vk) InjectKeyCharacter(vk, e.type == KeyPress, ch);
        break;
      }
      case FocusIn:
        // Focus changes caused by grabs have other modes and are ignored. The comparison keeps
        // focus we set ourselves from activating the window again.
        if (e.xfocus.mode == NotifyNormal && h && GetActiveWindow() != h) SetActiveWindow(h);
        break;
      case ClientMessage:
        if (h && Atom(e.xclient.message_type) == d.wmProtocols && Atom(e.xclient.data.l[0]) == d.wmDelete)
          PostMessage(h, kWmClose);
        break;
      default:
        break;
    }
  }
  d.processing = false;
}

// Returns 0 for keysyms that have no character here, such as function keys and the older non-Latin
// sets.
uint32_t CharacterOfKeysym(unsigned long keysym) {
  // Latin-1 keysyms are their code points; Unicode keysyms carry theirs.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return uint32_t(keysym);
  // The low 24 bits are the code point: 0x010020AC gives U+20AC. Surrogates and values past
  // U+10FFFF are refused.
  if ((keysym & 0xFF000000u) == 0x01000000u) {
    uint32_t c = uint32_t(keysym & 0x00FFFFFFu);
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? c : 0;
  }
  return 0;
}

// Gives 0 for an unknown key. Runs that are contiguous on both sides are computed, the rest is
// looked up; both letter cases give the same key, so XK_c and XK_C are 'C'. Keypad digits and
// keypad navigation symbols have different results, which is why the caller passes the typed
// keysym for them.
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
