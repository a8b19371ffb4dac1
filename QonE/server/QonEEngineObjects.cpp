// Engine-wide objects and settings.
#include "QonE/server/QonEEngineObjects.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonYActiveSleep.h"
#include "QonBasicLibs/core/QonYStorageFile.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEImageInfo.h"

// Keeps the image server's process-wide objects and settings and makes new objects from them.
// Apart from this access mode they live in one EngineState, reached through State(), which setters
// fill and getters, clone functions and factories read. Simple settings are relaxed atomics: each
// value is read whole, but none orders access to other data. Prototypes and ICC buffers have no
// such protection, so they must be in place before other threads use them.
std::atomic<int32_t> ImageServerFileAccessMethod{MEMORYMAPPED};

namespace {

// The state that lives for the whole process; the prototypes go with it.
struct EngineState {
  ~EngineState() {
    delete imageInfo;
    delete tiffExif;
  }
  QonZStringEx2 banner;
  // The size matches the 0..2 index checks in GetIccProfileBuffer and SetIccProfileBuffer; change
  // all three together.
  QonZBuffer<uint8_t> icc[3];
  QonZObjRef developCore;
  // Owned raw pointers: replaced by their setters and deleted by the destructor.
  QonEImageInfo* imageInfo = nullptr;
  QonZTiffExif* tiffExif = nullptr;
  std::atomic<int32_t> share{100};
  std::atomic<int32_t> period{50000};
  std::atomic<int32_t> outputIccMode{1};
  std::atomic<int32_t> threadPriority{0};
};

// The local static is built on the first call, and the language makes that safe when several
// threads call at once. It is destroyed at process exit, after which none of the functions using
// it may run.
EngineState& State() {
  static EngineState state;
  return state;
}

}  // namespace

int16_t SetEngineBanner(const char* text) {
  // The string replaces its text under its own lock byte.
  if (text)
    State().banner = text;
  else
    State().banner.Empty();
  return 0;
}

QonZStringEx2 GetEngineBanner() {
  // The copy constructor duplicates the text under the source's lock.
  return QonZStringEx2(State().banner);
}

const QonZBuffer<uint8_t>* GetIccProfileBuffer(int32_t index) {
  if (index < 0 || index > 2) return nullptr;
  const QonZBuffer<uint8_t>& b = State().icc[index];
  // Returns the table's own buffer, not a copy, so a caller must not hold it across a
  // SetIccProfileBuffer call for the same index.
  return b.GetCount() > 0 && b.GetData() ? &b : nullptr;
}

int16_t SetIccProfileBuffer(int32_t index, const uint8_t* bytes, int32_t length) {
  if (index < 0 || index > 2) return -1;
  QonZBuffer<uint8_t>& b = State().icc[index];
  if (bytes == nullptr || length < 1) {
    b.Alloc(0, true);
    return 0;
  }
  if (b.Alloc(length, true) == nullptr) return -1;
  std::memcpy(b.GetData(), bytes, static_cast<size_t>(length));
  return 0;
}

void SetImageInfoPrototype(QonEImageInfo* info) {
  QonEImageInfo* old = State().imageInfo;
  State().imageInfo = info;
  // The new pointer is in place before the old object goes, and passing the object already held
  // keeps it alive.
  if (old != info) delete old;
}

void SetTiffExifPrototype(QonZTiffExif* exif) {
  QonZTiffExif* old = State().tiffExif;
  State().tiffExif = exif;
  if (old != exif) delete old;
}

QonEImageInfo* CloneImageInfoPrototype() {
  const QonEImageInfo* p = State().imageInfo;
  return p ? p->Clone() : nullptr;
}

QonZTiffExif* CloneTiffExifPrototype() {
  const QonZTiffExif* p = State().tiffExif;
  return p ? p->Clone() : nullptr;
}

QonZTccb* CreateEngineTccb(int32_t bytesPerPixel) {
  return CreateEngineTccbSized(bytesPerPixel, 0, 0, nullptr, 0);
}

