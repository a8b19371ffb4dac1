// The thumbnail worker of the file-select dialog.
#include "browser/QonNThumbThread4.h"

#include <algorithm>
#include <cctype>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/Threads.h"
#include "ui/KeyState.h"
#include "ui/WindowMessages.h"

// Works through a priority queue of file records on one background thread. The owner inserts,
// requeues or withdraws records and wakes the thread; DoWork takes the head, has it built and lets
// go of it. Both sides communicate through the record's state: the owner marks a running record,
// CheckBreak notices, and FinishWithoutThumbnail settles the final state. workerLock_ covers
// states and current_, queueLock_ covers the vector, and where both are needed workerLock_ comes
// first. The queue holds plain pointers, so a record must stay alive while it is queued or being
// built.
std::atomic<int32_t> QonNThumbThread4::s_runningLoops{0};

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool HasJpegExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Lower(name.substr(dot + 1));
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif";
}

plat::LParam RecordParam(QonNFileData* record) { return plat::LParam(reinterpret_cast<intptr_t>(record)); }

}  // namespace

// The thread starts at the first wake, not here: a thread started by this
// constructor would call the virtual loop while a subclass's constructor
// is still setting the object up.
QonNThumbThread4::QonNThumbThread4() : QonNThumbThread4(&s_runningLoops) {}

QonNThumbThread4::QonNThumbThread4(std::atomic<int32_t>* loopCount)
    : loopCount_(loopCount ? loopCount : &s_runningLoops) {}

QonNThumbThread4::~QonNThumbThread4() { EndThread(); }

void QonNThumbThread4::SetExtensions(const std::vector<std::string>& extensions) {
  std::vector<std::string> lower;
  lower.reserve(extensions.size());
  // The lowering is done before the lock is taken, so other threads do not spin while strings are
  // converted.
  for (const std::string& e : extensions) lower.push_back(Lower(e));
  QonZSpinLockGuard g(&extensionLock_);
  extensions_ = std::move(lower);
}

std::vector<std::string> QonNThumbThread4::GetExtensions() const {
  QonZSpinLockGuard g(&extensionLock_);
  return extensions_;
}

std::vector<QonNFileData*> QonNThumbThread4::QueuedRequests() {
  QonZSpinLockGuard w(&workerLock_);
  QonZSpinLockGuard q(&queueLock_);
  return queue_;
}

int32_t QonNThumbThread4::FindQueued(const QonNFileData* record) {
  // The index stays valid after this returns only while the caller holds workerLock_, under which
  // the queue is changed.
  QonZSpinLockGuard q(&queueLock_);
  const auto it = std::find(queue_.begin(), queue_.end(), record);
  return it == queue_.end() ? -1 : int32_t(it - queue_.begin());
}

void QonNThumbThread4::InsertLocked(QonNFileData* record) {
  QonZSpinLockGuard q(&queueLock_);
  if (queue_.empty()) {
    queue_.push_back(record);
    return;
  }
  const QonNFileData* head = queue_.front();
  // A running head keeps its place, because RemoveCurrentFromQueue looks for the finished record
  // at the front.
  const size_t start = head && head->state == kQonNStateRunning ? 1 : 0;
  const bool tie = tieBreak.load() != 0 && head && !HasJpegExtension(head->name);
  size_t at = queue_.size();
  for (size_t i = start; i < queue_.size(); ++i) {
    const QonNFileData* e = queue_[i];
    if (!e) continue;
    // Higher priority comes first and equals normally keep arrival order: into priorities 5, 3, 3
    // a 4 goes to index 1 and another 3 to the end. With the tie rule, which applies only if the
    // head is not a JPEG, a smaller orderValue goes ahead of equals.
    if (e->priority < record->priority ||
        (tie && e->priority == record->priority && e->orderValue > record->orderValue)) {
      at = i;
      break;
    }
  }
  queue_.insert(queue_.begin() + std::ptrdiff_t(at), record);
}

void QonNThumbThread4::InsertRequest(QonNFileData* record, bool lockHeld) {
  if (!record) return;
  QonZSpinLockGuard w(lockHeld ? nullptr : &workerLock_);
  InsertLocked(record);
}

