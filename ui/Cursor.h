// The pointer: its screen position and the cursor shape shown, with the
// shape's hot spot. The wait cursor is shown while the wait count is above
// 0 (the user interface passes the count of open wait scopes).
#pragma once

#include <cstdint>
#include <memory>

#include "ui/DrawingTypes.h"
#include "ui/Icon.h"

namespace plat {

// The standard shapes; values from kCustomCursorFirst up are cursors made
// by CreateCursor.
enum class CursorShape : int32_t {
  Arrow = 0,
  Wait = 1,
  IBeam = 2,
  Cross = 3,
  SizeWE = 4,
  SizeNS = 5,
  Hand = 6,
  SizeAll = 7,
  SizeNWSE = 8,
  SizeNESW = 9,
  No = 10,
};
constexpr int32_t kCustomCursorFirst = 0x1000;

// A cursor of the program's own from a cursor icon (its colour bitmap, its
// mask with 1 for transparent, its hot spot); Arrow for a null icon.
CursorShape CreateCursor(std::shared_ptr<Icon> cursor);
// The icon of a made cursor, null for a standard shape.
std::shared_ptr<Icon> CustomCursorIcon(CursorShape shape);

// Last pointer position seen by the layer (screen coordinates).
Point GetCursorPos();
// Moves the position the layer reports (a back end also warps the pointer).
void SetCursorPos(Point screen);

// The shape windows asked for; answers the previous one.
CursorShape SetCursor(CursorShape shape);
// The shape shown: Wait while the wait count is above 0, else the one set.
CursorShape CurrentCursor();
// Hot spot of a shape inside its 32 x 32 image. The arrow's tip is at
// (1, 1), the I-beam and cross centre at (16, 16), the wait shape at
// (16, 16), the sizing arrows at (16, 16) and the hand's finger at (6, 1);
// a made cursor's own hot spot.
Point CursorHotSpot(CursorShape shape);
// The hot spot of the shape shown.
Point CurrentCursorHotSpot();

// Sets the wait count; the signature is that of a wait-scope hook.
void SetWaitCursorCount(int32_t count);
int32_t WaitCursorCount();

// Called with the shape shown whenever it changes (a back end installs it);
// null removes it.
using CursorChangedHook = void (*)(CursorShape shown);
void SetCursorChangedHook(CursorChangedHook hook);

}  // namespace plat
