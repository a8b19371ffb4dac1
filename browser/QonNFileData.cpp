#include "browser/QonNFileData.h"

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

QonNFileData::~QonNFileData() { SetThumbnail(nullptr); }

void QonNFileData::SetThumbnail(QonZTccb* image) {
  QonZTccb* old = thumbnail;
  thumbnail = image;
  if (!old || old == image) return;
  if (QonZTccbSection* section = old->GetSection()) {
    if (section->DeleteTccb(old) == 0) return;
  }
  delete old;
}
