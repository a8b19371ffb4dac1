// Line-splitting thread base of the stages that split lines over threads.
#include "QonE/server/QonEThread.h"

#include <algorithm>
#include <new>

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

// The one-shot thread of a worker part above 1.
class QonEThread::Helper : public QonYOneShotThread {
public:
  Helper(QonEThread* owner, int32_t part) : owner_(owner), part_(part) {}
  ~Helper() override { Quit(); }

protected:
  int16_t DoJob() override { return owner_->ServeRun(part_); }

private:
  QonEThread* owner_;
  int32_t part_;
};

QonEThread::QonEThread()
    : slots_(new Slot[kMaxThreads]), helpers_(new std::unique_ptr<Helper>[kMaxThreads - 2]) {}

QonEThread::~QonEThread() {
  CloseRun();
  if (threadCount_ > 1) QuitWorker();
  // The helpers end before the members their jobs use.
  for (int32_t p = 2; p < kMaxThreads; ++p) helpers_[p - 2].reset();
}

QonYOneShotThread* QonEThread::WorkerThread(int32_t part) {
  if (part == 1) return this;
  return part >= 2 && part < kMaxThreads ? helpers_[part - 2].get() : nullptr;
}

QonYOneShotThread* QonEThread::MakeWorkerThread(int32_t part) {
  if (part < 2 || part >= kMaxThreads) return WorkerThread(part);
  std::unique_ptr<Helper>& h = helpers_[part - 2];
  if (!h) h.reset(new (std::nothrow) Helper(this, part));
  return h.get();
}

uint32_t QonEThread::AwaitGateChange(Slot& s, uint32_t from, bool spin) {
  uint32_t g = s.gate.load(std::memory_order_acquire);
  if (g != from) return g;
  if (!spin) return SleepOnGate(s, from);
  const int64_t until = plat::HighResCounter() + kSpinNanoseconds * plat::HighResFrequency() / 1000000000;
  for (int32_t i = 1;; ++i) {
    CpuRelax();
    g = s.gate.load(std::memory_order_acquire);
    if (g != from) return g;
    if ((i & 31) == 0 && plat::HighResCounter() > until) break;
  }
  return SleepOnGate(s, from);
}

uint32_t QonEThread::SleepOnGate(Slot& s, uint32_t from) {
  for (;;) {
    s.gate.wait(from, std::memory_order_acquire);
    const uint32_t g = s.gate.load(std::memory_order_acquire);
    if (g != from) return g;
  }
}

void QonEThread::AwaitLineDone(Slot& s) {
  uint32_t g = s.gate.load(std::memory_order_acquire);
  while (g == kGatePosted || g == kGateBusy) g = AwaitGateChange(s, g);
}

void QonEThread::CloseRun() {
  // Every run is told to end before any is waited for: the workers leave
  // together, not one after the other.
  bool open[kMaxThreads] = {};
  for (int32_t p = 1; p < kMaxThreads; ++p) {
    Slot& s = slots_[p];
    if (!s.runOpen) continue;
    s.runOpen = false;
    open[p] = true;
    AwaitLineDone(s);
    s.gate.store(kGateLeave, std::memory_order_release);
    s.gate.notify_one();
  }
  for (int32_t p = 1; p < kMaxThreads; ++p) {
    if (!open[p]) continue;
    WorkerThread(p)->WaitJob();
    slots_[p].gate.store(kGateParked, std::memory_order_relaxed);
  }
}

void QonEThread::CollectFailedRun(int32_t part) {
  Slot& s = slots_[part];
  s.runOpen = false;
  WorkerThread(part)->WaitJob();
  s.gate.store(kGateParked, std::memory_order_relaxed);
}

int64_t QonEThread::TicksToMicroseconds(int64_t ticks) {
  // Only differences are converted: an absolute counter value times 1e6
  // would overflow at 1e9 ticks a second.
  static const int64_t frequency = plat::HighResFrequency();
  return frequency > 0 ? ticks * 1000000 / frequency : 0;
}

int16_t QonEThread::StartHelper() {
  if (threadCount_ < 2) return 1;
  CloseRun();
  lowered_.store(0, std::memory_order_relaxed);
  if (!IsRunning() && Begin() != 0) {
    threadCount_ = 1;
    return 1;
  }
  for (int32_t p = 2; p < PartsFor(threadCount_); ++p) {
    QonYOneShotThread* t = MakeWorkerThread(p);
    if (t == nullptr || (!t->IsRunning() && t->Begin() != 0)) {
      // The parts started so far share the lines.
      threadCount_ = p;
      break;
    }
  }
  return 0;
}

