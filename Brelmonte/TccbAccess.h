// How the device-independent tile controls get their tile buffers and
// bitmap objects.
#pragma once

#include <cstdint>

class QonZTccb;
class QonZBSBitmap;

class TccbAccess {
public:
  virtual ~TccbAccess() = default;
  // A new tiled image of the given pixel size and fill, or null.
  virtual QonZTccb* CreateTccb(int32_t bytesPerPixel, const void* pattern, int32_t patternLength, uint32_t id,
                               const char* name) = 0;
  // A new bitmap object over a new image of width x height 4-byte pixels
  // (cleared to the fill), or null.
  virtual QonZBSBitmap* CreateBitmapLayer(int32_t width, int32_t height, const uint8_t fill[4]) = 0;
};
