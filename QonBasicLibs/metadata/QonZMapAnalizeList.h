// The byte-range map of a metadata dump: which range of the source file
// holds which structure (header fields, IFDs, tag values, maker-note IFDs,
// JPEG markers), kept sorted by start so that gaps and overlaps show when
// the map is walked. Ranges with equal starts stay in the order they were
// added.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

struct QonZMapAnalizeElement {
  // Absolute byte position in the file; kept in 64 bits so that a header
  // position plus a 32-bit offset from the file cannot wrap.
  int64_t start = 0;
  uint32_t length = 0;
  // The description, as a rule ending with a line feed.
  QonZStringEx2 text;
};

class QonZMapAnalizeList : public QonZListTemplate<QonZMapAnalizeElement> {
public:
  // A copy of the text (null: an empty text) placed before the first range
  // whose start is greater. 0, or -1 when memory runs out.
  int16_t Insert(int64_t start, uint32_t length, const char* text);
  // Deletes the first range with this start and length, or with this start
  // alone when the length is negative. 0, or -1 when none matches.
  int16_t Remove(int64_t start, int64_t length);
  // The range after e in start order, or null after the last.
  Element* GetNext(const Element* e) const {
    return e->next == End() ? nullptr : static_cast<Element*>(e->next);
  }
};
