// One-job worker protocol over two semaphores.
#include "QonBasicLibs/QonY/QonYOneShotThread.h"

#include <alloca.h>

QonYOneShotThread::QonYOneShotThread() = default;

QonYOneShotThread::~QonYOneShotThread() {
  if (IsRunning()) {
    quit_ = 1;
    wake_.Release();
    Wait(plat::kInfinite);
  }
}

int16_t QonYOneShotThread::Begin() {
  if (IsRunning()) return -1;
  // A body that has just returned gives the run semaphore back a moment
  // later; wait for that rather than fail the start.
  Wait(plat::kInfinite);
  quit_ = 0;
  wake_.Release();
  wake_.Wait(0);
  done_.Release();
  done_.Wait(0);
  int16_t st = Start(0);
  if (st == 0) jobPending_ = 0;
  return st;
}

int16_t QonYOneShotThread::RequestJob() {
  if (!IsRunning() || jobPending_) return -1;
  jobPending_ = 1;
  wake_.Release();
  return 0;
}

int16_t QonYOneShotThread::WaitJob() {
  if (jobPending_) {
    done_.Wait(plat::kInfinite);
    jobPending_ = 0;
    // A failed job ends the loop: let the thread finish before reporting.
    if (jobResult_ != 0) Wait(plat::kInfinite);
  }
  return jobResult_;
}

int16_t QonYOneShotThread::RequestQuit() {
  if (!IsRunning()) return -1;
  quit_ = 1;
  wake_.Release();
  return 0;
}

int16_t QonYOneShotThread::Quit() {
  if (!IsRunning()) return -1;
  quit_ = 1;
  wake_.Release();
  Wait(plat::kInfinite);
  return 0;
}

void QonYOneShotThread::Run() {
  for (;;) {
    wake_.Wait(plat::kInfinite);
    if (quit_) break;
    jobResult_ = RunJob();
    done_.Release();
    if (jobResult_ != 0) break;
  }
  done_.Release();
}

int16_t QonYOneShotThread::RunJob() { return RunJobStaggered(QonZStackStagger(kStaggerStep)); }

int16_t QonYOneShotThread::RunJobStaggered(int32_t depth) {
  // The reservation must stay live while the job runs.
  volatile char* reserve = static_cast<char*>(alloca((depth + 3) & ~3));
  reserve[0] = 0;
  int16_t result;
  try {
    result = DoJob();
  } catch (...) {
    result = -1;
  }
  reserve[0] = 1;
  return result;
}
