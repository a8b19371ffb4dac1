// Line-splitting thread base of the two-thread stages.
#include "QonE/server/QonEThread.h"

#include <algorithm>

#include "QonE/server/QonEEngineObjects.h"
#include "platform/Clock.h"

namespace {
constexpr int16_t kFail = -1;
// How long a side spins on the gate before it blocks on the word (a
// futex): a little less than what a wake-up through it costs (5 to 7 us from
// notify to the waiter running, measured on eight cores under load), so that
// a quick partner is met without a system call and a slow one costs no more
// than a wake-up.
// Spinning longer, up to a line's time, took 6-12 % of a develop's CPU time
// on eight cores and kept other stages' threads off the processors.
constexpr int64_t kSpinNanoseconds = 4000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

const char* GetSplitModeName(int32_t mode) {
  switch (mode) {
    case QonEThread::ODD_EVEN: return "ODD_EVEN";
    case QonEThread::LEFT_RIGHT: return "LEFT_RIGHT";
    case QonEThread::MTDA_SIMPLE: return "MTDA_SIMPLE";
    default: return nullptr;
  }
}

QonEThread::QonEThread() = default;

QonEThread::~QonEThread() {
  CloseRun();
  if (threadCount_ > 1) QuitWorker();
}

uint32_t QonEThread::AwaitGateChange(uint32_t from, bool spin) {
  uint32_t g = gate_.load(std::memory_order_acquire);
  if (g != from) return g;
  if (!spin) return SleepOnGate(from);
  const int64_t until = plat::HighResCounter() + kSpinNanoseconds * plat::HighResFrequency() / 1000000000;
  for (int32_t i = 1;; ++i) {
    CpuRelax();
    g = gate_.load(std::memory_order_acquire);
    if (g != from) return g;
    if ((i & 31) == 0 && plat::HighResCounter() > until) break;
  }
  return SleepOnGate(from);
}

uint32_t QonEThread::SleepOnGate(uint32_t from) {
  for (;;) {
    gate_.wait(from, std::memory_order_acquire);
    const uint32_t g = gate_.load(std::memory_order_acquire);
    if (g != from) return g;
  }
}

void QonEThread::AwaitLineDone() {
  uint32_t g = gate_.load(std::memory_order_acquire);
  while (g == kGatePosted || g == kGateBusy) g = AwaitGateChange(g);
}

void QonEThread::CloseRun() {
  if (!runOpen_) return;
  runOpen_ = false;
  AwaitLineDone();
  gate_.store(kGateLeave, std::memory_order_release);
  gate_.notify_one();
  WaitJob();
  gate_.store(kGateParked, std::memory_order_relaxed);
}

int64_t QonEThread::TicksToMicroseconds(int64_t ticks) {
  // Only differences are converted: an absolute counter value times 1e6
  // would overflow at 1e9 ticks a second.
  static const int64_t frequency = plat::HighResFrequency();
  return frequency > 0 ? ticks * 1000000 / frequency : 0;
}

int16_t QonEThread::StartHelper() {
  if (threadCount_ < 2) return 1;
  lowered_.store(0, std::memory_order_relaxed);
  if (Begin() == 0) return 0;
  threadCount_ = 1;
  return 1;
}

int16_t QonEThread::EnsureWorkerStarted() {
  if (threadCount_ < 2) return 1;
  return IsRunning() ? 0 : StartHelper();
}

int16_t QonEThread::EndRectThreads() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  // A lowered worker cannot be raised again without privileges: it ends
  // with the rectangle instead of serving the next one at low priority.
  const bool lowered = lowered_.exchange(0, std::memory_order_acq_rel) != 0;
  if (stopWorkerAfterRect_ || lowered || GetDevelopThreadPriority() != 0) return QuitWorker();
  return 0;
}

int16_t QonEThread::StartJob(int32_t length) {
  jobLength_ = length;
  splitPoint_ = length / 2;
  cursors_.store(Pack(0, length - 1), std::memory_order_release);
  int16_t st = 1;
  if (threadCount_ >= 2) {
    if (runOpen_) {
      // The worker waits at the gate after its last line: the store
      // publishes the job's arguments with it.
      gate_.store(kGatePosted, std::memory_order_release);
      gate_.notify_one();
      st = 0;
    } else {
      gate_.store(kGatePosted, std::memory_order_relaxed);
      st = RequestJob() == 0 ? 0 : kFail;
      if (st == 0) runOpen_ = runFirstLine_ = true;
      else gate_.store(kGateParked, std::memory_order_relaxed);
    }
  }
  startStamp_[0] = plat::HighResCounter();
  return st;
}

