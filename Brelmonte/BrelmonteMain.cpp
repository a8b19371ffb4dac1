// Main controller: the preview rectangle.
#include "Brelmonte/BrelmonteMain.h"

bool BrelmonteMain::SetPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t /*redraw*/) {
  const QonZRect r(left, top, right, bottom);
  if (r == previewRect_) return false;
  previewRect_ = r;
  return true;
}
