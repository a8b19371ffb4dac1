// Engine start-up and shut-down and the engine-wide holders of this layer.
#include "QonE/engine/QonEEngineStartup.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZImageFileIORead.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/engine/QonE3DCMManager.h"
#include "QonE/engine/QonEWBTargetCalc.h"
#include "QonE/geometry/QonEZoomPortPlain.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/access/QonBGIOWAccess.h"
#include "codecs/formats/access/QonBGlobalAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"
#include "codecs/raw/mv2/QonZMV2.h"

namespace {

// Brings up and tears down the process-wide services that the engine shares. InitImageServerEngine
// sets up the tile store with its codec choosers and file adapters when asked, then the
// prototypes, the develop stages, the ICC profiles and the develop core; TermImageServerEngine
// releases them. A start that includes the store needs SetEngineFileAdapterFactory called
// beforehand, because it fails unless both adapters can be made. The holders for the colour maps
// and the white-balance target live in the same state but are reached through their own functions.
constexpr int16_t kFail = -1;
constexpr int64_t kRealBudget = 52428800;   // 50 MB of real memory
constexpr uint64_t kSwapSection = 10485760;  // 10 MB of swap file to begin with
constexpr int32_t kIccEntries = 3;

// The reader and writer are owned raw pointers that DropAdapters deletes; what the getters hand
// out is therefore valid only until the next drop.
struct EngineState {
  QonZObjRef wbTarget;
  QonZObjRef colourMaps;
  bool haveFactory = false;
  QonEFileAdapterFactory factory{};
  QonZImageFileIORead* reader = nullptr;
  QonZImageFileIOWrite* writer = nullptr;
};

// A function-local static is built on first use, so it is ready even if another static initialiser
// calls in early. Only its construction is synchronised by the language, not later access to the
// plain fields.
EngineState& State() {
  static EngineState state;
  return state;
}

// The choosers, each made once and kept until the process ends.
QonBGIORAccessAllNoExifDLL& ReaderAccess() {
  static QonBGIORAccessAllNoExifDLL access;
  return access;
}
QonBGIOWAccessAllNoExifDLL& WriterAccess() {
  static QonBGIOWAccessAllNoExifDLL access;
  return access;
}
QonBGIOWAccessAllNoExifDLL2& SecondWriterAccess() {
  static QonBGIOWAccessAllNoExifDLL2 access;
  return access;
}
QonBMDeviceAccess& DeviceAccess() {
  static QonBMDeviceAccess access;
  return access;
}

// Deletes the adapters after taking them out of the tile store, so that the
// store never keeps a prototype that is gone.
void DropAdapters() {
  // Each prototype is cleared only if it is still ours, so one registered by someone else stays in
  // place. Nulling the pointers after the delete makes a repeated call harmless.
  EngineState& s = State();
  if (QonXTccbHost::GetReaderPrototype() == s.reader) QonXTccbHost::SetReaderPrototype(nullptr);
  if (QonXTccbHost::GetWriterPrototype() == s.writer) QonXTccbHost::SetWriterPrototype(nullptr);
  delete s.reader;
  s.reader = nullptr;
  delete s.writer;
  s.writer = nullptr;
}

// The whole file into ICC entry i. The entry changes only when the file was
// read completely, so a failed read never leaves a partial profile for the
// outputs to embed. 0 or -1.
int16_t LoadIccProfile(int32_t i, const char* path) {
  std::unique_ptr<QonZStorage> storage(OpenFileStorage(path, true));
  auto* file = dynamic_cast<QonZStorageFile*>(storage.get());
  if (!file || file->Open(QON_FILE_READ) != 0) return -1;
  int16_t st = -1;
  const int32_t size = file->GetSize();
  if (size > 0) {
    std::vector<uint8_t> bytes;
    // The size comes from the file, so a failed allocation is turned into an ordinary -1 here,
    // with the file closed, instead of an exception leaving the start-up.
    try {
      bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      file->Close();
      return -1;
    }
    // The length goes in as the wanted size and comes back as the size read; a short read counts
    // as a failure even when Read reports 0.
    int32_t length = size;
    if (file->Read(bytes.data(), &length) == 0 && length == size)
      st = SetIccProfileBuffer(i, bytes.data(), size);
  }
  file->Close();
  return st;
}

}  // namespace

// The factory is copied, so the caller's structure need not outlive the call. Null removes it.
// Adapters already made are not affected; the factory is used at the next start with the store.
void SetEngineFileAdapterFactory(const QonEFileAdapterFactory* factory) {
  EngineState& s = State();
  s.haveFactory = factory != nullptr;
  s.factory = factory ? *factory : QonEFileAdapterFactory{};
}

QonZImageFileIORead* GetEngineFileReader() { return State().reader; }
QonZImageFileIOWrite* GetEngineFileWriter() { return State().writer; }

