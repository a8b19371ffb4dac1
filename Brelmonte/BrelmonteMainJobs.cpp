// Main controller: the automatic-parameter and screennail job threads.
#include "Brelmonte/BrelmonteMain.h"

#include "QonBasicLibs/core/QonZSpinLock.h"

// --- thread classes --------------------------------------------------------------------

BrelmonteMain::BrelmonteAutoThread::~BrelmonteAutoThread() {
  Wait(0xFFFFFFFFu);
  DropJob();
}

BrelmonteMain::BrelmonteScreennailThread::~BrelmonteScreennailThread() { Wait(0xFFFFFFFFu); }

int16_t BrelmonteMain::BrelmonteAutoThread::RequestJob(BrelmonteFileData* record) {
  if (record == nullptr) return -1;
  QonZSpinLockGuard g(&lock_);
  if (job_ != nullptr) return -1;
  auto* copy = new BrelmonteFileData(*record);
  copy->NoWrite = 1;
  job_ = copy;
  ownsJob_ = 1;
  return 0;
}

bool BrelmonteMain::BrelmonteAutoThread::IsThreadWorking() {
  QonZSpinLockGuard g(&lock_);
  return job_ != nullptr;
}

void BrelmonteMain::BrelmonteAutoThread::RequestCancelThread() {
  QonZSpinLockGuard g(&lock_);
  if (job_ != nullptr) cancel_.store(1);
}

bool BrelmonteMain::BrelmonteAutoThread::IsCancelled() { return cancel_.load() != 0; }

void BrelmonteMain::BrelmonteAutoThread::DropJob() {
  QonZSpinLockGuard g(&lock_);
  if (ownsJob_ != 0) delete job_;
  job_ = nullptr;
  ownsJob_ = 0;
  cancel_.store(0);
}

void BrelmonteMain::BrelmonteAutoThread::EndJob() {
  // The cancel byte goes with the job, so a cancel meant for the next job
  // is never cleared by this one.
  DropJob();
}

void BrelmonteMain::BrelmonteAutoThread::Run() {
  BrelmonteRunningAutoJobs.fetch_add(1);
  BrelmonteFileData* job = nullptr;
  {
    QonZSpinLockGuard g(&lock_);
    job = job_;
  }
  if (job != nullptr) {
    const int16_t result = GetBrelmonteRecordOps().prepareAutoDevelopParam(job, this);
    // A send that finds the window gone (false) simply ends the job.
    if (IsCancelled())
      owner_->NotifyAutoJobDone(nullptr, kCancelled);
    else
      owner_->NotifyAutoJobDone(job, result);
  }
  EndJob();
  BrelmonteRunningAutoJobs.fetch_sub(1);
}

void BrelmonteMain::BrelmonteScreennailThread::Run() {
  BrelmonteRunningScreennailJobs.fetch_add(1);
  BrelmonteFileData* job = nullptr;
  {
    QonZSpinLockGuard g(&lock_);
    job = job_;
  }
  if (job != nullptr) {
    QonZObjRef holder;
    int32_t selector = 0;
    const int16_t status =
        GetBrelmonteRecordOps().getScreennail(job, &holder, &selector, develop.load() != 0, this);
    if (IsCancelled()) {
      owner_->NotifyScreennailJobDone(nullptr, nullptr, kCancelled);
    } else {
      const int16_t code = status != 0 ? status : ((selector & 0x700) != 0 ? int16_t(0) : int16_t(1000));
      owner_->NotifyScreennailJobDone(job, holder.object, code);
    }
    holder.SetLocked(nullptr);
  }
  EndJob();
  BrelmonteRunningScreennailJobs.fetch_sub(1);
}

// --- controller side ---------------------------------------------------------------------

void BrelmonteMain::CancelAndWait(BrelmonteAutoThread& thread) {
  if (!thread.IsThreadWorking()) return;
  thread.RequestCancelThread();
  WaitDelivering([&thread] { return !thread.IsThreadWorking(); }, 50);
}

int16_t BrelmonteMain::RequestAutoResolve(int32_t index) {
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return QON_FD_FAIL;
  if (record->GetAutoState() != BrelmonteFileData::kAutoUnresolved) return 0;
  const int32_t id = record->RecordId;
  if (autoThread_.IsThreadWorking()) {
    // The record of the job being cancelled: its cancelled report carries
    // no record, so it is put back to unresolved here.
    int32_t runningIndex = -1;
    int32_t runningId = -1;
    autoThread_.GetJobIdentity(&runningIndex, &runningId);
    CancelAndWait(autoThread_);
    BrelmonteFileData* running = GetFileData(runningIndex);
    if (running != nullptr && running->RecordId == runningId &&
        running->autoState == BrelmonteFileData::kAutoRequested)
      running->autoState = BrelmonteFileData::kAutoUnresolved;
    // Messages delivered meanwhile may have changed the list.
    record = GetFileData(index);
    if (record == nullptr || record->RecordId != id) return QON_FD_FAIL;
    if (record->GetAutoState() != BrelmonteFileData::kAutoUnresolved) return 0;
  }
  record->autoState = BrelmonteFileData::kAutoRequested;
  bool headMarked = false;
  {
    QonZSpinLockGuard g(&renderLock_);
    BrelmonteFileData* head = renderList_.empty() ? nullptr : renderList_.front();
    if (head != nullptr && head->renderState == BrelmonteFileData::kRenderRequested &&
        head->fileIndex == record->fileIndex && head->RecordId == record->RecordId) {
      head->autoState = BrelmonteFileData::kAutoRequested;
      headMarked = true;
    }
  }
  int16_t status = autoThread_.RequestJob(record);
  if (status == 0) status = autoThread_.Start(100);
  autoJobIndex_ = status == 0 ? index : -1;
  autoJobId_ = status == 0 ? id : -1;
  if (status != 0) {
    record->autoState = BrelmonteFileData::kAutoFailed;
    if (headMarked) {
      QonZSpinLockGuard g(&renderLock_);
      BrelmonteFileData* head = renderList_.empty() ? nullptr : renderList_.front();
      if (head != nullptr && head->RecordId == record->RecordId) head->autoState = BrelmonteFileData::kAutoFailed;
    }
    autoThread_.DropJob();
  }
  return status;
}

