// The Xlib back end against a private Xvfb: window geometry as xwininfo
// reports it, pixels as ImageMagick's import reads them back, and XTest
// input arriving as messages. Skipped when Xvfb is not installed.
#include "ui/x11/X11Backend.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "ui/ComboBox.h"
#include "ui/ListView.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/ModalLoop.h"
#include "ui/x11/tests/XvfbFixture.h"
#include "platform/tests/RequiredTool.h"

// Xlib last: its macros must not reach our headers.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#if QON_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

namespace {

using plat::Rect;
using plat::WindowHandle;

class Painted : public plat::Window {
public:
  plat::ColorRef stripe = plat::Rgb(200, 30, 60);
  std::vector<plat::Message> seen;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    plat::Message rec;
    rec.message = m;
    rec.wParam = w;
    rec.lParam = l;
    seen.push_back(rec);
    if (m == plat::kWmPaint) {
      plat::PaintContext pc(*this);
      plat::DeviceContext& dc = pc.Dc();
      Rect c = GetClientRect();
      dc.FillRect(c, plat::SolidBrush(plat::Rgb(250, 250, 240)));
      for (int32_t x = 0; x < c.right; x += 16)
        dc.FillRect(Rect{x, 0, x + 8, c.bottom / 2}, plat::SolidBrush(stripe));
      dc.SetBkMode(plat::kTransparent);
      dc.TextOut(6, c.bottom / 2 + 4, "Xvfb 123");
      return 0;
    }
    return plat::Window::WindowProc(m, w, l);
  }
};

class X11Backend : public plat_test::XvfbFixture<1280, 1024> {
protected:
  Display* Dpy() { return static_cast<Display*>(backend_->NativeDisplay()); }
  std::string Id(const plat::Window& w) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", backend_->XWindowOf(w.Handle()));
    return buf;
  }
  // One "Label: value" line of xwininfo.
  static std::string Field(const std::string& info, const std::string& label) {
    std::smatch m;
    std::regex re(label + ":\\s*([^\\n]+)");
    return std::regex_search(info, m, re) ? m[1].str() : "";
  }
};

TEST_F(X11Backend, TopLevelAndPopupMapWithTheirGeometry) {
  if (plat_test::FindOnPath("xwininfo").empty()) QON_SKIP_WITHOUT_TOOL("xwininfo", "x11-utils");
  Painted main, popup;
  ASSERT_TRUE(main.Create(0, "main", plat::kWsVisible, Rect{50, 60, 370, 260}, {}));
  ASSERT_TRUE(popup.Create(plat::kWsExNoActivate, "", plat::kWsPopup | plat::kWsBorder, Rect{0, 0, 10, 10},
                           main.Handle()));
  popup.SetWindowPos(plat::kHwndTopmost, 400, 300, 120, 40, plat::kSwpShowWindow | plat::kSwpNoActivate);
  Pump();
  struct Expect {
    const plat::Window* w;
    const char* x;
    const char* y;
    const char* width;
    const char* height;
    const char* overrideRedirect;
  } cases[] = {{&main, "50", "60", "320", "200", "no"}, {&popup, "400", "300", "120", "40", "yes"}};
  for (const Expect& c : cases) {
    std::string info = plat_test::RunAndRead({"xwininfo", "-display", server_->Display(), "-id", Id(*c.w)});
    SCOPED_TRACE(info);
    EXPECT_EQ(Field(info, "Absolute upper-left X"), c.x);
    EXPECT_EQ(Field(info, "Absolute upper-left Y"), c.y);
    EXPECT_EQ(Field(info, "Width"), c.width);
    EXPECT_EQ(Field(info, "Height"), c.height);
    EXPECT_EQ(Field(info, "Map State"), "IsViewable");
    EXPECT_EQ(Field(info, "Override Redirect State"), c.overrideRedirect);
  }
  // The keyboard stays with the main window.
  ::Window focus;
  int revert;
  XGetInputFocus(Dpy(), &focus, &revert);
  EXPECT_EQ(focus, backend_->XWindowOf(main.Handle()));
  EXPECT_EQ(plat::GetActiveWindow(), main.Handle());
  // Hiding unmaps.
  popup.ShowWindow(plat::kSwHide);
  Pump();
  std::string info = plat_test::RunAndRead({"xwininfo", "-display", server_->Display(), "-id", Id(popup)});
  EXPECT_EQ(Field(info, "Map State"), "IsUnMapped");
}

