// Reference bookkeeping over a plain cell (one word holding the object
// pointer) whose owner serialises access with a lock of its own. No lock
// byte is taken; the counts themselves change atomically.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonZContentsPlainLock {
public:
  using Cell = QonZObjContents*;

  QonZContentsPlainLock() = default;

  static QonZContentsPlainLock FromCell(Cell* plainCell) {
    QonZContentsPlainLock g;
    g.Attach(plainCell, false, false, false);
    return g;
  }
  // Records the cell and its object; the flags are ignored.
  int16_t Attach(Cell* plainCell, bool, bool, bool) {
    if (plainCell == cell) return 0;
    cell = plainCell;
    object = plainCell ? *plainCell : nullptr;
    return 0;
  }
  // Stores obj in the cell with a reference; the previous object loses the
  // cell's reference (and ends at zero). -1 when no cell and obj non-null.
  int16_t SetContents(QonZObjContents* obj) {
    if (cell == nullptr) return obj ? -1 : 0;
    if (obj) qon::RefAdd(obj, false);
    QonZObjContents* prev = *cell;
    *cell = obj;
    if (prev) qon::RefDrop(prev, false);
    object = *cell;
    return 0;
  }
  QonZObjContents* Set(QonZObjContents* obj) { return SetContents(obj) == 0 ? obj : nullptr; }

  Cell* cell = nullptr;
  QonZObjContents* object = nullptr;
  uint8_t cellLocked = 0;
  uint8_t objectLocked = 0;
};
