// Main controller: the object, its settings, the file kinds and the waits.
#include "Brelmonte/BrelmonteMain.h"

#include <cstdio>
#include <cstdlib>

#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonG/ui/QonGTccbPicView.h"
#include "display/QonGLayer.h"
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"
#include "QonE/front/QonEEngineFront.h"
#include "ui/MessageQueue.h"

std::atomic<int32_t> BrelmonteRunningRenderLoops{0};
std::atomic<int32_t> BrelmonteRunningAutoJobs{0};
std::atomic<int32_t> BrelmonteRunningScreennailJobs{0};

namespace {

using Trace = BrelmonteMainTrace;

// Two integers of at least 1 separated by a comma.
bool ParseAspect(const char* text, int32_t* x, int32_t* y) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const long a = std::strtol(text, &end, 10);
  // With no digits strtol leaves end where it began, so ",2" fails here and is not taken as 0.
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != ',') return false;
  const char* second = end + 1;
  const long b = std::strtol(second, &end, 10);
  if (end == second) return false;
  // Checked before narrowing to 32 bits. "16, 9" gives 16 and 9, "3:2" has already failed at the
  // comma, and text after the second number is ignored. The outputs are written only on success.
  if (a < 1 || b < 1 || a > 0x7FFFFFFF || b > 0x7FFFFFFF) return false;
  *x = int32_t(a);
  *y = int32_t(b);
  return true;
}

}  // namespace

BrelmonteMain::BrelmonteMain() : keyTable_(kKeyCount, -1), autoThread_(this), screenThread_(this) {
  Canon20DaDetection = 1;
  // Built from the default settings at this point. SetEnvironment only copies, so a changed
  // bRawOnly takes effect here only when UpdateFileKindFilter is called again.
  UpdateFileKindFilter();
  UpdateBackgroundColour();
  trimDefault_.x = 3;
  trimDefault_.y = 2;
}

// The threads must have ended before anything is deleted, since they work on these records. The
// published id is set to -1 before the records go, so it names none of them.
BrelmonteMain::~BrelmonteMain() {
  Trace t("BrelmonteMain::~BrelmonteMain", __LINE__);
  WaitForThreadsToEnd();
  for (BrelmonteFileData* item : renderList_) delete item;
  renderList_.clear();
  screennail_.SetLocked(nullptr);
  if (ownsPreviewLayer_) delete previewLayer_;
  previewLayer_ = nullptr;
  CurrentRecordId.store(-1);
  files_.DeleteAll();
}

// Only waits; asking the threads to stop is the task of RequestExitThread.
void BrelmonteMain::WaitForThreadsToEnd() {
  WaitDelivering([this] { return !IsRenderBusy(); }, 100);
  WaitDelivering([this] { return !autoThread_.IsThreadWorking() && !screenThread_.IsThreadWorking(); }, 100);
  // A run may still be on its way out after it has let go of its work:
  // wait for the runs themselves, still delivering.
  for (QonZThreadBase* t : {static_cast<QonZThreadBase*>(this), static_cast<QonZThreadBase*>(&autoThread_),
                            static_cast<QonZThreadBase*>(&screenThread_)}) {
    WaitDelivering(
        [t] {
          const int32_t s = t->GetState();
          return s == QonZThreadBase::kNeverStarted || s == QonZThreadBase::kFinished;
        },
        10);
    // This wait delivers no messages, which is why the state is waited for first.
    t->Wait(0xFFFFFFFFu);
  }
}

void BrelmonteMain::WaitDelivering(const std::function<bool()>& done, int32_t stepMs) {
  plat::MessageQueue& queue = plat::MessageQueue::Current();
  // The condition is tested again after the pump because a message just handled may have met it;
  // that saves a wait. It is called many times, so it must have no side effects.
  while (!done()) {
    PumpThreadMessages();
    if (done()) break;
    queue.WaitDeliveringSent(done, stepMs);
  }
}

