// The ICC "curv" tag element: a count and that many 16-bit entries.
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"

class QonZcmsElementCurve : public QonZcmsElement {
public:
  // Null data: fresh 12 bytes of type "curv" with count 0; exactly
  // 12 + 2 x count bytes (count at byte 8): adopted; else empty.
  QonZcmsElementCurve(uint8_t* data, uint32_t size);
  uint32_t GetCount() const { return count_; }
  // Entry i; 0 past the count.
  uint16_t GetEntry(uint32_t i) const { return i < count_ ? Get16(12 + uint64_t{i} * 2) : 0; }
  bool Dump(QonZStringEx2* out) override;

private:
  uint32_t count_ = 0;
};
