// Main controller: the change path of the develop parameters. Every set
// reaches a record through its import, which adapts it to the record's
// camera or refuses it; the final change also records the history and
// writes the parameter file. And the stopwatch of a timed develop.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ThreadPriority.h"
#include "platform/Threads.h"

using Trace = BrelmonteMainTrace;

namespace {

// The bit pattern is -1 as a signed 16-bit value, so a missing record passes the "status < 0" test
// that callers make for failures.
constexpr int16_t kBadIndex = static_cast<int16_t>(0xFFFF);

QonGDevelopParam* HeldSet(QonZObjRef& holder) { return static_cast<QonGDevelopParam*>(holder.object); }

}  // namespace

// Returns the import's status unchanged. Without a record it ends before the redraw, even when
// force is set.
int16_t BrelmonteMain::ModifyDevelopParam(int32_t index, QonGDevelopParam* set, int32_t redraw, bool force) {
  Trace t("BrelmonteMain::ModifyDevelopParam", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return kBadIndex;
  const int16_t status = record->ImportDevelopParam(set, nullptr, 0, nullptr, nullptr);
  // Only status 0 redraws by itself. Any other value, positive ones included, leaves the picture
  // alone unless force is set.
  if (status == 0 || force) RefreshLayer2(index, redraw != 0);
  return status;
}

QonGDevelopParam* BrelmonteMain::GetDevelopParam(int32_t index) {
  BrelmonteFileData* record = GetFileData(index);
  return record != nullptr ? GetDevelopParam(record) : nullptr;
}

int16_t BrelmonteMain::WriteDevelopParam(int32_t index) {
  BrelmonteFileData* record = GetFileData(index);
  return record != nullptr ? WriteDevelopParam(record) : kBadIndex;
}

int16_t BrelmonteMain::GetDevelopedImage(QonZObjRef* out, QonGDevelopParam* set, int32_t index, int32_t /*a*/,
                                         int32_t /*b*/) {
  Trace t("BrelmonteMain::GetDevelopedImage", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr || out == nullptr || !record->GetKindFlag()) return kBadIndex;
  return record->GetDevelopedImage(out, set, nullptr, nullptr, nullptr);
}

// The parameter write is handed the index and not the panel's set, so the import must run first
// for the file to hold the change.
void BrelmonteMain::ChangeDevelopParam() {
  Trace t("BrelmonteMain::ChangeDevelopParam", __LINE__);
  QonGDevelopParam* set = GetPanelDevelopParam();
  if (set == nullptr) return;
  ModifyDevelopParam(current_, set, 1, false);
  UpdateHistory(nullptr);
  // Without a current record there is nothing to write and nothing failed.
  if (GetFileData(current_) != nullptr && WriteDevelopParam(current_) < 0) ShowParamWriteFailure(GetFileData(current_));
}

// Takes the panel's set into the held real-time set and the record, but adds no history and writes
// no file. Those belong to ChangeDevelopParam.
void BrelmonteMain::ChangeDevelopParamRealTime(bool force) {
  Trace t("BrelmonteMain::ChangeDevelopParamRealTime", __LINE__);
  QonGDevelopParam* set = GetPanelDevelopParam();
  if (set == nullptr) return;
  *GetRealTimeDevelopParam() = *set;
  RestartTimer();
  ModifyDevelopParam(current_, set, 1, force);
}

// Created on first use and kept by the holder, so callers get a borrowed pointer and must not
// delete it.
QonGDevelopParam* BrelmonteMain::GetRealTimeDevelopParam() {
  if (realTimeParam_.object == nullptr) realTimeParam_.SetLocked(new QonGDevelopParam());
  return HeldSet(realTimeParam_);
}

// The import runs only with exactly one frame selected and a current record. Otherwise out
// receives a freshly constructed set and *ok is not written, so the caller must give ok its
// starting value.
QonGDevelopParam* BrelmonteMain::PrepareImportedParam(QonGDevelopParam* out, QonGDevelopParam* source, bool* ok,
                                                      const uint8_t* groups) {
  Trace t("BrelmonteMain::PrepareImportedParam", __LINE__);
  QonZObjRef result(new QonGDevelopParam());
  BrelmonteFileData* record = GetCurrentFileData();
  if (BrelmonteSelectedCount.load() == 1 && record != nullptr) {
    const int16_t status = record->ImportDevelopParam(source, groups, 1, &result, nullptr);
    if (ok != nullptr) *ok = status >= 0;
  }
  if (out != nullptr && result.object != nullptr) *out = *HeldSet(result);
  return out;
}

// ---- the stopwatch --------------------------------------------------------------------

std::atomic<int32_t> BrelmonteDevelopTimingMode{4};

// Mode 4, the initial value of BrelmonteDevelopTimingMode, falls to the default: the time is
// measured but the thread keeps its priority.
int32_t BrelmonteDevelopTimer::PriorityOfMode(int32_t mode) {
  switch (mode) {
    case 1:
      return plat::kPriorityTimeCritical;
    case 2:
      return plat::kPriorityHighest;
    case 3:
      return plat::kPriorityNormal;
    case 5:
      return plat::kPriorityLowest;
    case 6:
      return plat::kPriorityIdle;
    default:
      return kUnchanged;
  }
}

BrelmonteDevelopTimer::~BrelmonteDevelopTimer() { Stop(); }

// A false return leaves a measurement already running untouched, with its text, mode and saved
// priority.
bool BrelmonteDevelopTimer::Start(const char* name) {
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  if (mode < 1 || mode > 6 || running_) return false;
  text_[0] = 0;
  Append(name != nullptr ? name : "");
  running_ = 1;
  mode_ = mode;
  frequency_ = plat::HighResFrequency();
  const int32_t priority = PriorityOfMode(mode);
  if (priority != kUnchanged) {
    savedPriority_ = plat::CurrentThreadPriority();
    plat::SetCurrentThreadPriority(priority);
    plat::SleepMs(0);
  }
  // Read last, so that the priority change and the sleep do not count as develop time.
  start_ = plat::HighResCounter();
  return true;
}

// Appends one line to the text and starts the next lap. A caller's format must take exactly one
// int, the microseconds.
int32_t BrelmonteDevelopTimer::Lap(const char* format) {
  if (!running_) return -1;
  const int64_t now = plat::HighResCounter();
  // For example, 25,000,000 ticks at a frequency of 10,000,000 give 2 whole seconds and 5,000,000
  // ticks over: 2,000,000 + 500,000 = 2,500,000 microseconds.
  const int64_t ticks = now - start_;
  // Whole seconds and the rest apart: ticks x 1e6 alone leaves 64 bits
  // after some hours at a nanosecond counter.
  const int64_t micro = frequency_ > 0 ? (ticks / frequency_) * 1000000 + (ticks % frequency_) * 1000000 / frequency_
                                       : 0;
  // The result stops at INT32_MAX microseconds, about 35 minutes 47 seconds; a longer lap reports
  // that value.
  const int32_t elapsed = micro > INT32_MAX ? INT32_MAX : int32_t(micro);
  char line[256];
  std::snprintf(line, sizeof line, format != nullptr ? format : "TIME=%d micro sec\n", elapsed);
  Append(line);
  // Reuses the reading taken above, so the time spent formatting falls into the next lap and no
  // ticks are lost between laps.
  start_ = now;
  return elapsed;
}

// Lap must come before running_ is cleared, as it returns -1 on a stopped timer. The priority is
// restored before the message box waits for the user.
int32_t BrelmonteDevelopTimer::Stop(bool show, const char* format) {
  if (!running_) return -1;
  const int32_t elapsed = Lap(format);
  RestorePriority();
  running_ = 0;
  if (show) plat::ShowMessageBox(text_, "", plat::MessageIcon::None);
  return elapsed;
}

// Does nothing on a stopped timer, so the destructor may follow an explicit stop.
void BrelmonteDevelopTimer::Stop() {
  if (!running_) return;
  RestorePriority();
  running_ = 0;
}

// Goes by the mode stored at Start and not the global one, which may have changed since. A
// priority is put back only if one was saved.
void BrelmonteDevelopTimer::RestorePriority() {
  if (PriorityOfMode(mode_) == kUnchanged) return;
  plat::SetCurrentThreadPriority(savedPriority_);
  plat::SleepMs(0);
}

// Text that does not fit is cut, and a full buffer drops it. Passing it through "%s" keeps percent
// signs in a name from being read as a format.
void BrelmonteDevelopTimer::Append(const char* text) {
  const size_t used = std::strlen(text_);
  if (used + 1 >= kTextSize) return;
  std::snprintf(text_ + used, kTextSize - used, "%s", text);
}
