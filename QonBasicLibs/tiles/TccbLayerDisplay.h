// What the paint callbacks of the layer display (TccbLayerPaint.h) see of
// it: its placement and its display layers in order, each of which draws
// itself onto a device context over a list of rectangles. The display
// subsystem implements both interfaces (its layer display and its overlay
// layers); the tile store only calls them.
#pragma once

#include <cstdint>

class QonZRectList;
class QonZScaleOffset;

namespace plat {
class DeviceContext;
}

class TccbDisplayLayer {
public:
  virtual ~TccbDisplayLayer() = default;
  // Draws the layer into dc over the listed rectangles (device pixels),
  // layer coordinates mapped through placement; second is the extra
  // placement of an off-screen band, or null. The callers ignore the status.
  virtual int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* rects,
                       const QonZScaleOffset* second) = 0;
};

class TccbLayerDisplay {
public:
  virtual ~TccbLayerDisplay() = default;
  // The placement from layer coordinates to the device.
  virtual QonZScaleOffset GetDisplayPlacement() = 0;
  // The display layers, first to last; index past the end gives null.
  virtual int32_t GetDisplayLayerCount() = 0;
  virtual TccbDisplayLayer* GetDisplayLayer(int32_t index) = 0;
};