int16_t QonEThread::FinishJob() {
  endStamp_[0] = plat::HighResCounter();
  jobCount_.fetch_add(1, std::memory_order_relaxed);
  jobTime_[0].fetch_add(TicksToMicroseconds(endStamp_[0] - startStamp_[0]), std::memory_order_relaxed);
  if (threadCount_ < 2) return 1;
  int16_t st;
  if (runOpen_) {
    // LEFT_RIGHT: when part 0 has claimed every pixel before the worker
    // began the line, the line is taken back instead of waiting for the
    // worker to wake only to find nothing left. The first line of a run is
    // always the worker's, so every rectangle has it run once.
    uint32_t posted = kGatePosted;
    const bool first = runFirstLine_;
    runFirstLine_ = false;
    if (!first && splitMode_ == LEFT_RIGHT && GetLeftCursor() > GetRightCursor() &&
        gate_.compare_exchange_strong(posted, kGateDone, std::memory_order_acq_rel, std::memory_order_acquire)) {
      takenBack_.fetch_add(1, std::memory_order_relaxed);
      endWait_[0].fetch_add(TicksToMicroseconds(plat::HighResCounter() - endStamp_[0]), std::memory_order_relaxed);
      return 0;
    }
    AwaitLineDone();
    st = lineStatus_.load(std::memory_order_relaxed);
    // A failing part ends the worker: collect its job and its thread.
    if (st != 0) {
      runOpen_ = false;
      WaitJob();
      gate_.store(kGateParked, std::memory_order_relaxed);
    }
  } else {
    st = WaitJob();
  }
  const int64_t now = plat::HighResCounter();
  jobTime_[1].fetch_add(TicksToMicroseconds(endStamp_[1] - startStamp_[1]), std::memory_order_relaxed);
  startDelay_[1].fetch_add(TicksToMicroseconds(startStamp_[1] - startStamp_[0]), std::memory_order_relaxed);
  endWait_[0].fetch_add(TicksToMicroseconds(now - endStamp_[0]), std::memory_order_relaxed);
  return st;
}

int16_t QonEThread::RequestWorkerQuit() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  return RequestQuit() == 0 ? 0 : kFail;
}

int16_t QonEThread::QuitWorker() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  return Quit() == 0 ? 0 : kFail;
}

int16_t QonEThread::SetStopWorkerAfterRect(bool stop) {
  stopWorkerAfterRect_ = stop ? 1 : 0;
  return 0;
}

int32_t QonEThread::GetMaxThreadCount() { return 1; }

int16_t QonEThread::SetThreadCount(int32_t count, int32_t* result) {
  CloseRun();
  if (count < 1) count = 1;
  else count = std::min({count, GetMaxThreadCount(), 2});
  if (count < 1) count = 1;
  threadCount_ = count;
  if (result) *result = count;
  return 0;
}

int32_t QonEThread::GetThreadCount() { return threadCount_; }

int16_t QonEThread::SetSplitMode(int32_t mode) {
  splitMode_ = mode;
  return 0;
}

int32_t QonEThread::GetSplitMode() { return splitMode_; }

void QonEThread::GetStatistics(Statistics* out) const {
  if (out == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    out->jobTime[i] = jobTime_[i].load(std::memory_order_relaxed);
    out->startDelay[i] = startDelay_[i].load(std::memory_order_relaxed);
    out->endWait[i] = endWait_[i].load(std::memory_order_relaxed);
  }
  out->jobCount = jobCount_.load(std::memory_order_relaxed);
  out->takenBack = takenBack_.load(std::memory_order_relaxed);
}

void QonEThread::ResetStatistics() {
  for (int i = 0; i < 2; ++i) {
    jobTime_[i].store(0, std::memory_order_relaxed);
    startDelay_[i].store(0, std::memory_order_relaxed);
    endWait_[i].store(0, std::memory_order_relaxed);
  }
  jobCount_.store(0, std::memory_order_relaxed);
  takenBack_.store(0, std::memory_order_relaxed);
}

bool QonEThread::ClaimPixels(int32_t part, int32_t count, int32_t* first, int32_t* end) {
  uint64_t w = cursors_.load(std::memory_order_acquire);
  for (;;) {
    const int32_t l = Left(w), r = Right(w);
    if (l > r) return false;
    const int32_t left = r - l + 1;
    const int32_t take = count > 0 ? std::min(count, left) : std::min(left, std::clamp(left / 8, 16, 1024));
    uint64_t next;
    if (part == 0) {
      *first = l;
      *end = l + take;
      next = Pack(l + take, r);
    } else {
      *first = r - take + 1;
      *end = r + 1;
      next = Pack(l, r - take);
    }
    if (cursors_.compare_exchange_weak(w, next, std::memory_order_acq_rel, std::memory_order_acquire)) return true;
  }
}

int16_t QonEThread::DoJob() {
  const int32_t code = GetDevelopThreadPriority();
  bool changed = false;
  if (code != 0) {
    changed = SetWorkerThreadPriority(code) == 0;
    if (changed) lowered_.store(1, std::memory_order_release);
  }
  // The lines of the run, the first one posted with the wake.
  int16_t st = 0;
  uint32_t g = gate_.load(std::memory_order_acquire);
  // A worker whose last line was taken back sleeps at once: spinning would
  // only take a processor from the threads that keep part 0 busy.
  bool late = false;
  for (;;) {
    if (g == kGateDone) g = AwaitGateChange(kGateDone, !late);
    if (g != kGatePosted) break;
    // The pulling thread may take the line back first (see FinishJob).
    late = !gate_.compare_exchange_strong(g, kGateBusy, std::memory_order_acq_rel, std::memory_order_acquire);
    if (late) continue;
    startStamp_[1] = plat::HighResCounter();
    st = DoWorkerPart();
    endStamp_[1] = plat::HighResCounter();
    lineStatus_.store(st, std::memory_order_relaxed);
    gate_.store(kGateDone, std::memory_order_release);
    gate_.notify_one();
    if (st != 0) break;
    g = kGateDone;
  }
  if (changed) SetWorkerThreadPriority(13);
  return st;
}