void QonNThumbThread4::RequeueRequest(QonNFileData* record, bool markRunning, bool takeLock) {
  if (!record) return;
  QonZSpinLockGuard w(takeLock ? &workerLock_ : nullptr);
  const int32_t at = FindQueued(record);
  if (at < 0) return;
  // A running record is not moved. With markRunning it is flagged instead, which makes CheckBreak
  // end the build so the record can be taken again.
  if (record->state == kQonNStateRunning) {
    if (markRunning) record->state = kQonNStateRequeuePending;
    return;
  }
  {
    QonZSpinLockGuard q(&queueLock_);
    queue_.erase(queue_.begin() + at);
  }
  InsertLocked(record);
}

bool QonNThumbThread4::WithdrawRequest(QonNFileData* record, bool lockHeld, bool evenIfCurrent) {
  if (!record) return false;
  QonZSpinLockGuard w(lockHeld ? nullptr : &workerLock_);
  const int32_t at = FindQueued(record);
  if (at < 0) return false;
  const bool isCurrent = current_ && current_->listIndex == record->listIndex;
  // Only a pending record can be removed on the spot, and the current one only with evenIfCurrent.
  // Otherwise it is marked and the worker completes the withdrawal, so false can mean "not yet" as
  // well as "not queued".
  if (record->state == kQonNStatePending && (evenIfCurrent || !isCurrent)) {
    {
      QonZSpinLockGuard q(&queueLock_);
      queue_.erase(queue_.begin() + at);
    }
    record->state = record->thumbnail ? kQonNStateDone : kQonNStateNone;
    return true;
  }
  record->state = kQonNStateWithdrawPending;
  return false;
}

void QonNThumbThread4::WakeUp() {
  if (!startedOnce_.exchange(true)) Start();
  // An old flush is cleared before the wake, or the new pass would see it and empty the queue.
  flush_.store(0);
  QonNThreadBase::WakeUp();
}

bool QonNThumbThread4::YieldToOwner(uint32_t ms) {
  const uint32_t self = plat::CurrentThreadId();
  const uint32_t foreground = GetForegroundThread();
  const bool mustYield = (foreground != 0 && foreground != self) ||
                         (foreground == 0 && foregroundMode.load() == 2 && loopCount_->load() > 1);
  if (mustYield && ms >= 1) {
    uint32_t left = ms;
    // The wait is cut into slices of at most 100 ms so a cancel is noticed between them: 250 ms
    // becomes 100, 100 and 50.
    for (uint32_t slice = 0; slice < (ms + 99) / 100 && left > 0; ++slice) {
      if (!MayContinue()) break;
      const uint32_t step = std::min<uint32_t>(100, left);
      plat::SleepMs(step);
      left -= step;
    }
  }
  return foreground == self;
}

bool QonNThumbThread4::MayContinue() {
  return cancelCurrent_.load() == 0 && !Interrupted();
}

// startedOnce_ keeps a thread that has not been started yet from being taken for a stopped one.
bool QonNThumbThread4::Interrupted() {
  // A stop counts as a break: the base's stop wakes the loop, which clears
  // the break it set, and the pass would otherwise build the whole queue.
  return !QonNThreadBase::MayContinue() || flush_.load() != 0 || (startedOnce_.load() && !IsStarted());
}

void QonNThumbThread4::PauseForMouse() {
  const int16_t right = keys_.GetKeyState(plat::kVkRButton);
  const int16_t left = keys_.GetKeyState(plat::kVkLButton);
  if ((right | left) & int16_t(0x8001)) plat::SleepMs(10);
}

QonNFileData* QonNThumbThread4::TakeNextRequest() {
  QonZSpinLockGuard w(&workerLock_);
  for (;;) {
    QonNFileData* head = nullptr;
    {
      QonZSpinLockGuard q(&queueLock_);
      if (queue_.empty()) {
        current_ = nullptr;
        return nullptr;
      }
      head = queue_.front();
      if (!head) {
        queue_.erase(queue_.begin());
        continue;
      }
    }
    if (head->state == kQonNStateRequeuePending) head->state = kQonNStatePending;
    // The head stays in the queue while it is built and is removed afterwards. A pending record of
    // priority 0 is not built; it falls through and is dropped without a notification.
    if (head->state == kQonNStatePending && head->priority != 0) {
      // Current under the same hold that took it: a withdrawal in between
      // would otherwise remove a record the loop is about to build.
      current_ = head;
      return head;
    }
    const bool withdrawn = head->state == kQonNStateWithdrawPending;
    if (withdrawn) head->state = kQonNStateWithdrawn;
    {
      QonZSpinLockGuard q(&queueLock_);
      // queueLock_ was released in between, so the front is compared again before it is erased.
      if (!queue_.empty() && queue_.front() == head) queue_.erase(queue_.begin());
    }
    if (withdrawn) Notify(kQonNNotifyDone, RecordParam(head));
  }
}

