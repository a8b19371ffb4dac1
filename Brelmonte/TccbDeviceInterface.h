// What the device-independent tile controls ask of the window system: the
// mouse buttons, the pointer position in the control's own coordinates and
// one step of a modal tracking loop.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"

namespace plat {
class Window;
}

class DeviceInterface {
public:
  virtual ~DeviceInterface() = default;
  // Bit 0 while the primary button is down, bit 1 while the secondary is.
  virtual uint32_t GetButtonState() = 0;
  // The pointer position in the control's coordinates (origin at its
  // top-left), written to out, which is returned.
  virtual QonZPoint* GetCursorPoint(QonZPoint* out) = 0;
  // One step of a tracking loop: drops the window's pending mouse and
  // keyboard input when a window is given, then yields.
  virtual void Idle(plat::Window* window) = 0;
};
