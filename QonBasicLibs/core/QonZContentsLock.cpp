// Attaching, detaching and filling the copy-on-write guard.
#include "QonBasicLibs/core/QonZContentsLock.h"

#include "QonBasicLibs/core/QonZObjRef.h"

QonZContentsLock::QonZContentsLock(QonZContentsLock&& other) noexcept
    : cell(other.cell), object(other.object), cellLocked(other.cellLocked), objectLocked(other.objectLocked) {
  other.cell = nullptr;
  other.object = nullptr;
  other.cellLocked = other.objectLocked = 0;
}

int16_t QonZContentsLock::Attach(QonZObjRef* newCell, bool tryOnly, bool lockCell, bool lockObject) {
  if (newCell == cell) return 0;
  // The object whose byte this guard holds now; when the new cell holds the
  // same object, the byte is handed over instead of being taken twice.
  QonZObjContents* heldObj = (cell && objectLocked) ? cell->object : nullptr;
  QonZObjContents* newObj = nullptr;
  uint8_t newCellLocked = 0, newObjLocked = 0;
  bool keepHeld = false;
  if (newCell) {
    if (lockCell) {
      if (tryOnly) {
        if (!QonZSpinLockTry(&newCell->lock)) return -1;
      } else {
        QonZSpinLockTake(&newCell->lock);
      }
      newCellLocked = 1;
    }
    newObj = newCell->object;
    if (lockObject && newObj) {
      if (newObj == heldObj) {
        keepHeld = true;
      } else if (tryOnly) {
        if (!QonZSpinLockTry(&newObj->lock)) newObj = nullptr;
      } else {
        QonZSpinLockTake(&newObj->lock);
      }
      newObjLocked = newObj ? 1 : 0;
    }
    if (tryOnly && newObj == nullptr) {
      // Busy or empty: a try never succeeds on an empty cell.
      if (newCellLocked) QonZSpinLockRelease(&newCell->lock);
      object = nullptr;
      return -1;
    }
  }
  if (cell) {
    if (objectLocked && cell->object && !keepHeld) QonZSpinLockRelease(&cell->object->lock);
    if (cellLocked) QonZSpinLockRelease(&cell->lock);
  }
  cell = newCell;
  object = newObj;
  cellLocked = newCellLocked;
  objectLocked = newObjLocked;
  return 0;
}

int16_t QonZContentsLock::SetContents(QonZObjContents* obj) {
  if (cell == nullptr) return obj ? -1 : 0;
  QonZObjContents* prev = cell->object;
  // The guard already holds this object's byte: taking it again would wait
  // for ever, and the count would not change anyway.
  if (obj == prev) return 0;
  if (obj) {
    QonZSpinLockTake(&obj->lock);
    qon::RefAdd(obj, false);
  }
  cell->object = obj;
  if (prev) qon::RefDrop(prev, !objectLocked, objectLocked);
  object = cell->object;
  objectLocked = obj ? 1 : 0;
  return 0;
}