TEST_F(X11Backend, ImportReadsTheHeadlessRenderingBackByShmAndByXPutImage) {
  if (plat_test::FindOnPath("import").empty()) QON_SKIP_WITHOUT_TOOL("import", "imagemagick");
  ASSERT_TRUE(backend_->ShmAvailable()) << "Xvfb offers MIT-SHM";
  Painted w;
  ASSERT_TRUE(w.Create(0, "img", plat::kWsPopup | plat::kWsBorder | plat::kWsVisible, Rect{30, 40, 30 + 161, 40 + 93},
                       {}));
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm ? "MIT-SHM" : "XPutImage");
    backend_->SetUseShm(shm);
    EXPECT_EQ(backend_->UsingShm(), shm);
    w.stripe = shm ? plat::Rgb(200, 30, 60) : plat::Rgb(20, 140, 230);
    w.InvalidateRect(nullptr);
    Pump();
    auto img = w.Compose();  // presented when painting made it dirty
    ASSERT_TRUE(img);
    std::string rgb = plat_test::RunAndRead(
        {"import", "-display", server_->Display(), "-window", Id(w), "-depth", "8", "rgb:-"});
    ASSERT_EQ(rgb.size(), size_t(img->Width()) * size_t(img->Height()) * 3);
    size_t differing = 0;
    for (int32_t y = 0; y < img->Height(); ++y)
      for (int32_t x = 0; x < img->Width(); ++x) {
        plat::ColorRef c = img->GetPixel(x, y);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * size_t(img->Width()) + size_t(x)) * 3;
        differing += p[0] != plat::RedOf(c) || p[1] != plat::GreenOf(c) || p[2] != plat::BlueOf(c);
      }
    EXPECT_EQ(differing, 0u);
    // The stripe colour of this round is on screen.
    plat::ColorRef s = img->GetPixel(3, 3);
    EXPECT_EQ(s, w.stripe);
  }
}