int16_t QonEThread::EnsureWorkerStarted() {
  if (threadCount_ < 2) return 1;
  // Workers told to quit may not have ended yet: one woken now would leave
  // without taking the line. They end first, and fresh ones start.
  if (quitRequested_) QuitWorker();
  const int32_t parts = PartsFor(threadCount_);
  for (int32_t p = 1; p < parts; ++p) {
    const QonYOneShotThread* t = WorkerThread(p);
    if (t == nullptr || !t->IsRunning()) return StartHelper();
  }
  return 0;
}

int16_t QonEThread::EndRectThreads() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  // A lowered worker cannot be raised again without privileges: the
  // workers end with the rectangle instead of serving the next one at low
  // priority.
  const bool lowered = lowered_.exchange(0, std::memory_order_acq_rel) != 0;
  if (stopWorkerAfterRect_ || lowered || GetDevelopThreadPriority() != 0) return QuitWorker();
  return 0;
}

int16_t QonEThread::StartJob(int32_t length) { return StartItems(length, length, false); }

int16_t QonEThread::StartBlockJob(int32_t items, int32_t lineLength) { return StartItems(items, lineLength, true); }

int16_t QonEThread::StartItems(int32_t items, int32_t lineLength, bool block) {
  jobLength_ = lineLength;
  claimed_ = block || splitMode_ == LEFT_RIGHT;
  itemCount_ = items;
  splitPoint_ = lineLength / 2;
  cursors_.store(Pack(0, items - 1), std::memory_order_release);
  int16_t st = 1;
  // A block of fewer lines than parts is given to as many parts as it has
  // lines (or lines per part, for a stage that asks for several): a worker
  // woken for it would find nothing left to claim.
  const int32_t parts = threadCount_ >= 2 ? PartsFor(threadCount_) : 1;
  const int32_t per = std::max(GetLeastLinesPerPart(), 1);
  const int32_t posted = block ? std::clamp((items + per - 1) / per, 1, parts) : parts;
  postedParts_ = posted;
  if (parts >= 2) {
    st = 0;
    // Every worker must be able to take the line before any is given it.
    for (int32_t p = 1; p < posted; ++p) {
      const QonYOneShotThread* t = WorkerThread(p);
      if (!slots_[p].runOpen && (t == nullptr || !t->IsRunning() || t->IsJobPending())) st = kFail;
    }
    for (int32_t p = 1; p < posted && st == 0; ++p) {
      Slot& s = slots_[p];
      if (s.runOpen) {
        // The worker waits at the gate after its last line: the store
        // publishes the job's arguments with it.
        s.gate.store(kGatePosted, std::memory_order_release);
        s.gate.notify_one();
      } else {
        s.gate.store(kGatePosted, std::memory_order_relaxed);
        if (WorkerThread(p)->RequestJob() == 0) {
          s.runOpen = s.runFirstLine = true;
        } else {
          s.gate.store(kGateParked, std::memory_order_relaxed);
          // The workers given the line finish it before the stage moves on.
          for (int32_t q = 1; q < p; ++q) AwaitLineDone(slots_[q]);
          st = kFail;
        }
      }
    }
  }
  startStamp_ = plat::HighResCounter();
  return st;
}

int16_t QonEThread::FinishJob() {
  endStamp_ = plat::HighResCounter();
  jobCount_.fetch_add(1, std::memory_order_relaxed);
  jobTime_[0].fetch_add(TicksToMicroseconds(endStamp_ - startStamp_), std::memory_order_relaxed);
  if (threadCount_ < 2) return 1;
  const int32_t parts = std::min(PartsFor(threadCount_), postedParts_);
  int16_t result = 0;
  int64_t workTime = 0, delay = 0;
  bool waited = false;
  for (int32_t p = 1; p < parts; ++p) {
    Slot& s = slots_[p];
    int16_t st;
    if (s.runOpen) {
      // A claimed job (LEFT_RIGHT, or a block's lines): when the other
      // parts have claimed every pixel or line before this worker began the
      // job, it is taken back instead of waiting for the worker to wake
      // only to find nothing left. The first job of a run is always the
      // worker's, so every rectangle has it run once.
      uint32_t posted = kGatePosted;
      const bool first = s.runFirstLine;
      s.runFirstLine = false;
      if (!first && claimed_ && GetLeftCursor() > GetRightCursor() &&
          s.gate.compare_exchange_strong(posted, kGateDone, std::memory_order_acq_rel, std::memory_order_acquire)) {
        takenBack_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      AwaitLineDone(s);
      st = s.lineStatus.load(std::memory_order_relaxed);
      // A failing part ends its worker: collect its job and its thread.
      if (st != 0) CollectFailedRun(p);
    } else {
      QonYOneShotThread* t = WorkerThread(p);
      st = t != nullptr ? t->WaitJob() : kFail;
    }
    if (st != 0 && result == 0) result = st;
    waited = true;
    workTime += TicksToMicroseconds(s.endStamp - s.startStamp);
    delay += TicksToMicroseconds(s.startStamp - startStamp_);
  }
  const int64_t now = plat::HighResCounter();
  if (waited) {
    jobTime_[1].fetch_add(workTime, std::memory_order_relaxed);
    startDelay_[1].fetch_add(delay, std::memory_order_relaxed);
  }
  endWait_[0].fetch_add(TicksToMicroseconds(now - endStamp_), std::memory_order_relaxed);
  return result;
}

int16_t QonEThread::RequestWorkerQuit() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  quitRequested_ = true;
  for (int32_t p = 2; p < kMaxThreads; ++p)
    if (helpers_[p - 2]) helpers_[p - 2]->RequestQuit();
  return RequestQuit() == 0 ? 0 : kFail;
}

