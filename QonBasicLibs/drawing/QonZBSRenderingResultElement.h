// One rendering result: a destination rectangle and a stack of up to 64
// records (image, placement, resolved mode, object type, holder), drawn from
// record 0 upwards. Images and holders are not owned: they belong to the
// drawing objects and outlive the result list.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"

class QonZTccb;
class LookUpTableHolder;

class QonZBSRenderingResultElement : public QonZListElement {
public:
  static constexpr int32_t kMaxRecords = 64;

  QonZBSRenderingResultElement(const QonZRect& rect, const QonZScaleOffset& placement, QonZTccb* image,
                               int32_t mode, int32_t type, LookUpTableHolder* holder);
  ~QonZBSRenderingResultElement() override = default;

  void GetRect(QonZRect* out) const { *out = rect; }
  // Appends a record; false (nothing changed) when all 64 are in use.
  bool AppendRecord(const QonZScaleOffset& placement, QonZTccb* image, int32_t mode, int32_t type,
                    LookUpTableHolder* holder);

  QonZRect rect;
  int32_t count = 1;
  QonZScaleOffset placements[kMaxRecords];
  QonZTccb* images[kMaxRecords] = {};
  int32_t modes[kMaxRecords] = {};
  int32_t types[kMaxRecords] = {};
  LookUpTableHolder* holders[kMaxRecords] = {};
};

// Makes a result element and appends it to the list (which owns it): 0, or
// -10003 when the element cannot be allocated (nothing appended).
int16_t AddRenderingResult(QonZList* results, const QonZRect& rect, const QonZScaleOffset& placement,
                        QonZTccb* image, int32_t mode, int32_t type, LookUpTableHolder* holder);
