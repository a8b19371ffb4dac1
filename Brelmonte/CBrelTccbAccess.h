// The program's side of the tile controls' two small interfaces: tile
// buffers in the default tile section, and the mouse and cursor from the
// window layer. Also the drawing of a tiled image into a context at an
// integer offset (optionally at a uniform scale).
#pragma once

#include <cstdint>

#include "Brelmonte/TccbAccess.h"
#include "Brelmonte/TccbDeviceInterface.h"
#include "ui/DeviceContext.h"

class QonZTccb;

class CBrelTccbAccess : public virtual TccbAccess {
public:
  QonZTccb* CreateImage(int32_t bytesPerPixel, const void* fill, int32_t fillSize, uint32_t id,
                        const char* name) override;
  QonZBSBitmap* CreateBitmapElement(const char* name, int32_t pixelFormat) override;
};

class CWinDeviceInterface : public virtual DeviceInterface {
public:
  // The layer's key state of the two buttons, exchanged when the user's
  // setting exchanges them.
  uint32_t GetButtonState() override;
  // Screen coordinates (the window classes turn them into their own).
  QonZPoint* GetCursorPoint(QonZPoint* out) override;
  // Drops the window's pending mouse and keyboard messages, lets the back
  // end take in what input is waiting (so a release is seen), and sleeps
  // 1 ms so a polling loop does not spin a core.
  void Idle(plat::Window* window) override;
  // Called at the start of every Idle of every control while set (null:
  // none); a test drives the pointer through a control's drag loop with it.
  using IdleHook = void (*)(void* context);
  static void SetIdleHook(IdleHook hook, void* context);
};

// The 32-bit value alpha << 24 | red << 16 | green << 8 | blue.
uint32_t ToArgb(plat::ColorRef colour, uint8_t alpha);

// Draws the image's pixels (4 bytes: blue, green, red, alpha) into dc with
// the image's top-left at (x, y) and each pixel scale times as large
// (nearest sample), blended by its alpha, clipped to clip. False when the
// image has no 4-byte pixels.
bool CBrelDrawTccb(plat::DeviceContext* dc, QonZTccb* image, int32_t x, int32_t y, double scale,
                   const plat::Rect& clip);
// A new 4-byte image of w x h in the default section filled from the
// buffer (w * h pixel values as ToArgb gives them), or null.
QonZTccb* CBrelMakeTccb(int32_t w, int32_t h, const uint32_t* pixels);
// Deletes an image through its own section.
void CBrelDeleteTccb(QonZTccb* image);