int16_t BrelmonteMain::ResumeAutoResolveRequest(int32_t index, int32_t recordId) {
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr || record->RecordId != recordId || index != current_ ||
      BrelmonteSelectedCount.load() != 1 || record->GetAutoState() != BrelmonteFileData::kAutoUnresolved)
    return -1;
  return RequestAutoResolve(index);
}

void BrelmonteMain::ResumeAutoThreadJob(BrelmonteFileData* copy, int16_t result) {
  // A cancelled job's report names no record: it is the one started last,
  // which goes back to unresolved. When it is the current record a new
  // resolve is queued on the window's loop (a report is taken inside the
  // waits that pump, where no job may be waited for).
  const int32_t index = copy != nullptr ? copy->fileIndex : result == kCancelled ? autoJobIndex_ : -1;
  const int32_t id = copy != nullptr ? copy->RecordId : autoJobId_;
  if (index == autoJobIndex_ && id == autoJobId_) autoJobIndex_ = autoJobId_ = -1;
  if (index < 0) return;
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr || record->RecordId != id) return;
  if (copy == nullptr) {
    if (record->autoState != BrelmonteFileData::kAutoRequested) return;
    result = kCancelled;
  }
  if (result == 0) {
    BrelmonteKeptImages kept(record);
    record->CopyAutoResultsIfUnresolved(copy);
    kept.Restore();
  }
  // 1: the job found the values resolved already (a render's result merged
  // into the record meanwhile carries them): resolved, shown below.
  const bool resolved = result == 0 || result == 1;
  const int32_t state = result == kCancelled ? BrelmonteFileData::kAutoUnresolved
                        : resolved           ? BrelmonteFileData::kAutoResolved
                                             : BrelmonteFileData::kAutoFailed;
  record->autoState = state;
  {
    QonZSpinLockGuard g(&renderLock_);
    BrelmonteFileData* head = renderList_.empty() ? nullptr : renderList_.front();
    const bool anyBusy = busy_ != 0 || autoThread_.IsThreadWorking() || screenThread_.IsThreadWorking();
    if (anyBusy && head != nullptr && head->renderState == BrelmonteFileData::kRenderRequested &&
        head->RecordId == record->RecordId && head->autoState == BrelmonteFileData::kAutoRequested) {
      if (result == 0) head->CopyAutoResultsIfUnresolved(copy);
      head->autoState = state;
    }
  }
  if (resolved && index == current_) {
    SetExposureText(record->GetDevelopParam());
    UpdateDialogControls();
  }
  if (result == kCancelled && index == current_ && exit_ == 0) PostAutoResolveRequest(index, id);
}

int16_t BrelmonteMain::RequestScreennailThreadJob(bool develop) {
  CancelAndWait(screenThread_);
  BrelmonteFileData* current = GetCurrentFileData();
  if (BrelmonteSelectedCount.load() != 1 || current == nullptr) return -1;
  screenThread_.develop.store(develop ? 1 : 0);
  int16_t status = screenThread_.RequestJob(current);
  if (status == 0) status = screenThread_.Start(100);
  if (status != 0) {
    screenThread_.DropJob();
    return status;
  }
  screennailPrevious_ = screennailState_;
  screennailState_ = 2;
  return 2;
}

void BrelmonteMain::ResumeScreenThreadJob(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) {
  if (code == 0 || code == 1000) {
    BrelmonteFileData* current = GetCurrentFileData();
    if (current == nullptr || copy == nullptr || copy->fileIndex != current_ || current->RecordId != copy->RecordId)
      return;
    // The image is shared by reference: the job lets go of its own after
    // the send returns.
    screennail_.SetLocked(image);
    if (code == 1000)
      screennailState_ = screennailPrevious_ == 1000 || screennailPrevious_ == 1001 ? 1001 : 1000;
    else
      screennailState_ = 0;
    UpdateDialogControls();
    if (code == 0) PostScreennailRequest();
  } else if (code == kCancelled) {
    screennailState_ = screennailPrevious_;
  } else {
    // A failure keeps a first-result preview that was shown when the job
    // started.
    const bool firstResultShown =
        screennailState_ == 0 || (screennailState_ == 2 && screennailPrevious_ == 0);
    if (screennail_.object != nullptr && firstResultShown) {
      screennailState_ = 0;
    } else {
      screennail_.SetLocked(nullptr);
      screennailState_ = code;
    }
  }
}

void BrelmonteMain::BrelmonteAutoThread::GetJobIdentity(int32_t* index, int32_t* id) {
  QonZSpinLockGuard g(&lock_);
  *index = job_ ? job_->fileIndex : -1;
  *id = job_ ? job_->RecordId : -1;
}