int QonNThumbThread4::DoWork() {
  loopCount_->fetch_add(1);
  for (;;) {
    PauseForMouse();
    QonNFileData* next = TakeNextRequest();
    if (!next) break;
    // A break drops the whole queue, including the record just taken, and leaves the states of
    // those records as they were.
    if (Interrupted()) {
      QonZSpinLockGuard w(&workerLock_);
      QonZSpinLockGuard q(&queueLock_);
      queue_.clear();
      current_ = nullptr;
      break;
    }
    OnRequestTaken(next);
    ProcessRequest(next);
    // The cancel flag concerns one request only; left set, it would break off the next one at
    // once.
    cancelCurrent_.store(0);
    // The record is the owner's again: no pointer to it outlives its
    // request.
    QonZSpinLockGuard w(&workerLock_);
    current_ = nullptr;
  }
  Notify(kQonNNotifyLoopEnded, 0);
  int32_t n = loopCount_->load();
  // The compare-and-swap retries if another loop changes the count meanwhile, and never takes it
  // below zero.
  while (n > 0 && !loopCount_->compare_exchange_weak(n, n - 1)) {
  }
  flush_.store(0);
  return 0;
}

bool QonNThumbThread4::CheckBreak() {
  YieldToOwner(uint32_t(std::max(0, yieldTime.load())));
  PauseForMouse();
  if (!MayContinue()) return true;
  {
    QonZSpinLockGuard w(&workerLock_);
    // The owner's marks on the current record are turned into cancelCurrent_ here, which
    // MayContinue and YieldToOwner then see as well.
    if (current_ &&
        (current_->state == kQonNStateWithdrawPending || current_->state == kQonNStateRequeuePending))
      cancelCurrent_.store(1);
  }
  return cancelCurrent_.load() != 0 || Interrupted();
}

void QonNThumbThread4::FinishWithoutThumbnail(QonNFileData* record) {
  if (!record) return;
  {
    QonZSpinLockGuard w(&workerLock_);
    if (record->state == kQonNStateWithdrawPending)
      record->state = kQonNStateWithdrawn;
    else if (record->state == kQonNStateRequeuePending)
      record->state = kQonNStatePending;
    // Broken off and failed are told apart only for records the owner did not withdraw or requeue.
    if (record->state != kQonNStatePending && record->state != kQonNStateWithdrawn) {
      record->state = cancelCurrent_.load() != 0 || Interrupted() ? kQonNStateBrokenOff : kQonNStateFailed;
    }
  }
  // The state has to be settled first: a requeued record is pending again by now, so it is left in
  // the queue and taken once more.
  RemoveCurrentFromQueue();
  Notify(kQonNNotifyNoThumbnail, RecordParam(record));
}

void QonNThumbThread4::RemoveCurrentFromQueue() {
  QonZSpinLockGuard w(&workerLock_);
  if (!current_ || current_->state == kQonNStatePending || current_->state == kQonNStateRequeuePending) return;
  QonZSpinLockGuard q(&queueLock_);
  if (!queue_.empty() && queue_.front() && queue_.front()->listIndex == current_->listIndex)
    queue_.erase(queue_.begin());
}

void QonNThumbThread4::ReportProgress(int32_t line, int32_t lines) {
  if (progress.load() == 0 || lines <= 0) return;
  const int32_t percent = int32_t(int64_t(line) * 100 / lines);
  const int32_t previous = lastPercent_.exchange(percent);
  // Only exact multiples of 5 are reported, once each. Seven lines give 14, 28, 42, 57, 71, 85 and
  // 100 percent, so just 85 and 100 are sent.
  if (percent != previous && percent % 5 == 0) Notify(kQonNNotifyProgress, plat::LParam(percent));
}
