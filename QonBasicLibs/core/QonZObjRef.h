// Holder of one reference to a shared QonZObjContents: its own one-byte spin
// lock and the object pointer. Putting an object in adds a reference; taking
// it out or replacing it drops one, and the last drop deletes the object.
// Lock order: the holder's byte first, then the object's.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZContentsLock.h"
#include "QonBasicLibs/core/QonZObjContents.h"

class QonZObjRef {
public:
  QonZObjRef() = default;
  explicit QonZObjRef(QonZObjContents* obj) { SetLocked(obj); }
  QonZObjRef(const QonZObjRef& other) { Assign(other); }
  QonZObjRef& operator=(const QonZObjRef& other) {
    Assign(other);
    return *this;
  }
  ~QonZObjRef() { SetLocked(nullptr); }

  // Replaces the held object under the holder's lock byte.
  void SetLocked(QonZObjContents* obj) {
    QonZSpinLockGuard g(&lock);
    Set(obj, true);
  }
  // The same exchange for a caller that already holds the holder's lock byte;
  // object lock bytes are taken around count changes when lockObjects.
  // Returns the previous object when it still exists, else null.
  QonZObjContents* Set(QonZObjContents* obj, bool lockObjects) {
    if (obj) qon::RefAdd(obj, lockObjects);
    QonZObjContents* prev = object;
    object = obj;
    if (prev == nullptr || qon::RefDrop(prev, lockObjects)) return nullptr;
    return prev;
  }
  // Takes other's object as well; both holders are locked by the pair protocol.
  void Assign(const QonZObjRef& other);
  // Empties the holder and drops its reference without ever deleting. With
  // flag: returns the object, flag true when no reference remains (the caller
  // owns it now), false when others still hold it. Without flag: the object
  // only when no reference remains. An empty holder gives null.
  QonZObjContents* Detach(bool* flag);
  // A guard attached to this holder with cell and object locked; an empty
  // guard when tryOnly and either is busy or the holder is empty.
  QonZContentsLock Lock(bool tryOnly);

  // The holder's lock byte, kept in a 32-bit word; mutable so that a const
  // source can be locked while it is copied.
  mutable uint8_t lock = 0;
  uint8_t spare[3] = {0, 0, 0};
  QonZObjContents* object = nullptr;
};

// A holder serving as the cell of a QonZContentsLock.
using QonZContentsCell = QonZObjRef;
