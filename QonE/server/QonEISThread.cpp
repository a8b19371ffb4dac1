// Pipelining node: producer loop and consumer side of the line FIFO.
#include "QonE/server/QonEISThread.h"

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonE/server/QonEEngineObjects.h"
#include "platform/Clock.h"
#include "platform/Threads.h"

namespace {
// A FIFO wait blocks on the other side's signal (a line made, a buffer
// freed), so it ends when the line is there; the 1-ms bound only makes the
// caller look at the FIFO's status again. Yielding first instead kept both
// threads busy handing the processor back and forth.
void PollWait(int64_t, plat::Semaphore* signal) { signal->Wait(1); }

// Lines (or buffers) a waiting side asks for at once: a quarter of the FIFO,
// at most 16, so the other side keeps working on the rest.
int32_t BatchOf(int32_t depth) { return std::clamp(depth / 4, 1, 16); }

// The waiting side's request against the count the other side just made:
// true (and the request taken) when the waiter is to be woken.
bool TakeRequest(std::atomic<int32_t>* wants, int32_t have) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  int32_t w = wants->load(std::memory_order_relaxed);
  return w > 0 && have >= w && wants->compare_exchange_strong(w, 0, std::memory_order_relaxed);
}
}  // namespace

QonEISThread::~QonEISThread() {
  // The producer may hold a buffer of the FIFO: stop it and wait for its end
  // before the lists go.
  fifo_.Release(-1);
  bufferFree_.Release();
  Quit();
  fifo_.Clear();
}

int64_t QonEISThread::TicksToMicroseconds(int64_t ticks) {
  static const int64_t frequency = plat::HighResFrequency();
  return frequency > 0 ? ticks * 1000000 / frequency : 0;
}

int16_t QonEISThread::SetFifoDepth(int32_t lines) {
  if (lines < 4) return kFail;
  fifoDepth_ = lines;
  return 0;
}

int16_t QonEISThread::SetQuitThreadAtEnd(bool quit) {
  quitThreadAtEnd_ = quit ? 1 : 0;
  return 0;
}

int16_t QonEISThread::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  ResolveRect(&openRect_, rect, false);
  int16_t st = QonEImageServerFilter::BeginRect(&openRect_, nullptr);
  if (st != 0) return st;
  const int64_t bytes = int64_t{openRect_.Width()} * GetBytesPerPixel();
  if (bytes < 1 || bytes > INT32_MAX) st = kFail;
  else {
    const auto depth =
        static_cast<int32_t>(std::min<int64_t>(fifoDepth_, std::max<int64_t>(kLeastLines, kFifoBytes / bytes)));
    batch_ = BatchOf(depth);
    consumerWants_.store(0, std::memory_order_relaxed);
    producerWants_.store(0, std::memory_order_relaxed);
    st = fifo_.Allocate(depth, static_cast<int32_t>(bytes));
    sourceFailure_.store(0, std::memory_order_relaxed);
  }
  if (st == 0 && !IsRunning()) {
    lowered_.store(0, std::memory_order_relaxed);
    st = Begin();
  }
  if (st != 0) {
    fifo_.Clear();
    QonEImageServerFilter::EndRect();
    return st;
  }
  lineBytes_ = static_cast<int32_t>(bytes);
  startPending_ = 1;
  consumerRow_ = openRect_.top;
  // Every pull reports and can be cancelled, not only the one that started
  // the producer.
  SetProgress(progress, openRect_.Height());
  return 0;
}

