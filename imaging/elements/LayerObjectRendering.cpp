// What the layer image and filter elements share in rendering.
#include "imaging/elements/LayerObjectRendering.h"

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

void QonFDeleteLayerPicture(QonZTccb* t) {
  if (!t) return;
  QonZRecursiveSpinLock* lock = t->GetLock();
  lock->Lock();
  if (QonZTccbSection* s = t->GetSection()) {
    if (s->DeleteTccb(t) == 0) return;  // the lock went with the picture
  }
  lock->Unlock();
  t->DeleteSelf();
}

int16_t QonFPassDown(QonZBSBase* object, QonZList* results, const QonZRect& rect, void* display, int32_t mode) {
  if (QonZBSBase* below = object->GetPrevElement()) return below->Render(results, rect, display, mode);
  return object->QonZBSBase::Render(results, rect, display, mode);
}
