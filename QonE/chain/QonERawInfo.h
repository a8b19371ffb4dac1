// The raw information record of a RAW source: what the Bayer input learnt
// of the sensor data, handed to the image information record, which keeps
// its own copy. Reference counted; a copy is an independent record.
#pragma once

#include "QonBasicLibs/core/QonZObjContents.h"

class QonERawInfo : public QonZObjContents {
public:
  QonERawInfo() = default;
  QonERawInfo(const QonERawInfo& other) = default;
  QonERawInfo& operator=(const QonERawInfo& other) = default;
  ~QonERawInfo() override = default;

  bool CanDelete() override { return true; }
  // A new independent copy, or null when memory runs out.
  virtual QonERawInfo* Clone() const;
};
