// A two-word holder of a reference-counted object: the object (or null) and
// a flag that is non-zero while the holder owns it.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

struct QonZOwnedObjectHolder {
  QonZObjContents* object = nullptr;
  int32_t held = 0;
};

// With the flag set, deletes the object (when there is one), clears the
// object word and then the flag. A holder that does not own its object is
// left as it is.
inline void ReleaseOwnedObject(QonZOwnedObjectHolder* holder) {
  if (!holder || holder->held == 0) return;
  if (holder->object) {
    delete holder->object;
    holder->object = nullptr;
  }
  holder->held = 0;
}
