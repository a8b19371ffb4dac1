// Scoped guard that keeps a holder cell and its object locked, for
// copy-on-write containers: while attached, the container may inspect the
// object's count and replace a shared object by a private copy.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonZObjRef;

class QonZContentsLock {
public:
  QonZContentsLock() = default;
  ~QonZContentsLock() { Attach(nullptr, false, true, true); }
  QonZContentsLock(QonZContentsLock&& other) noexcept;
  QonZContentsLock(const QonZContentsLock&) = delete;
  QonZContentsLock& operator=(const QonZContentsLock&) = delete;

  // Moves the guard to cell (null: detach). The new cell and its object are
  // locked first (tryOnly: one attempt each, -1 and nothing held when busy or
  // when the cell is empty), then the previous attachment is released.
  int16_t Attach(QonZObjRef* cell, bool tryOnly, bool lockCell, bool lockObject);
  // Installs obj in the attached cell: obj gains a reference and stays locked
  // by the guard; the previous object loses the cell's reference. -1 when no
  // cell is attached and obj is non-null (nothing stored).
  int16_t SetContents(QonZObjContents* obj);
  // obj when SetContents succeeded, null otherwise.
  QonZObjContents* Set(QonZObjContents* obj) { return SetContents(obj) == 0 ? obj : nullptr; }

  QonZObjRef* cell = nullptr;
  QonZObjContents* object = nullptr;
  uint8_t cellLocked = 0;
  uint8_t objectLocked = 0;
};
