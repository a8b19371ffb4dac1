// The least of the develop library's front and of the engine's front that
// the record needs: reading a frame's parameter file or taking defaults,
// the Exif object for a kind, and a one-off image server for a file.
#include <atomic>

#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/inputs/QonEImageServerInputJpeg.h"
#include "QonE/inputs/QonEImageServerInputTiff.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"

namespace qonfd {

namespace {
std::atomic<uint32_t> gDebugFlag{0};
}

uint32_t GetDebugFlag() { return gDebugFlag.load(std::memory_order_relaxed); }
void SetDebugFlag(uint32_t flag) { gDebugFlag.store(flag, std::memory_order_relaxed); }

int16_t LoadDevelopParamFile(QonGDevelopParam* set, const QonYPathSpecA& image, const QonGDevelopParamAppendix* appendix,
                             const QonERawInfo* info, uint8_t* defaultsUsed) {
  if (!set) return QON_FD_FAIL;
  if (defaultsUsed) *defaultsUsed = 0;
  QonYPathSpecA file;
  if (!MakeDevelopParamPath(image, &file)) return QON_FD_FAIL;
  if (PathSpecFileExists(file)) {
    const int16_t r = set->ReadFile(file);
    if (r == 0 || !defaultsUsed) return r;
  } else if (!defaultsUsed) {
    return QON_FD_FAIL;
  }
  *defaultsUsed = 1;
  return GetDefaultDevelopParam(set, appendix, info);
}

int16_t GetDefaultDevelopParam(QonGDevelopParam* set, const QonGDevelopParamAppendix*, const QonERawInfo*) {
  if (!set) return QON_FD_FAIL;
  set->Reset();
  set->isRaw = 1;
  set->paramVersion = GetEngineVersion() == 15 ? QonGDevelopParam::kVersion15 : QonGDevelopParam::kVersion10;
  return 0;
}

bool GetColorSpaceProfilePath(int32_t, QonYPathSpecA* out) {
  if (out) out->Clear();
  return false;
}

QonZTiffExif* CreateMakerTiffExif(int32_t kindCode) {
  const int32_t base = NormalizeFileKind(kindCode);
  if (base != 100 && base != 101 && base != 120) return nullptr;
  return new (std::nothrow) QonZTiffExif();
}

int16_t OpenImageServerForFile(QonZObjRef* out, QonYPathSpecA& path, const QonBRawReadParam* block,
                                int32_t orientation) {
  if (!out) return QON_FD_FAIL;
  const int32_t kind = DetectAndSetRawKind(path, false);
  if (IsRawKindEnabled(kind)) {
    // A develop chain of its own, released with the server it hands out.
    QonZObjRef holder(new (std::nothrow) QonEDevelopISManager());
    auto* manager = static_cast<QonEDevelopISManager*>(holder.object);
    if (!manager) return QON_FD_FAIL;
    manager->SetDevelopParam(block, -2, true, orientation);
    int16_t r = manager->OpenSource(path, nullptr, 0);
    if (r == 0) r = manager->GetDevelopedImageServer(out, false);
    return r;
  }
  const int32_t base = NormalizeFileKind(kind);
  QonEImageServerInput* input = nullptr;
  if (base == 101) {
    input = new (std::nothrow) QonEImageServerInputJpeg();
  } else if (base == 100) {
    input = new (std::nothrow) QonEImageServerInputTiff();
  }
  if (!input) return QON_FD_FAIL;
  QonZObjRef holder(input);
  const int16_t r = input->OpenPathSpec(path, 32);
  if (r != 0) return r;
  out->Assign(holder);
  return 0;
}

}  // namespace qonfd