#if QON_HAVE_XTEST
TEST_F(X11Backend, XTestInputArrivesAsMessagesInClientCoordinates) {
  Painted w;
  ASSERT_TRUE(w.Create(0, "input", plat::kWsVisible, Rect{100, 100, 420, 340}, {}));
  Pump();
  ASSERT_EQ(plat::GetFocus(), w.Handle());
  Display* d = Dpy();
  XTestFakeMotionEvent(d, -1, 150, 170, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  for (unsigned b : {4u, 4u, 5u}) {
    XTestFakeButtonEvent(d, b, True, 0);
    XTestFakeButtonEvent(d, b, False, 0);
  }
  KeyCode a = XKeysymToKeycode(d, XK_a);
  ASSERT_NE(a, 0);
  XTestFakeKeyEvent(d, a, True, 0);
  XTestFakeKeyEvent(d, a, False, 0);
  KeyCode esc = XKeysymToKeycode(d, XK_Escape);
  XTestFakeKeyEvent(d, esc, True, 0);
  XSync(d, False);
  // Messages come through the back end's wait; a timer bounds it.
  w.SetTimer(99, 10000);
  auto& q = plat::MessageQueue::Current();
  auto count = [&](uint32_t m) {
    return std::count_if(w.seen.begin(), w.seen.end(), [&](const plat::Message& s) { return s.message == m; });
  };
  plat::Message m;
  while ((count(plat::kWmKeyDown) < 2 || count(plat::kWmChar) < 2) && q.Get(&m)) {
    if (m.message == plat::kWmTimer && m.wParam == 99) break;
    q.Dispatch(m);
  }
  w.KillTimer(99);
  XTestFakeKeyEvent(d, esc, False, 0);
  XSync(d, False);
  auto first = [&](uint32_t msg) -> const plat::Message* {
    for (const auto& s : w.seen)
      if (s.message == msg) return &s;
    return nullptr;
  };
  const plat::Message* move = first(plat::kWmMouseMove);
  const plat::Message* down = first(plat::kWmLButtonDown);
  ASSERT_TRUE(move && down && first(plat::kWmLButtonUp));
  EXPECT_EQ(plat::XFromLParam(down->lParam), 50);
  EXPECT_EQ(plat::YFromLParam(down->lParam), 70);
  EXPECT_TRUE(down->wParam & plat::kMkLButton);
  std::vector<int32_t> wheel;
  for (const auto& s : w.seen)
    if (s.message == plat::kWmMouseWheel) {
      wheel.push_back(plat::WheelDeltaFromWParam(s.wParam));
      EXPECT_EQ(plat::XFromLParam(s.lParam), 150);  // screen coordinates
    }
  EXPECT_EQ(wheel, (std::vector<int32_t>{120, 120, -120}));
  std::vector<plat::WParam> keys, chars;
  for (const auto& s : w.seen) {
    if (s.message == plat::kWmKeyDown) keys.push_back(s.wParam);
    if (s.message == plat::kWmChar) chars.push_back(s.wParam);
  }
  EXPECT_EQ(keys, (std::vector<plat::WParam>{'A', plat::kVkEscape}));
  EXPECT_EQ(chars, (std::vector<plat::WParam>{'a', 0x1B}));
  EXPECT_EQ(count(plat::kWmKeyUp), 1);
  // The key bits: Escape held now, A and the left button pressed since.
  EXPECT_EQ(uint16_t(plat::GetAsyncKeyState(plat::kVkEscape)), 0x8001u);
  EXPECT_EQ(plat::GetAsyncKeyState('A'), 1);
  EXPECT_EQ(plat::GetAsyncKeyState(plat::kVkLButton), 1);
  Pump();
}
#endif

#if QON_HAVE_XTEST
// A window manager's frame, played here through a second connection: the
// window is put into a frame and then moved and sized inside it at once,
// with no synthetic notice. The window learns its place on the root from
// the server, and a click lands where the pointer is.
TEST_F(X11Backend, BehindAFrameAMoveAndResizeTellsTheWindowItsPlaceOnTheRoot) {
  Painted w;
  ASSERT_TRUE(w.Create(0, "framed", plat::kWsVisible, Rect{100, 100, 420, 340}, {}));
  Pump();
  Display* wm = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(wm, nullptr);
  const ::Window client = backend_->XWindowOf(w.Handle());
  const ::Window frame = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 300, 200, 600, 500, 0, 0, 0);
  XMapWindow(wm, frame);
  XReparentWindow(wm, client, frame, 5, 25);
  XSync(wm, False);
  Pump();
  XMoveResizeWindow(wm, client, 7, 30, 400, 300);
  XSync(wm, False);
  for (int i = 0; i < 100 && w.GetWindowRect().Width() != 400; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(w.GetWindowRect(), (Rect{307, 230, 707, 530}));
  XTestFakeMotionEvent(wm, -1, 307 + 50, 230 + 70, 0);
  XTestFakeButtonEvent(wm, 1, True, 0);
  XTestFakeButtonEvent(wm, 1, False, 0);
  XSync(wm, False);
  const auto down = [&]() -> const plat::Message* {
    for (const auto& m : w.seen)
      if (m.message == plat::kWmLButtonDown) return &m;
    return nullptr;
  };
  for (int i = 0; i < 100 && down() == nullptr; ++i) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(down(), nullptr);
  EXPECT_EQ(plat::XFromLParam(down()->lParam), 50);
  EXPECT_EQ(plat::YFromLParam(down()->lParam), 70);
  XCloseDisplay(wm);
}
#endif

TEST(X11Keysyms, TableCoversTheNamedKeys) {
  struct Case {
    unsigned long sym;
    int32_t vk;
  } cases[] = {
      {XK_a, 'A'},          {XK_Z, 'Z'},           {XK_5, '5'},
      {XK_KP_7, plat::kVkNumpad0 + 7}, {XK_F12, plat::kVkF12}, {XK_Return, plat::kVkReturn},
      {XK_Shift_R, plat::kVkRShift}, {XK_Alt_L, plat::kVkLMenu}, {XK_Next, plat::kVkNext},
      {XK_Delete, plat::kVkDelete}, {XK_KP_Divide, plat::kVkDivide}, {XK_eacute, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::VirtualKeyFromKeysym(c.sym), c.vk) << std::hex << c.sym;
}

}  // namespace

namespace {

// One window property as xprop prints it ("" when absent).
std::string Property(const std::string& all, const std::string& name) {
  size_t at = all.find("\n" + name + "(");
  if (at == std::string::npos && all.rfind(name + "(", 0) == 0) at = 0;
  else if (at == std::string::npos) return "";
  else ++at;
  size_t end = all.find('\n', at);
  // Continuation lines start with a tab.
  while (end != std::string::npos && end + 1 < all.size() && all[end + 1] == '\t') end = all.find('\n', end + 1);
  return all.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class Dialog : public Painted {
public:
  std::function<void()> inLoop;
  bool closed = false;

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == plat::kWmGetMinMaxInfo) {
      auto* mm = reinterpret_cast<plat::MinMaxInfo*>(l);
      mm->minTrackSize = {300, 200};
      mm->maxTrackSize = {900, 700};
      return 0;
    }
    if (m == plat::kWmApp && inLoop) {
      inLoop();
      return 0;
    }
    if (m == plat::kWmClose) {
      closed = true;
      plat::EndModalLoop(Handle(), 2);
      return 0;
    }
    return Painted::WindowProc(m, w, l);
  }
};

}  // namespace

