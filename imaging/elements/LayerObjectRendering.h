// What the layer image and filter elements share in rendering: deleting a
// picture of their own, passing a request to the object below, and the
// bands of a request outside their rectangle.
#pragma once

#include <algorithm>
#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonZBSBase;
class QonZList;
class QonZTccb;

// Deletes the picture through its section under its lock (null: nothing).
void QonFDeleteLayerPicture(QonZTccb* picture);
// The object below renders the request, or at the bottom the base
// rendering of the object itself.
int16_t QonFPassDown(QonZBSBase* object, QonZList* results, const QonZRect& rect, void* display, int32_t mode);

// The parts of update outside d that meet it, handed to band in the order
// top, left, right, bottom (right and bottom exclusive).
template <class Band>
void QonFForEachBand(const QonZRect& update, const QonZRect& d, Band band) {
  if (update.top < d.top && d.top < update.bottom) band(QonZRect(update.left, update.top, update.right, d.top));
  const int32_t top = std::max(update.top, d.top), bottom = std::min(update.bottom, d.bottom);
  if (update.left < d.left && d.left < update.right) band(QonZRect(update.left, top, d.left, bottom));
  if (update.left < d.right && d.right < update.right) band(QonZRect(d.right, top, update.right, bottom));
  if (update.top < d.bottom && d.bottom < update.bottom)
    band(QonZRect(update.left, d.bottom, update.right, update.bottom));
}
