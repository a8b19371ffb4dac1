// A popup window that never keeps the activation: whoever loses it to the
// popup gets it straight back. Mouse input the popup does not keep goes to
// its owner.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/Window.h"

class QonYPopupWnd : public plat::Window {
public:
  // Records the owner and creates the window with the owner as parent and
  // no extended style. False when the layer refuses it.
  bool Create(plat::WindowHandle owner, const plat::Rect& rect, std::string_view name, uint32_t style);

  // The owner, by handle: none once it is destroyed.
  plat::WindowHandle Owner() const { return owner_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

  plat::WindowHandle owner_;
};
