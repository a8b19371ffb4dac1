// The process-wide table of the records' slow operations.
#include "Brelmonte/BrelmonteRecordOps.h"

#include <mutex>

#include "QonG/QonGFileData/QonGFileData.h"

namespace {

// Keeps the slow record operations behind one table of function pointers guarded by a mutex. The
// adapters forward to the record's own methods with some arguments fixed, and OwnOps gathers them
// into the default table. Readers receive a copy taken under the lock, so a later replacement does
// not change a table that a caller already holds.
int16_t OwnDisplayBS(QonGFileData* r, QonZObjRef* out, int32_t level, const QonZRect* target, QonZProgress* p) {
  return r->GetDisplayBS(out, level, target, false, 100, 0, p);
}
int16_t OwnScreennail(QonGFileData* r, QonZObjRef* out, int32_t* selector, bool develop, QonZProgress* p) {
  return r->GetScreennail(out, selector, develop, p);
}
int16_t OwnPrepareAuto(QonGFileData* r, QonZProgress* progress) { return r->PrepareAutoDevelopParam(1, progress); }

BrelmonteRecordOps OwnOps() {
  BrelmonteRecordOps ops;
  ops.getDisplayBS = OwnDisplayBS;
  ops.getScreennail = OwnScreennail;
  ops.prepareAutoDevelopParam = OwnPrepareAuto;
  return ops;
}

std::mutex& OpsMutex() {
  static std::mutex m;
  return m;
}
BrelmonteRecordOps& Ops() {
  static BrelmonteRecordOps ops = OwnOps();
  return ops;
}

}  // namespace

BrelmonteRecordOps GetBrelmonteRecordOps() {
  std::lock_guard<std::mutex> g(OpsMutex());
  return Ops();
}

BrelmonteRecordOps SetBrelmonteRecordOps(const BrelmonteRecordOps* ops) {
  std::lock_guard<std::mutex> g(OpsMutex());
  const BrelmonteRecordOps previous = Ops();
  const BrelmonteRecordOps own = OwnOps();
  BrelmonteRecordOps next = ops ? *ops : own;
  // A partly filled table is completed entry by entry from the record's own operations, so callers
  // may call through the pointers without testing for null.
  if (next.getDisplayBS == nullptr) next.getDisplayBS = own.getDisplayBS;
  if (next.getScreennail == nullptr) next.getScreennail = own.getScreennail;
  if (next.prepareAutoDevelopParam == nullptr) next.prepareAutoDevelopParam = own.prepareAutoDevelopParam;
  Ops() = next;
  return previous;
}