int16_t QonEISThread::DoJob() {
  const int32_t code = GetDevelopThreadPriority();
  bool changed = false;
  if (code != 0) {
    changed = SetWorkerThreadPriority(code) == 0;
    if (changed) lowered_.store(1, std::memory_order_release);
  }
  const int64_t jobStart = plat::HighResCounter();
  int16_t st = 0;
  for (int32_t row = openRect_.top; row < openRect_.bottom; ++row) {
    const int64_t t0 = plat::HighResCounter();
    uint8_t* buffer = nullptr;
    int64_t retries = 0;
    while ((st = fifo_.GetFree(&buffer)) == 1) {
      // Waits for a batch of free buffers (the FIFO holds at least four
      // batches), not for the first one the 1-ms bound finds.
      for (;;) {
        producerWants_.store(batch_, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (fifo_.GetFreeCount() >= batch_ || fifo_.GetStatus() != 0) break;
        PollWait(retries++, &bufferFree_);
      }
    }
    producerWants_.store(0, std::memory_order_relaxed);
    if (st != 0 || buffer == nullptr) {
      if (st == 0) st = kFail;
      break;
    }
    producerStallTime_.fetch_add(TicksToMicroseconds(plat::HighResCounter() - t0), std::memory_order_relaxed);
    producerLines_.fetch_add(1, std::memory_order_relaxed);
    if (retries > 0) {
      producerStalls_.fetch_add(1, std::memory_order_relaxed);
      producerRetries_.fetch_add(retries, std::memory_order_relaxed);
    }
    st = QonEImageServerFilter::ReadLine(buffer);
    if (st != 0) {
      // The consumer is answered the source's own status, not the FIFO's
      // stop: it says why (a cancel, a damaged file).
      sourceFailure_.store(st, std::memory_order_release);
      fifo_.Put(nullptr);
      lineReady_.Release();
      break;
    }
    fifo_.Put(buffer);
    if (TakeRequest(&consumerWants_, fifo_.GetFilledCount())) lineReady_.Release();
  }
  // A consumer asking for more than was made (the job stopped) looks again.
  lineReady_.Release();
  producerJobTime_.fetch_add(TicksToMicroseconds(plat::HighResCounter() - jobStart), std::memory_order_relaxed);
  if (changed) SetWorkerThreadPriority(13);
  return st;
}

int16_t QonEISThread::ReadLine(void* line) {
  if (consumerRow_ < openRect_.top || consumerRow_ >= openRect_.bottom) return kFail;
  if (startPending_) {
    startPending_ = 0;
    if (RequestJob() != 0) return kFail;
  }
  const int64_t t0 = plat::HighResCounter();
  int64_t retries = 0;
  int32_t want = 1;
  bool asked = false;
  for (;;) {
    // Lines made before a stop are still delivered, so a source failing at
    // row k is reported at row k.
    const int32_t filled = fifo_.GetFilledCount();
    if (filled >= want) break;
    const int16_t st = fifo_.Check(1);
    if (st != 0 && st != 1) {
      if (filled > 0) break;
      const int16_t failure = sourceFailure_.load(std::memory_order_acquire);
      return st == QonZFIFOPixelLine::kStopped && failure != 0 ? failure : st;
    }
    // Empty: waits for a batch of lines (no more than are left to make),
    // asking again after each wait (a request the producer took may have
    // woken it early).
    if (!asked) {
      asked = true;
      want = std::min(batch_, openRect_.bottom - consumerRow_);
    } else {
      PollWait(retries++, &lineReady_);
    }
    consumerWants_.store(want, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  if (asked) consumerWants_.store(0, std::memory_order_relaxed);
  consumerWaitTime_.fetch_add(TicksToMicroseconds(plat::HighResCounter() - t0), std::memory_order_relaxed);
  consumerLines_.fetch_add(1, std::memory_order_relaxed);
  if (retries > 0) {
    consumerWaits_.fetch_add(1, std::memory_order_relaxed);
    consumerRetries_.fetch_add(retries, std::memory_order_relaxed);
  }
  if (line) {
    const uint8_t* data = fifo_.GetLine(0);
    if (data == nullptr) return kFail;
    std::memcpy(line, data, static_cast<size_t>(lineBytes_));
  }
  fifo_.Release(1);
  if (TakeRequest(&producerWants_, fifo_.GetFreeCount())) bufferFree_.Release();
  ++consumerRow_;
  return StepProgress(consumerRow_ - openRect_.top);
}

int16_t QonEISThread::EndRect() {
  if (consumerRow_ < openRect_.bottom) {
    fifo_.Release(-1);
    bufferFree_.Release();
  }
  const bool lowered = lowered_.exchange(0, std::memory_order_acq_rel) != 0;
  if (quitThreadAtEnd_ || lowered || GetDevelopThreadPriority() != 0) Quit();
  else WaitJob();
  startPending_ = 0;
  fifo_.Clear();
  const int16_t st = QonEImageServerFilter::EndRect();
  const int16_t progressStatus = EndProgress();
  return st != 0 ? st : progressStatus;
}

void QonEISThread::GetStatistics(Statistics* out) const {
  if (out == nullptr) return;
  out->consumerLines = consumerLines_.load(std::memory_order_relaxed);
  out->consumerWaits = consumerWaits_.load(std::memory_order_relaxed);
  out->consumerRetries = consumerRetries_.load(std::memory_order_relaxed);
  out->consumerWaitTime = consumerWaitTime_.load(std::memory_order_relaxed);
  out->producerLines = producerLines_.load(std::memory_order_relaxed);
  out->producerStalls = producerStalls_.load(std::memory_order_relaxed);
  out->producerRetries = producerRetries_.load(std::memory_order_relaxed);
  out->producerStallTime = producerStallTime_.load(std::memory_order_relaxed);
  out->producerJobTime = producerJobTime_.load(std::memory_order_relaxed);
}