TEST_F(X11Backend, CaptionedWindowsAreManagedDialogsAndPopupsStayUnmanaged) {
  if (plat_test::FindOnPath("xprop").empty()) QON_SKIP_WITHOUT_TOOL("xprop", "x11-utils");
  auto xprop = [&](const plat::Window& w) {
    return plat_test::RunAndRead({"env", "LC_ALL=C.UTF-8", "xprop", "-display", server_->Display(), "-id", Id(w)});
  };
  Painted main, popup, big;
  Dialog dialog;
  ASSERT_TRUE(main.Create(0, "メイン", plat::kWsCaption | plat::kWsSysMenu | plat::kWsVisible, Rect{10, 10, 500, 400}, {}));
  ASSERT_TRUE(popup.Create(plat::kWsExNoActivate, "tip", plat::kWsPopup | plat::kWsBorder, Rect{0, 0, 60, 20},
                           main.Handle()));
  popup.ShowWindow(plat::kSwShowNA);
  ASSERT_TRUE(dialog.Create(0, "上書き保存の確認", plat::kWsPopup | plat::kWsCaption | plat::kWsThickFrame,
                            Rect{60, 60, 460, 360}, main.Handle()));
  std::string inModal, afterTitle;
  dialog.inLoop = [&] {
    Pump();
    inModal = xprop(dialog);
    dialog.SetText("保存");
    Pump();
    afterTitle = xprop(dialog);
    // The close box of a window manager.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = backend_->XWindowOf(dialog.Handle());
    e.xclient.message_type = XInternAtom(Dpy(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(Dpy(), "WM_DELETE_WINDOW", False));
    XSendEvent(Dpy(), e.xclient.window, False, 0, &e);
    XSync(Dpy(), False);
  };
  dialog.PostMessage(plat::kWmApp);
  // The close comes back as WM_CLOSE, which ends the loop; a timer bounds it.
  main.SetTimer(5, 10000);
  EXPECT_EQ(plat::RunModalLoop(dialog.Handle(), plat::kModalDisableOwners | plat::kModalShowWindow), 2);
  main.KillTimer(5);
  EXPECT_TRUE(dialog.closed);
  SCOPED_TRACE(inModal);
  char ownerId[64];
  std::snprintf(ownerId, sizeof ownerId, "window id # %s", Id(main).c_str());
  EXPECT_EQ(Property(inModal, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"上書き保存の確認\"");
  EXPECT_EQ(Property(inModal, "WM_NAME"), "WM_NAME(UTF8_STRING) = \"上書き保存の確認\"");
  EXPECT_EQ(Property(inModal, "WM_TRANSIENT_FOR"), std::string("WM_TRANSIENT_FOR(WINDOW): ") + ownerId);
  EXPECT_EQ(Property(inModal, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG");
  EXPECT_EQ(Property(inModal, "_NET_WM_STATE"), "_NET_WM_STATE(ATOM) = _NET_WM_STATE_MODAL");
  EXPECT_EQ(Property(inModal, "WM_CLASS"), "WM_CLASS(STRING) = \"brelmonte\", \"Brelmonte\"");
  EXPECT_NE(Property(inModal, "WM_PROTOCOLS").find("WM_DELETE_WINDOW"), std::string::npos);
  std::string hints = Property(inModal, "WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 300 by 200"), std::string::npos) << hints;
  EXPECT_NE(hints.find("program specified maximum size: 900 by 700"), std::string::npos) << hints;
  EXPECT_EQ(Property(afterTitle, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"保存\"");
  // The owner is a normal window, given back after the loop.
  std::string mainProps = xprop(main);
  EXPECT_EQ(Property(mainProps, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_EQ(Property(mainProps, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"メイン\"");
  EXPECT_TRUE(main.IsWindowEnabled());
  // The popup has none of it and stays override-redirect.
  std::string popupProps = xprop(popup);
  EXPECT_EQ(Property(popupProps, "WM_CLASS"), "");
  EXPECT_EQ(Property(popupProps, "_NET_WM_NAME"), "");
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), backend_->XWindowOf(popup.Handle()), &attrs));
  EXPECT_TRUE(attrs.override_redirect);
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), backend_->XWindowOf(dialog.Handle()), &attrs));
  EXPECT_FALSE(attrs.override_redirect);
  // A maximised start and an icon.
  ASSERT_TRUE(big.Create(0, "big", plat::kWsCaption | plat::kWsThickFrame, Rect{0, 0, 100, 100}, {}));
  plat::IconInfo info;
  info.colour = plat::Bitmap::CreateSection(16, 16, 32);
  info.mask = plat::Bitmap::CreateSection(16, 16, 1);
  big.SetIcon(plat::Icon::Create(info));
  big.ShowWindow(plat::kSwShowMaximized);
  Pump();
  std::string bigProps = xprop(big);
  EXPECT_EQ(Property(bigProps, "_NET_WM_STATE"),
            "_NET_WM_STATE(ATOM) = _NET_WM_STATE_MAXIMIZED_VERT, _NET_WM_STATE_MAXIMIZED_HORZ");
  EXPECT_NE(Property(bigProps, "_NET_WM_ICON").find("Icon (16 x 16)"), std::string::npos) << bigProps;
  EXPECT_EQ(big.GetWindowRect().Width(), backend_->ScreenWidth());
  EXPECT_EQ(big.GetWindowRect().Height(), backend_->ScreenHeight());
}

#if QON_HAVE_XTEST
TEST_F(X11Backend, XTestDoubleClickAndKeysGiveTheHeadlessMessages) {
  Painted w;
  w.SetClassStyle(plat::kCsDblClks);
  ASSERT_TRUE(w.Create(0, "keys", plat::kWsVisible, Rect{100, 100, 420, 340}, {}));
  Pump();
  ASSERT_EQ(plat::GetFocus(), w.Handle());
  Display* d = Dpy();
  // Under the UTF-8 locale Xlib's own input method opens, so presses are
  // looked up through it as they would be through a Japanese one.
  EXPECT_TRUE(backend_->InputMethodOpen());
  // Two keycodes without keysyms take a Japanese character and one outside
  // the BMP, as a keyboard layout would give them.
  int minCode, maxCode;
  XDisplayKeycodes(d, &minCode, &maxCode);
  std::vector<KeyCode> spare;
  for (int k = maxCode; k >= minCode && spare.size() < 2; --k)
    if (XkbKeycodeToKeysym(d, KeyCode(k), 0, 0) == NoSymbol) spare.push_back(KeyCode(k));
  ASSERT_EQ(spare.size(), 2u);
  KeySym japanese = 0x1003042, emoji = 0x101F600;
  XChangeKeyboardMapping(d, spare[0], 1, &japanese, 1);
  XChangeKeyboardMapping(d, spare[1], 1, &emoji, 1);
  XSync(d, False);
  Pump();
  auto& q = plat::MessageQueue::Current();
  int escapes = 0;
  int32_t hook = q.AddPreTranslateHook([&](plat::Message& m) {
    // The first Escape is taken, as a dialog takes its Escape.
    return m.message == plat::kWmKeyDown && m.wParam == plat::WParam(plat::kVkEscape) && ++escapes == 1;
  });
  auto key = [&](KeySym sym, bool down) { XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down, 0); };
  auto tap = [&](KeySym sym) {
    key(sym, true);
    key(sym, false);
  };
  XTestFakeMotionEvent(d, -1, 150, 170, 0);
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
  }
  tap(XK_a);
  key(XK_Shift_L, true);
  tap(XK_1);
  key(XK_Shift_L, false);
  tap(XK_Escape);  // taken
  tap(XK_Escape);
  tap(XK_F5);
  for (KeyCode k : spare) {
    XTestFakeKeyEvent(d, k, True, 0);
    XTestFakeKeyEvent(d, k, False, 0);
  }
  XSync(d, False);
  w.seen.clear();
  w.SetTimer(99, 10000);
  auto chars = [&] {
    return std::count_if(w.seen.begin(), w.seen.end(), [](const plat::Message& s) { return s.message == plat::kWmChar; });
  };
  plat::Message m;
  while (chars() < 6 && q.Get(&m)) {
    if (m.message == plat::kWmTimer && m.wParam == 99) break;
    q.Dispatch(m);
  }
  w.KillTimer(99);
  q.RemovePreTranslateHook(hook);
  Pump();
  using Seq = std::vector<std::pair<uint32_t, plat::WParam>>;
  Seq keys, mouse;
  for (const auto& s : w.seen) {
    if ((s.message == plat::kWmKeyDown && s.wParam != plat::WParam(plat::kVkShift)) || s.message == plat::kWmChar)
      keys.emplace_back(s.message, s.wParam);
    if (s.message >= plat::kWmLButtonDown && s.message <= plat::kWmLButtonDblClk) mouse.emplace_back(s.message, 0);
  }
  EXPECT_EQ(mouse, (Seq{{plat::kWmLButtonDown, 0}, {plat::kWmLButtonUp, 0}, {plat::kWmLButtonDblClk, 0},
                        {plat::kWmLButtonUp, 0}}));
  // The same messages as the headless keyboard gives.
  EXPECT_EQ(keys, (Seq{{plat::kWmKeyDown, 'A'},
                       {plat::kWmChar, 'a'},
                       {plat::kWmKeyDown, '1'},
                       {plat::kWmChar, '!'},
                       {plat::kWmKeyDown, plat::kVkEscape},
                       {plat::kWmChar, 0x1B},
                       {plat::kWmKeyDown, plat::kVkF1 + 4},
                       {plat::kWmKeyDown, plat::kVkPacket},
                       {plat::kWmChar, 0x3042},
                       {plat::kWmKeyDown, plat::kVkPacket},
                       {plat::kWmChar, 0xD83D},
                       {plat::kWmChar, 0xDE00}}));
  KeySym none = NoSymbol;
  for (KeyCode k : spare) XChangeKeyboardMapping(d, k, 1, &none, 1);
  XSync(d, False);
}
#endif