QonZTccb* CreateEngineTccbSized(int32_t bytesPerPixel, int32_t /*width*/, int32_t /*height*/, const char* name,
                                int32_t /*last*/) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  if (section == nullptr || bytesPerPixel < 1) return nullptr;
  return section->CreateTccb(bytesPerPixel, nullptr, 0, -1, 0xFFFFFFFFu, name);
}

int16_t GetEngineDevelopCore(QonZObjRef* holder) {
  if (holder == nullptr) return -1;
  holder->Assign(State().developCore);
  // Judged by what the caller's holder received, not by a second look at State(), whose core
  // another thread may have replaced meanwhile.
  return holder->object ? 0 : -1;
}

int16_t SetEngineDevelopCore(QonZObjContents* core) {
  State().developCore.SetLocked(core);
  return 0;
}

int16_t SetThrottleSettings(int32_t share, int32_t period) {
  // Values are stored unchecked; CreateActiveSleep tests the share when it is used. Share and
  // period are separate atomics, not one pair.
  State().share.store(share, std::memory_order_relaxed);
  State().period.store(period, std::memory_order_relaxed);
  return 0;
}

void GetThrottleSettings(int32_t* share, int32_t* period) {
  if (share) *share = State().share.load(std::memory_order_relaxed);
  if (period) *period = State().period.load(std::memory_order_relaxed);
}

int16_t CreateActiveSleep(QonZObjRef* holder) {
  if (holder == nullptr) return -1;
  const int32_t share = State().share.load(std::memory_order_relaxed);
  // 10 and 100 are both accepted; a share of 5 fails here before anything is allocated.
  if (share < 10 || share > 100) return -1;
  QonYActiveSleep* sleep = new (std::nothrow) QonYActiveSleep();
  if (sleep == nullptr) return -1;
  sleep->share = share;
  sleep->interval = State().period.load(std::memory_order_relaxed);
  // Handed over only once both fields are set, so users of the holder don't see it half prepared.
  holder->SetLocked(sleep);
  return 0;
}

QonZStorage* OpenFileStorage(const char* path, bool useFileStorage) {
  if (path == nullptr) return nullptr;
  // Loaded once, so the range test and both flags below agree even if the mode changes during the
  // call.
  const int32_t mode = ImageServerFileAccessMethod.load(std::memory_order_relaxed);
  if (useFileStorage && mode >= NORMAL && mode <= MEMORYMAPPED) {
    QonYStorageFile* f = new (std::nothrow) QonYStorageFile(path);
    if (f == nullptr) return nullptr;
    // Both flags explicitly: the storage's own default maps the file.
    f->useMapping = mode == MEMORYMAPPED;
    // NORMAL leaves both flags off; ASYNC sets only this one and MEMORYMAPPED only the mapping.
    f->overlapped = mode == ASYNC;
    return f;
  }
  return QonZOpenFileStorage(path);
}

int16_t OpenImageStorage(QonZObjRef* holder, const QonYPathSpecA& path, bool useFileStorage) {
  if (holder == nullptr) return -1;
  QonZStorage* s = OpenFileStorage(path.GetFullPathText(), useFileStorage);
  // On failure the caller's holder keeps what it had.
  if (s == nullptr) return -1;
  holder->SetLocked(s);
  return 0;
}

int16_t SetOutputIccProfileMode(int32_t mode) {
  State().outputIccMode.store(mode, std::memory_order_relaxed);
  return 0;
}

int32_t GetOutputIccProfileMode() { return State().outputIccMode.load(std::memory_order_relaxed); }

int16_t SetDevelopThreadPriority(int32_t code) {
  // Only records the code; no thread's priority changes here.
  State().threadPriority.store(code, std::memory_order_relaxed);
  return 0;
}

int32_t GetDevelopThreadPriority() { return State().threadPriority.load(std::memory_order_relaxed); }