int16_t QonEThread::QuitWorker() {
  CloseRun();
  if (threadCount_ < 2) return 1;
  const bool running = IsRunning();
  // Every worker is told before any is waited for: the threads end together.
  // Workers RequestWorkerQuit told already are only waited for.
  if (!quitRequested_) {
    for (int32_t p = 2; p < kMaxThreads; ++p)
      if (helpers_[p - 2]) helpers_[p - 2]->RequestQuit();
    RequestQuit();
  }
  quitRequested_ = false;
  for (int32_t p = 2; p < kMaxThreads; ++p)
    if (helpers_[p - 2]) helpers_[p - 2]->Wait(plat::kInfinite);
  if (!running) return kFail;
  Wait(plat::kInfinite);
  return 0;
}

int16_t QonEThread::SetStopWorkerAfterRect(bool stop) {
  stopWorkerAfterRect_ = stop ? 1 : 0;
  return 0;
}

int32_t QonEThread::GetMaxThreadCount() { return 1; }

int16_t QonEThread::SetThreadCount(int32_t count, int32_t* result) {
  CloseRun();
  // Workers beyond the new count would sleep on: they end here.
  const int32_t before = threadCount_;
  if (count < 1) count = 1;
  else count = std::min({count, GetMaxThreadCount(), int32_t{kMaxThreads}});
  if (count < 1) count = 1;
  for (int32_t p = std::max(count, 2); p < before; ++p)
    if (helpers_[p - 2]) helpers_[p - 2]->Quit();
  threadCount_ = count;
  if (result) *result = count;
  return 0;
}

int32_t QonEThread::GetThreadCount() { return PartsFor(threadCount_); }

int32_t QonEThread::BlockLinesFor(int64_t lineBytes, int64_t budgetBytes) {
  const int64_t byBytes = std::max<int64_t>(budgetBytes, 1) / std::max<int64_t>(lineBytes, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(2 * GetThreadCount(), byBytes), 1, 32));
}

int16_t QonEThread::SetSplitMode(int32_t mode) {
  CloseRun();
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
    if (part != 1) {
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

int16_t QonEThread::DoJob() { return ServeRun(1); }

int16_t QonEThread::ServeRun(int32_t part) {
  Slot& s = slots_[part];
  const int32_t code = GetDevelopThreadPriority();
  bool changed = false;
  if (code != 0) {
    changed = SetWorkerThreadPriority(code) == 0;
    if (changed) lowered_.store(1, std::memory_order_release);
  }
  // The lines of the run, the first one posted with the wake.
  int16_t st = 0;
  uint32_t g = s.gate.load(std::memory_order_acquire);
  // A worker whose last line was taken back sleeps at once: spinning would
  // only take a processor from the threads that keep the other parts busy.
  bool late = false;
  for (;;) {
    if (g == kGateDone) g = AwaitGateChange(s, kGateDone, !late);
    if (g != kGatePosted) break;
    // The pulling thread may take the line back first (see FinishJob).
    late = !s.gate.compare_exchange_strong(g, kGateBusy, std::memory_order_acq_rel, std::memory_order_acquire);
    if (late) continue;
    s.startStamp = plat::HighResCounter();
    st = DoWorkerPart(part);
    s.endStamp = plat::HighResCounter();
    s.lineStatus.store(st, std::memory_order_relaxed);
    s.gate.store(kGateDone, std::memory_order_release);
    s.gate.notify_one();
    if (st != 0) break;
    g = kGateDone;
  }
  if (changed) SetWorkerThreadPriority(13);
  return st;
}