namespace {

// The text of a property as xprop prints a UTF-8 string (empty when unset).
std::string PropertyText(const std::string& display, unsigned long window, const char* name) {
  char id[32];
  std::snprintf(id, sizeof id, "0x%lx", window);
  return plat_test::RunAndRead({"xprop", "-display", display, "-id", id, name});
}

}  // namespace

TEST_F(X11Backend, WindowTreeRequestIsAnsweredInAPropertyWithEachWindowsPlaceAndText) {
  if (plat_test::FindOnPath("xprop").empty()) QON_SKIP_WITHOUT_TOOL("xprop", "x11-utils");
  Painted main, child, grandchild;
  ASSERT_TRUE(main.Create(0, "main", plat::kWsVisible, Rect{50, 60, 370, 260}, {}));
  ASSERT_TRUE(child.Create(0, "inner", plat::kWsChild | plat::kWsVisible, Rect{10, 20, 110, 70}, main.Handle(), 7));
  ASSERT_TRUE(grandchild.Create(0, "deep", plat::kWsChild | plat::kWsVisible | plat::kWsDisabled, Rect{5, 5, 25, 15},
                                child.Handle(), 9));
  // A drop-down list: read as the row it shows.
  plat::ComboBox list;
  ASSERT_TRUE(list.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kCbsDropDownList, Rect{150, 20, 250, 120},
                          main.Handle(), 11));
  for (const char* row : {"first row", "/home/shown row"}) list.SendMessage(plat::kCbAddString, 0, plat::LParam(row));
  list.SendMessage(plat::kCbSetCurSel, 1);
  // A report view of two columns: its row as the first cell, then the
  // second cell.
  plat::ListView report;
  ASSERT_TRUE(report.Create(0, "", plat::kWsChild | plat::kWsVisible | plat::kLvsReport, Rect{10, 100, 300, 190},
                            main.Handle(), 12));
  for (int32_t c = 0; c < 2; ++c) {
    plat::LvColumn col;
    col.mask = plat::kLvcfText | plat::kLvcfWidth | plat::kLvcfSubItem;
    col.text = c == 0 ? "label" : "value";
    col.width = 120;
    col.subItem = c;
    report.InsertColumn(c, col);
  }
  report.InsertItem(0, "folder row");
  report.SetItemText(0, 1, "/home/shots");
  Pump();
  // Another client asks, as a test program or a checker would.
  Display* other = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(other, nullptr);
  const unsigned long x = backend_->XWindowOf(main.Handle());
  const Atom tree = XInternAtom(other, "_QON_WINDOW_TREE", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x;
  e.xclient.message_type = tree;
  e.xclient.format = 32;
  XSendEvent(other, x, False, 0, &e);
  XSync(other, False);
  XCloseDisplay(other);
  std::string text;
  for (int i = 0; i < 100 && text.find("deep") == std::string::npos; ++i) {
    Pump();
    text = PropertyText(server_->Display(), x, "_QON_WINDOW_TREE");
  }
  // Handle, parent, depth, id, class, visible, enabled, takes input, the
  // rectangle from the top-level window's corner, the text's width in the
  // window's font, the text (xprop shows the tabs as \t).
  const auto line = [](const plat::Window* parent, int depth, int id, const char* state, const char* rect) {
    return "\\t" + std::to_string(parent ? parent->Handle().value : 0) + "\\t" + std::to_string(depth) + "\\t" +
           std::to_string(id) + "\\t(anonymous namespace)::Painted\\t" + state + "\\t" + rect + "\\t";
  };
  SCOPED_TRACE(text);
  const auto has = [&](const plat::Window& w, const std::string& rest, const char* name) {
    const size_t at = text.find(std::to_string(w.Handle().value) + rest);
    return at != std::string::npos && text.find(std::string("\\t") + name + "\\n", at) != std::string::npos;
  };
  EXPECT_TRUE(has(main, line(nullptr, 0, 0, "1\\t1\\t1", "0\\t0\\t320\\t200"), "main"));
  EXPECT_TRUE(has(child, line(&main, 1, 7, "1\\t1\\t1", "10\\t20\\t110\\t70"), "inner"));
  // Disabled: its own state off and no input.
  EXPECT_TRUE(has(grandchild, line(&child, 2, 9, "1\\t0\\t0", "15\\t25\\t35\\t35"), "deep"));
  EXPECT_TRUE(has(list, "\\t" + std::to_string(main.Handle().value) + "\\t1\\t11\\t", "/home/shown row"));
  // The report's parts: handle 0, the view as their parent, the row's index.
  const std::string part = "0\\t" + std::to_string(report.Handle().value) + "\\t2\\t0\\t";
  EXPECT_NE(text.find(part + "ListItem\\t"), std::string::npos);
  const size_t sub = text.find(part + "ListSubItem\\t");
  ASSERT_NE(sub, std::string::npos);
  EXPECT_EQ(text.substr(text.find("\\n", sub) - std::strlen("\\t/home/shots"), std::strlen("\\t/home/shots")),
            "\\t/home/shots");
}

