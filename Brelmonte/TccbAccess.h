// The tile-image factory the device-independent tile controls use; the
// window classes supply it.
#pragma once

#include <cstdint>

class QonZTccb;
class QonZBSBitmap;

class TccbAccess {
public:
  virtual ~TccbAccess() = default;
  // A new empty image of the program's shared tile section whose unwritten
  // pixels read as the fill pixel (zero without one), or null.
  virtual QonZTccb* CreateImage(int32_t bytesPerPixel, const void* fill, int32_t fillSize, uint32_t id,
                                const char* name) = 0;
  // A new empty bitmap drawing object whose image is set afterwards, or
  // null.
  virtual QonZBSBitmap* CreateBitmapElement(const char* name, int32_t pixelFormat) = 0;
};
