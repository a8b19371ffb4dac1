// Windows of the resizer tests: a top-level parent whose WM_SIZE hands its
// new client size to its resizers, as every resizable dialog does.
#pragma once

#include <vector>

#include "browser/QonNResizer.h"
#include "ui/Window.h"

namespace qon_test {

class SizingParent : public plat::Window {
public:
  bool Make(int32_t cx, int32_t cy) {
    return Create(0, "parent", plat::kWsPopup | plat::kWsVisible, plat::Rect{40, 30, 40 + cx, 30 + cy}, {});
  }
  // The parent's own rectangle changes and its WM_SIZE follows.
  void Resize(int32_t cx, int32_t cy) { SetWindowPos({}, 0, 0, cx, cy, plat::kSwpNoMove | plat::kSwpNoZOrder); }
  // The left presses it received, client points.
  std::vector<plat::Point> presses;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    if (message == plat::kWmSize) {
      const auto v = uint32_t(uintptr_t(l));
      QonNResizer::OnParentSize(this, int32_t(v & 0xFFFF), int32_t(v >> 16));
    }
    if (message == plat::kWmLButtonDown) {
      const auto v = uint32_t(uintptr_t(l));
      presses.push_back(plat::Point{int32_t(v & 0xFFFF), int32_t(v >> 16)});
    }
    return plat::Window::WindowProc(message, w, l);
  }
};

// A child's rectangle in the parent's client coordinates.
inline plat::Rect ChildRect(const plat::Window& parent, const plat::Window& child) {
  const plat::Rect s = child.GetWindowRect();
  const plat::Point tl = parent.ScreenToClient({s.left, s.top});
  return plat::Rect{tl.x, tl.y, tl.x + s.Width(), tl.y + s.Height()};
}

}  // namespace qon_test
