// The bitmap surface's image reference.
#include "QonBasicLibs/drawing/QonZBSBitmap.h"

#include "QonBasicLibs/tiles/QonZTccb.h"

int16_t QonZBSBitmap::SetTccb(QonZTccb* tccb) {
  tccb_.SetLocked(tccb);
  return 0;
}

QonZTccb* QonZBSBitmap::GetTccb() const { return static_cast<QonZTccb*>(tccb_.object); }

QonZBSBitmap* QonZBSBitmap::FromBS(QonZObjContents* object) { return dynamic_cast<QonZBSBitmap*>(object); }
