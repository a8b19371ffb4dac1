// The core of a picture view: what a window that shows a layer through a
// layer display needs to sample it (the element under a pixel, the colour
// under it) and the state its mouse logic keeps (pointer smoother, client
// rectangle, window, key-state reader). The drags and zooms are in the
// threaded view of the file records' library.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/ui/QonZAsyncKeyState.h"
#include "QonBasicLibs/drawing/CursorSmoother.h"
#include "ui/Window.h"

class QonXLayerDisp;
class QonZBSBase;
class QonZLayer;
class QonZTccb;

class QonXPicView {
public:
  static constexpr int16_t kNothing = static_cast<int16_t>(0xFFFF);
  // Called after every step of a drag with the context and the layer.
  using ChangeCallback = void (*)(uint32_t context, QonZLayer* layer);

  QonXPicView();
  QonXPicView(const QonXPicView&) = delete;
  QonXPicView& operator=(const QonXPicView&) = delete;

  // A copy of the display's view transform (the identity without one).
  QonZScaleOffset GetViewTransform() const;
  // The index of the element under window pixel (x, y), or -1.
  int32_t PickElementAt(int32_t x, int32_t y, QonZLayer* layer, bool flag);
  // The colour under window pixel (x, y) into colour (4 bytes, B, G, R, A;
  // the caller fills it first): mode 2 renders the layer around the point
  // (into scratch when given); modes 0 and 1 read the current element or
  // the one under the point by its type. 0, or kNothing.
  int16_t GetColorAt(uint8_t colour[4], int32_t x, int32_t y, QonZLayer* layer, int32_t mode, QonZTccb* scratch);

  CursorSmoother smoother;
  QonXLayerDisp* display = nullptr;
  QonZRect client;
  QonZRect scrollLimits;
  ChangeCallback changeCallback = nullptr;
  uint32_t callbackContext = 0;
  plat::WindowHandle window;
  QonZAsyncKeyState keyState;

private:
  // The indexes that element's hit collection lists for window pixel
  // (x, y) under the view (empty when it fails or finds none).
  std::vector<int32_t> CollectHits(QonZBSBase* element, int32_t x, int32_t y, QonZLayer* layer, bool flag);
  // Renders window rectangle rect of layer under the view into image and
  // reads the pixel at (x, y).
  int16_t RenderAndRead(uint8_t colour[4], int32_t x, int32_t y, QonZLayer* layer, const QonZRect& rect,
                        QonZTccb* image);
};
