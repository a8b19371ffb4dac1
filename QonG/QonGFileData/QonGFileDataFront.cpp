// The record's ways into the develop library's global data and the engine
// front: the UseNewEngine switch, the debug mask, one-off image servers and
// new develop-chain managers.
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGGlobal.h"

uint8_t GetFileDataUseNewEngine() {
  QonGLibraryLockGuard guard;
  const QonGGlobal* g = guard.Get();
  return g ? g->useNewEngine : 1;
}

void SetFileDataUseNewEngine(uint8_t on) {
  QonGLibraryLockGuard guard;
  if (QonGGlobal* g = guard.Get()) g->useNewEngine = on ? 1 : 0;
}

namespace qonfd {

uint32_t GetDebugFlag() {
  QonGLibraryLockGuard guard;
  const QonGGlobal* g = guard.Get();
  return g ? g->environment.uDebugFlag : 0;
}

void SetDebugFlag(uint32_t flag) {
  QonGLibraryLockGuard guard;
  if (QonGGlobal* g = guard.Get()) g->environment.uDebugFlag = flag;
}

int16_t OpenImageServerForFile(QonZObjRef* out, QonYPathSpecA& path, const QonBRawReadParam* block,
                               int32_t orientation) {
  if (!out) return QON_FD_FAIL;
  return ::OpenImageServerForFile(out, path, block, 0, true, -2, 1, nullptr, nullptr, orientation, 0,
                                  GetFileDataUseNewEngine() != 0, -1, nullptr);
}

bool NewManager(QonZObjRef* out) {
  QonEDevelopISManager* m = MakeDevelopISManager();
  if (!m) return false;
  out->SetLocked(m);
  return true;
}

}  // namespace qonfd