int16_t BrelmonteMain::Init(plat::WindowHandle /*parent*/) {
  Trace t("BrelmonteMain::Init", __LINE__);
  trimDefault_.x = settings_.TrimRateX >= 1 ? settings_.TrimRateX : 3;
  trimDefault_.y = settings_.TrimRateY >= 1 ? settings_.TrimRateY : 2;
  // One bad side discards both: a stored 16 and 0 gives 3:2, not 16:2.
  if (settings_.TrimRateX < 1 || settings_.TrimRateY < 1) {
    trimDefault_.x = 3;
    trimDefault_.y = 2;
  }
  trimList_.clear();
  int16_t status = 0;
  QonZStringEx2 value;
  // No settings file or no COUNT is no error: the list stays empty. A COUNT of 2 reads TITLE0,
  // ASPECT0, TITLE1 and ASPECT1; a bad preset ends the loop, and those before it stay listed.
  if (ini_ != nullptr && ini_->GetValue("TRIMMING_ASPECTS", "COUNT", &value, nullptr, nullptr) == 0) {
    const int32_t count = std::atoi(value.GetString());
    for (int32_t i = 0; i < count && status == 0; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "TITLE%d", i);
      QonZStringEx2 title;
      if (ini_->GetValue("TRIMMING_ASPECTS", key, &title, nullptr, nullptr) != 0) {
        status = -3;
        break;
      }
      std::snprintf(key, sizeof key, "ASPECT%d", i);
      QonZStringEx2 aspect;
      BrelmonteTrimData preset;
      preset.title = title;
      if (ini_->GetValue("TRIMMING_ASPECTS", key, &aspect, nullptr, nullptr) != 0 ||
          !ParseAspect(aspect.GetString(), &preset.x, &preset.y)) {
        status = -2;
        break;
      }
      trimList_.push_back(preset);
    }
  }
  // Reached after a failed preset too, so this flag is set whatever the status.
  trimFitOnToggle_ = (settings_.uDebugFlag & 0x80) == 0 ? 1 : 0;
  return status;
}

// The file array owns the new record; the caller must not delete the pointer it gets.
BrelmonteFileData* BrelmonteMain::AddRecord(const QonYPathSpecA* paths, int32_t count) {
  auto* r = new BrelmonteFileData(paths, count, appendGeneration_);
  files_.Add(r);
  return r;
}

// An index without a record sets the current index, the anchor and the published id to -1
// together. The screen preview state belonged to the record being left, so it moves to the
// previous state and starts again at 0.
void BrelmonteMain::SetCurrentIndex(int32_t index) {
  BrelmonteFileData* r = GetFileData(index);
  current_ = r ? index : -1;
  anchor_ = current_;
  CurrentRecordId.store(r ? r->RecordId : -1);
  screennailPrevious_ = screennailState_;
  screennailState_ = 0;
}

// Returns without waiting for any thread. The lock covers just the flag and is released before the
// other threads are told.
void BrelmonteMain::RequestExitThread() {
  Trace t("BrelmonteMain::RequestExitThread", __LINE__);
  {
    QonZSpinLockGuard g(&renderLock_);
    exit_ = 1;
  }
  autoThread_.RequestExitThread();
  screenThread_.RequestExitThread();
  if (pool_) pool_->Stop();
}

void BrelmonteMain::UpdateFileKindFilter() {
  QonZListTemplate<QonYPathSpecFileKind> list;
  // 0x103 joins the bits for RAW (0x100), Jpeg (0x001) and Tiff (0x002).
  GetSupportedFileKinds(list, settings_.bRawOnly ? 0x100u : 0x103u);
  kindFilter_.clear();
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const QonYPathSpecFileKind* k = list.GetValueAt(i);
    if (k != nullptr) kindFilter_.push_back(*k);
  }
}

std::unique_ptr<BrelmonteFileKindList> BrelmonteMain::CreateFileKindList() {
  Trace t("BrelmonteMain::CreateFileKindList", __LINE__);
  struct Kind {
    const char* title;
    uint32_t mask;
  };
  static const Kind all[] = {{"All Images", 0x103}, {"RAW Images", 0x100}, {"Jpeg", 0x001}, {"Tiff", 0x002}};
  auto out = std::make_unique<BrelmonteFileKindList>();
  for (const Kind& k : all) {
    // Compared for equality, so "All Images" is dropped too, although its mask contains the RAW
    // bit.
    if (settings_.bRawOnly && k.mask != 0x100) continue;
    QonZListTemplate<QonYPathSpecFileKind> list;
    GetSupportedFileKinds(list, k.mask);
    out->emplace_back(list, k.title);
  }
  return out;
}

// Cancel is bit 0 and restart bit 1, so a restart also stops the work in progress. The atomic copy
// is read without taking the render lock.
bool BrelmonteMain::IsCancelled() { return progressFlags_.load() != 0; }