namespace {

// What a program set for the loss of its display: a line on standard error
// and an end with 3.
void SayLostAndEnd() {
  std::fputs("display lost\n", stderr);
  ::_exit(3);
}
void ReturnAtOnce() {}

// In a child of the test: a display opened on a private server, the
// handler set, the server ended; the next round trips find the break.
void LoseTheDisplay(plat::X11Backend::DisplayLostHandler handler) {
  plat_test::XvfbServer server(64, 48);
  if (server.Display().empty()) ::_exit(0);
  std::unique_ptr<plat::X11Backend> backend = plat::X11Backend::Open(server.Display().c_str());
  if (!backend) ::_exit(0);
  plat::X11Backend::SetDisplayLostHandler(handler);
  ::kill(server.Pid(), SIGKILL);
  for (int i = 0; i < 1000; ++i) {
    backend->Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::_exit(0);
}

}  // namespace

// A display lost (its server ended) runs the program's handler on the
// thread that found the break, not Xlib's exit(); a handler that returns
// ends the process by _exit(1) (Xlib's "XIO" line unsaid).
TEST(X11DisplayLost, TheHandlerRunsAndAReturningOneEndsTheProcessWithOne) {
  if (plat_test::FindOnPath("Xvfb").empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  EXPECT_EXIT(LoseTheDisplay(&SayLostAndEnd), ::testing::ExitedWithCode(3), "display lost");
  EXPECT_EXIT(LoseTheDisplay(&ReturnAtOnce), ::testing::ExitedWithCode(1), "^$");
}
