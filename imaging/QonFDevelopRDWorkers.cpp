// The worker pool and the row ring of the directional stages.
#include "imaging/QonFDevelopRDWorkers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/CpuFeatures.h"

namespace {

std::atomic<int32_t> gLimit{0};

int32_t PoolSize() {
  return std::clamp<int32_t>(plat::UsableProcessorCount(), 1, 8);
}

}  // namespace

QonFDevelopRDWorkers& QonFDevelopRDWorkers::Shared() {
  static QonFDevelopRDWorkers pool(PoolSize());
  return pool;
}

int32_t QonFDevelopRDWorkers::Threads() {
  const int32_t limit = gLimit.load(std::memory_order_relaxed);
  const int32_t n = PoolSize();
  // A limit above the pool size has no effect: with 8 in the pool, a limit of 3 gives 3 and a
  // limit of 20 gives 8.
  return limit >= 1 ? std::min(limit, n) : n;
}

void QonFDevelopRDWorkers::SetThreadLimit(int32_t threads) { gLimit.store(std::max(threads, 0)); }

QonFDevelopRDWorkers::QonFDevelopRDWorkers(int32_t threads) {
  // Slot 0 belongs to the calling thread, so the pool starts one thread fewer than its size.
  for (int32_t slot = 1; slot < threads; ++slot) {
    try {
      threads_.emplace_back([this, slot] { Work(slot); });
    } catch (...) {
      break;  // fewer workers: the batches still run, on fewer threads
    }
  }
}

QonFDevelopRDWorkers::~QonFDevelopRDWorkers() {
  {
    // Setting the flag under m_ keeps a worker from testing it, missing the notify and then
    // sleeping forever.
    std::lock_guard<std::mutex> lk(m_);
    stop_ = true;
  }
  start_.notify_all();
  for (auto& t : threads_) t.join();
}

void QonFDevelopRDWorkers::Work(int32_t slot) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lk(m_);
  for (;;) {
    if (!stop_ && generation_.load() == seen) {
      // Batches often follow each other closely: look for the next one a
      // little while before sleeping.
      lk.unlock();
      for (int spin = 0; spin < 200 && generation_.load(std::memory_order_relaxed) == seen; ++spin)
        std::this_thread::yield();
      lk.lock();
      // Counted under m_, so RunErased either sees this sleeper and notifies, or has already
      // raised generation_ and the wait returns at once.
      ++sleeping_;
      start_.wait(lk, [&] { return stop_ || generation_.load() != seen; });
      --sleeping_;
    }
    if (stop_) return;
    seen = generation_.load();
    // The batch is already marked as seen, so a worker left out goes back to waiting.
    if (slot > helpers_) continue;
    ++running_;
    const Fn fn = fn_;
    const void* job = job_;
    const int32_t count = count_;
    lk.unlock();
    // A worker that wakes after the batch has ended finds next_ already at count or beyond and
    // never calls the cleared fn.
    for (int32_t item; (item = next_.fetch_add(1)) < count;) {
      fn(job, item, slot);
      done_.fetch_add(1);
    }
    lk.lock();
    if (--running_ == 0) finished_.notify_all();
  }
}

void QonFDevelopRDWorkers::RunErased(int32_t count, int32_t maxThreads, Fn fn, const void* job) {
  const int32_t threads = std::min({maxThreads, int32_t(threads_.size()) + 1, Threads()});
  if (threads <= 1 || !busy_.try_lock()) {
    for (int32_t i = 0; i < count; ++i) fn(job, i, 0);
    return;
  }
  {
    std::unique_lock<std::mutex> lk(m_);
    // A worker late for the last batch leaves it before this one is set up.
    finished_.wait(lk, [&] { return running_ == 0; });
    fn_ = fn;
    job_ = job;
    count_ = count;
    next_.store(0);
    done_.store(0);
    // The caller takes items too: 3 items on 8 threads need only 2 helpers.
    helpers_ = std::min(threads - 1, count - 1);
    generation_.fetch_add(1);
    if (sleeping_ > 0) start_.notify_all();
  }
  for (int32_t item; (item = next_.fetch_add(1)) < count;) {
    fn(job, item, 0);
    done_.fetch_add(1);
  }
  for (int spin = 0; spin < 200 && done_.load() < count; ++spin) std::this_thread::yield();
  {
    std::unique_lock<std::mutex> lk(m_);
    // Both conditions matter: job points into the caller's frame, so no item may still be running
    // when this returns.
    finished_.wait(lk, [&] { return done_.load() == count && running_ == 0; });
    fn_ = nullptr;
    job_ = nullptr;
  }
  busy_.unlock();
}

bool QonFDevelopRDRows::Allocate(int32_t lineBytes, int32_t capacity, int32_t height) {
  Release();
  if (lineBytes <= 0 || capacity <= 0) return false;
  data_.reset(new (std::nothrow) uint8_t[size_t(lineBytes) * size_t(capacity)]);
  if (!data_) return false;
  lineBytes_ = lineBytes, capacity_ = capacity, height_ = height, read_ = 0;
  return true;
}

void QonFDevelopRDRows::Release() {
  data_.reset();
  lineBytes_ = capacity_ = height_ = read_ = 0;
}

int16_t QonFDevelopRDRows::ReadBatch(int32_t y, int32_t batch, FilterLineReader reader, void* context,
                                     int16_t* pending, int32_t* end) {
  if (const int16_t st = *pending) {
    *pending = 0;
    return st;
  }
  *end = std::min(y + batch, height_);
  // The last line, *end - 1, needs row *end + 1; ReadTo clamps this at the bottom of the run.
  const int16_t st = ReadTo(*end + 1, reader, context);
  if (st && read_ < height_) *end = std::min(*end, read_ - 2);
  // Without a read error, this is reached when y is at or past the height, or batch is not
  // positive.
  if (*end <= y) return st ? st : kFilterFailed;
  *pending = st;
  return 0;
}

int16_t QonFDevelopRDRows::ReadTo(int32_t last, FilterLineReader reader, void* context) {
  if (!data_ || !reader) return kFilterFailed;
  last = std::min(last, height_ - 1);
  while (read_ <= last) {
    if (const int16_t st = reader(context, Row(read_))) return st;
    ++read_;
  }
  return 0;
}
