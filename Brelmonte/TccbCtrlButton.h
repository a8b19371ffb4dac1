// The device-independent image button: a resource layer holding its eight
// state images "N", "P", "S", "PS", "D", "DP", "DS", "DPS" (state number =
// pressed 1 | pointer over 2 | disabled 4), the state, the press mode, the
// rectangle in the owner's coordinates and a display layer that holds a
// copy of the current state's image. A derived window class shows the
// display layer in Render.
#pragma once

#include <cstdint>

#include "Brelmonte/TccbDeviceInterface.h"
#include "Brelmonte/TccbResMgr.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

class TccbCtrlButton : public TccbResMgr, public virtual DeviceInterface {
public:
  enum : uint32_t { kPressed = 0x1, kPointerOver = 0x2, kDisabled = 0x4 };
  // Push: pressed while the primary button is held over it; latch: a press
  // only sets the pressed bit (the owner clears it).
  enum : uint32_t { kPush = 0, kLatch = 1 };
  static const char* const kStateNames[8];

  TccbCtrlButton() = default;
  ~TccbCtrlButton() override;

  // The image index of state & 7.
  virtual int32_t GetStateImageIndex(uint32_t state);
  virtual QonZRect* GetRect(QonZRect* out);
  // Shows the display layer over area with the image moved by offset;
  // nothing here.
  virtual void Render(const QonZRect& area, const QonZPoint& offset);
  // Puts a copy of the current state's image into the display layer and
  // renders it.
  virtual void UpdateImage();
  virtual void SetRect(const QonZRect& rect);
  // Keeps a copy of source and looks up the state images by name: a state
  // without its own takes state 0's image (even states) or state 1's (odd
  // states), state 1 falling back to state 0. 0, or the status of
  // SetResourceLayer (the button keeps its images then).
  virtual int16_t LoadImages(QonZLayer* source);
  // The primary button went down at point (the button's own coordinates):
  // 1 for a completed click, else 0. Push mode follows the pointer through
  // the device until the button is released.
  virtual int32_t TrackPress(const QonZPoint& point, plat::Window* window);
  // The pointer moved to point (the button's own coordinates): 1 when it
  // is over the button.
  virtual int32_t TrackHover(const QonZPoint& point, plat::Window* window);

  // Stores the state and updates the image when it differs.
  void SetState(uint32_t state);
  uint32_t GetState() const { return m_state; }
  QonZLayer& Display() { return m_display; }

  // The window class's helpers: LoadImages, or no images for null (the
  // state cleared either way); the pointer over test with a point in the
  // owner's coordinates.
  void SetImage(QonZLayer* image);
  bool OnMouseMove(const QonZPoint& point);

  uint32_t m_state = 0;
  uint32_t m_mode = kPush;
  QonZRect m_rect;
  int32_t m_image[8] = {0, 0, 0, 0, 0, 0, 0, 0};

protected:
  bool Inside(const QonZPoint& local) const;
  QonZLayer m_display;
};
