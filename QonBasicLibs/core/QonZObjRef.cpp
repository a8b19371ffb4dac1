// Holder operations that need both holders or the guard.
#include "QonBasicLibs/core/QonZObjRef.h"

void QonZObjRef::Assign(const QonZObjRef& other) {
  QonZSpinLockGuard2 g(&lock, &other.lock);
  Set(other.object, true);
}

QonZObjContents* QonZObjRef::Detach(bool* flag) {
  QonZSpinLockGuard g(&lock);
  QonZObjContents* obj = object;
  if (obj == nullptr) return nullptr;
  object = nullptr;
  QonZSpinLockGuard og(&obj->lock);
  int32_t now = 0;
  if (!qon::RefDecrement(obj, &now)) return obj;  // never referenced: returned as it is
  if (now < 1) {
    if (flag) *flag = true;
    return obj;
  }
  if (flag) {
    *flag = false;
    return obj;
  }
  return nullptr;
}

QonZContentsLock QonZObjRef::Lock(bool tryOnly) {
  QonZContentsLock guard;
  guard.Attach(this, tryOnly, true, true);
  return guard;
}
