// The colour a layer display shows at a window point.
#include "display/ui/QonXPickColor.h"

#include <cmath>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "display/ui/QonXLayerDisp.h"

// Maps the centre of a window pixel back through the view and reads the image pixel it falls in,
// widening grey and 3-byte pixels to four bytes. The overload taking a display only supplies the
// view. The pixel is gathered in a local array and copied to out as the last step, after the
// checks that can fail.
int16_t PickDisplayedColor(const QonZScaleOffset& view, uint8_t out[4], int32_t x, int32_t y, QonZTccb* image) {
  if (image == nullptr || out == nullptr) return QON_XPICK_ERR_NO_IMAGE;
  const int32_t bytes = image->GetBytesPerPixel();
  if (bytes != 1 && bytes != 3 && bytes != 4) return QON_XPICK_ERR_NO_IMAGE;
  // The window pixel's centre, back in image coordinates.
  const QonZVector2 at = view.InverseTransformPoint(QonZVector2(x + 0.5, y + 0.5));
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return QON_XPICK_ERR_OUTSIDE;
  QonZRect r;
  image->GetRect(&r);
  // Flooring puts -0.5 at -1, outside an image that starts at 0, where a plain cast would give 0.
  // The range is tested on doubles, so a huge coordinate is refused before the integer casts.
  const double fx = std::floor(at.x), fy = std::floor(at.y);
  if (fx < r.left || fy < r.top || fx >= r.right || fy >= r.bottom) return QON_XPICK_ERR_OUTSIDE;
  uint8_t pixel[4] = {0, 0, 0, 255};
  if (image->GetPixel(int32_t(fx), int32_t(fy), pixel) != 0) return QON_XPICK_ERR_OUTSIDE;
  if (bytes == 1) pixel[1] = pixel[2] = pixel[0];
  if (bytes != 4) pixel[3] = 255;
  for (int32_t i = 0; i < 4; ++i) out[i] = pixel[i];
  return 0;
}

int16_t PickDisplayedColor(const QonXLayerDisp* display, uint8_t out[4], int32_t x, int32_t y, QonZTccb* image) {
  return PickDisplayedColor(display ? display->GetView() : QonZScaleOffset(), out, x, y, image);
}
