// The device-independent image button: a rectangle, state bits and one
// image element per state (held as its own copy of a layer).
#pragma once

#include <cstdint>

#include "Brelmonte/TccbDeviceInterface.h"
#include "Brelmonte/TccbResMgr.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

class TccbCtrlButton : public TccbResMgr, public virtual DeviceInterface {
public:
  enum : uint32_t { kPressed = 0x1, kPointerOver = 0x2, kDisabled = 0x4 };
  enum : int32_t { kRepeating = 0, kPlain = 1 };

  // Keeps its own copy of the image (none for null) and resets the state.
  void SetImage(QonZLayer* image);
  void SetRect(const QonZRect& rect);
  void GetRect(QonZRect* out) const { *out = m_rect; }
  // Stores the bits and redraws when they changed.
  void SetState(uint32_t state);
  uint32_t GetState() const { return m_state; }
  // Unless disabled: sets the pointer-over bit and answers true when the
  // point lies inside the rectangle, else clears it and answers false.
  bool OnMouseMove(const QonZPoint& point);
  // The element of the layer that shows a state (0..7): the state's own
  // element when the layer has one, else the disabled, pressed or
  // pointer-over face it has, else the first.
  int32_t GetStateImageIndex(uint32_t state);
  // Draws the button into rect with the image moved by offset; nothing in
  // the base.
  virtual void Draw(const QonZRect& rect, const QonZPoint& offset);
  virtual void Redraw();

  uint32_t m_state = 0;
  int32_t m_pressKind = kRepeating;
  QonZRect m_rect;
};
