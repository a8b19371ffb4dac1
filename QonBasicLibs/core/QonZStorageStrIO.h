// A window cache that reads text lines; the colour-chart parser reads its
// definition files through it.
#pragma once

#include "QonBasicLibs/core/QonZStorageCache.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZStorageStrIO : public QonZStorageCache {
public:
  QonZStorageStrIO(QonZStorage* inner, int32_t windowKiB, bool owns) : QonZStorageCache(inner, windowKiB, owns) {}

  // Skips zero, CR and LF bytes, then collects the line up to the next of
  // them (consumed) or the end of data. False at the end of data: empty
  // lines are never returned.
  bool ReadLine(QonZStringEx2* out);
};
