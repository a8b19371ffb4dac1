// What the device-independent tile controls ask of the window system: the
// mouse buttons, the cursor position and a yield inside their polling
// loops.
#pragma once

#include <cstdint>

#include "platform/DrawingTypes.h"

namespace plat {
class Window;
}

class DeviceInterface {
public:
  virtual ~DeviceInterface() = default;
  // Bit 0 while the primary button is down, bit 1 while the secondary is.
  virtual uint32_t GetMouseButtons() = 0;
  // The cursor position (the implementation says in which coordinates).
  virtual plat::Point* GetCursorPos(plat::Point* out) = 0;
  // Called on every step of a polling loop.
  virtual void Yield(plat::Window* window) = 0;
};
