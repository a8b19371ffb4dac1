// What the X11 window tests of the panel and its controls share: one
// script's input given either injected into the headless layer or sent to
// a private X server through XTest and read back by the back end before the
// call returns, and the count of a screenshot's pixels that differ from
// the headless picture. Include it after every other header: it brings
// Xlib, whose macros must not reach our headers.
#pragma once

#if QON_HAVE_X11_BACKEND && QON_HAVE_XTEST

#include <cstdint>
#include <string>

#include "ui/Bitmap.h"
#include "ui/KeyState.h"
#include "ui/MessageQueue.h"
#include "ui/tests/DialogTestUtil.h"
#include "ui/x11/X11Backend.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace x11_drive {

class Driver {
public:
  virtual ~Driver() = default;
  virtual void Move(plat::Point screen) = 0;
  virtual void Button(bool down) = 0;  // the left one, where the pointer is
  virtual void Wheel(int32_t delta) = 0;
  virtual void Key(int32_t vk) = 0;  // Down, Return or Escape
  virtual void Type(const std::string& text) = 0;  // digits, '+' and '.'
  // Lets every message that the input gave be handled.
  virtual void Settle() { plat_test::Pump(); }
};

class InjectingDriver : public Driver {
public:
  void Move(plat::Point p) override {
    at_ = p;
    plat::InjectMouseMove(p);
  }
  void Button(bool down) override { plat::InjectMouseButton(at_, plat::kVkLButton, down); }
  void Wheel(int32_t delta) override { plat::InjectMouseWheel(at_, delta); }
  void Key(int32_t vk) override {
    plat::InjectKey(vk, true);
    plat::InjectKey(vk, false);
  }
  void Type(const std::string& text) override { plat::InjectText(text.c_str()); }

private:
  plat::Point at_{};
};

class XTestDriver : public Driver {
public:
  XTestDriver(Display* dpy, plat::X11Backend* backend) : dpy_(dpy), backend_(backend) {}
  void Move(plat::Point p) override {
    XTestFakeMotionEvent(dpy_, -1, p.x, p.y, 0);
    Read();
  }
  void Button(bool down) override {
    XTestFakeButtonEvent(dpy_, 1, down ? True : False, 0);
    Read();
  }
  void Wheel(int32_t delta) override {
    const unsigned button = delta > 0 ? 4 : 5;
    XTestFakeButtonEvent(dpy_, button, True, 0);
    XTestFakeButtonEvent(dpy_, button, False, 0);
    Read();
  }
  void Key(int32_t vk) override {
    const KeySym sym = vk == plat::kVkDown ? XK_Down : vk == plat::kVkReturn ? XK_Return : XK_Escape;
    Stroke(sym, false);
    Read();
  }
  void Type(const std::string& text) override {
    for (char c : text) {
      if (c == '+') Stroke(XK_plus, true);
      else if (c >= '0' && c <= '9') Stroke(XK_0 + KeySym(c - '0'), false);
      else if (c == '.') Stroke(XK_period, false);
    }
    Read();
  }
  void Settle() override {
    for (int i = 0; i < 3; ++i) {
      plat::MessageQueue::Current().DispatchPending();
      Read();
    }
    plat::MessageQueue::Current().DispatchPending();
  }

private:
  void Stroke(KeySym sym, bool shift) {
    const KeyCode shiftCode = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, True, 0);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), True, 0);
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, sym), False, 0);
    if (shift) XTestFakeKeyEvent(dpy_, shiftCode, False, 0);
  }
  // The server has made the events when the round trip ends; the back end
  // turns them into the layer's input.
  void Read() {
    XSync(dpy_, False);
    backend_->ProcessEvents();
  }
  Display* dpy_;
  plat::X11Backend* backend_;
};

// Pixels of an rgb:- screenshot that differ from the picture, -1 for a
// screenshot of another size.
inline long Differing(const std::string& rgb, const plat::Bitmap& picture) {
  const int32_t w = picture.Width(), h = picture.Height();
  if (rgb.size() != size_t(w) * size_t(h) * 3) return -1;
  long differing = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const plat::ColorRef c = picture.GetPixel(x, y);
      const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * size_t(w) + size_t(x)) * 3;
      differing += q[0] != plat::RedOf(c) || q[1] != plat::GreenOf(c) || q[2] != plat::BlueOf(c);
    }
  return differing;
}

}  // namespace x11_drive

#endif