int16_t InitImageServerEngine(const QonEImageInfo* imageInfoPrototype, const QonZTiffExif* exifPrototype,
                              uint8_t initStoreAndAccess, const char* const* iccPaths, int32_t iccCount,
                              const QonYPathSpecA* developCorePath, uint8_t writerKind) {
  QonZInitLibrary();
  EngineState& s = State();

  if (initStoreAndAccess) {
    // The swap files go to the private work folder (null folder).
    int16_t st = kFail;
    // Tries ever smaller limits, 512, 256 and then 128 MB, and stops at the first that succeeds.
    // If none does, the status of the last attempt is returned.
    for (const int64_t megabytes : {512, 256, 128}) {
      st = QonXTccbHost::Init(kRealBudget, kSwapSection, nullptr, true, true, megabytes * QonXTccbHost::kMB, 4096);
      if (st == 0) break;
    }
    if (st != 0) return st;

    QonBGIORAccess* reader = &ReaderAccess();
    QonBGIOWAccess* writer = writerKind == 1 ? static_cast<QonBGIOWAccess*>(&SecondWriterAccess())
                                             : static_cast<QonBGIOWAccess*>(&WriterAccess());
    QonBMDeviceAccess* device = &DeviceAccess();
    SetGlobalReaderAccess(reader);
    SetGlobalWriterAccess(writer);
    SetGlobalDeviceAccess(device);

    // On a repeated start the previous adapters must go before the pointers are overwritten, or
    // they would leak.
    DropAdapters();
    if (s.haveFactory && s.factory.makeReader) s.reader = s.factory.makeReader(device, reader, 1);
    if (s.haveFactory && s.factory.makeWriter) s.writer = s.factory.makeWriter(device, writer, 1);
    // Both adapters are needed; if only one could be made, it is deleted again and neither is
    // registered.
    if (!s.reader || !s.writer) {
      DropAdapters();
      return kFail;
    }
    QonXTccbHost::SetReaderPrototype(s.reader);
    QonXTccbHost::SetWriterPrototype(s.writer);
  }

  // The caller's prototype is cloned, so the caller keeps its own object; without one, a default
  // object is used.
  SetImageInfoPrototype(imageInfoPrototype ? imageInfoPrototype->Clone() : new (std::nothrow) QonEImageInfo());
  // New develop-chain managers build the whole chain.
  SetDefaultStageTable(MakeDevelopStageTable());
  // A scaled develop needs a zoom; the engine's own serves until another
  // layer registers one.
  RegisterPlainFZoomIfNone();
  SetTiffExifPrototype(exifPrototype ? exifPrototype->Clone() : new (std::nothrow) QonZTiffExif());

  // A null path array loads nothing, while a null path inside it clears that entry. Entries past
  // the third are ignored: a count of 5 handles only 0, 1 and 2.
  for (int32_t i = 0; iccPaths && i < iccCount && i < kIccEntries; ++i) {
    if (!iccPaths[i]) {
      SetIccProfileBuffer(i, nullptr, 0);
      continue;
    }
    // An unreadable profile ends the loading, not the start; the trace
    // keeps a line of it.
    if (LoadIccProfile(i, iccPaths[i]) != 0) {
      char text[600];
      std::snprintf(text, sizeof text, "ICC プロファイル(%d番目:%.500s)が読み込めませんでした", static_cast<int>(i),
                    iccPaths[i]);
      QonYDebugLog::Instance().TraceText(text, __FILE__, __LINE__);
      break;
    }
  }

  if (developCorePath) {
    auto* core = new (std::nothrow) QonZMV2();
    if (!core) return kFail;
    // The core is registered before its tables load, so a failed load is undone by registering
    // null rather than by a delete here.
    SetEngineDevelopCore(core);
    const int16_t st = core->LoadTables(developCorePath->GetFullPathText());
    if (st != 0) {
      SetEngineDevelopCore(nullptr);
      return st;
    }
  }
  return 0;
}

int16_t TermImageServerEngine() {
  EngineState& s = State();
  s.wbTarget.SetLocked(nullptr);
  // The adapters are dropped only after the store has ended, so they exist for as long as it runs.
  // The status is kept for the end, so the remaining teardown happens even when the store reports
  // a failure.
  const int16_t st = QonXTccbHost::Term();
  DropAdapters();
  SetImageInfoPrototype(nullptr);
  SetTiffExifPrototype(nullptr);
  UnregisterPlainFZoom();
  SetEngineDevelopCore(nullptr);
  for (int32_t i = 0; i < kIccEntries; ++i) SetIccProfileBuffer(i, nullptr, 0);
  return st;
}

int16_t SetEngine3DColorMapManager(const QonZObjRef* holder) {
  QonZObjRef taken;
  if (holder) taken = *holder;
  // An object of another type is dropped and the holder becomes empty, still with result 0. This
  // check is what allows GetEngine3DColorMap to use a static_cast.
  if (taken.object && !dynamic_cast<QonE3DCMManager*>(taken.object)) taken.SetLocked(nullptr);
  State().colourMaps = taken;
  return 0;
}

int16_t GetEngine3DColorMap(QonZObjRef* holder, int32_t tableId) {
  if (!holder) return -1;
  // The local reference keeps the manager alive during the search, even if another one is set
  // meanwhile.
  QonZObjRef held(State().colourMaps);
  const auto* manager = static_cast<const QonE3DCMManager*>(held.object);
  if (!manager) return -1;
  return manager->Find(holder, tableId, nullptr);
}

int16_t GetWBTargetCalc(QonZObjRef* holder) {
  EngineState& s = State();
  {
    // Creation happens under the holder's lock, so two first callers cannot each make a
    // calculator. If memory runs out, the holder stays empty and the next call tries again, as it
    // also does after TermImageServerEngine has emptied it.
    QonZSpinLockGuard g(&s.wbTarget.lock);
    if (!s.wbTarget.object) s.wbTarget.Set(new (std::nothrow) QonEWBTargetCalc(), true);
  }
  QonZObjRef held(s.wbTarget);
  // The output is written on failure too, and then receives an empty reference.
  if (holder) *holder = held;
  return held.object ? 0 : kFail;
}
