// The demosaic stages' thread pool and batches.
#include "imaging/QonFDevelopMV0Workers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/CpuFeatures.h"
#include <system_error>

namespace {
// Atomic because pools on different threads may read it while it is being set; 0 stands for no
// limit.
std::atomic<int32_t> threadLimit{0};
}  // namespace

// With 12 processors and no limit this gives 8, with a limit of 4 it gives 4; a count of 0 still
// gives 1.
int32_t QonFDevelopMV0Workers::DefaultThreads() {
  const int32_t n = std::clamp<int32_t>(plat::UsableProcessorCount(), 1, 8);
  const int32_t limit = threadLimit.load();
  return limit >= 1 ? std::min(n, limit) : n;
}

void QonFDevelopMV0Workers::LimitThreads(int32_t n) { threadLimit.store(std::max(n, 0)); }

QonFDevelopMV0Workers::QonFDevelopMV0Workers(int32_t threads) : slots_(std::clamp<int32_t>(threads, 1, 8)) {}

QonFDevelopMV0Workers::~QonFDevelopMV0Workers() {
  // The posted round is finished first; only then is the stop set, under the mutex, so that no
  // worker can miss it between testing its condition and going to sleep.
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void QonFDevelopMV0Workers::Start() {
  if (!threads_.empty() || slots_ == 1) return;
  threads_.reserve(size_t(slots_ - 1));
  for (int32_t slot = 1; slot < slots_; ++slot) {
    try {
      threads_.emplace_back([this, slot] { Work(slot); });
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work
    }
  }
}

void QonFDevelopMV0Workers::Work(int32_t slot) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || next_ < items_; });
    if (stop_) return;
    const int32_t item = next_++;
    ++busy_;
    lock.unlock();
    // Called unlocked so that other items run alongside. job_ cannot change meanwhile: it is
    // replaced or cleared only once busy_ is back to 0.
    job_(item, slot);
    lock.lock();
    if (--busy_ == 0 && next_ >= items_) idle_.notify_all();
  }
}

void QonFDevelopMV0Workers::Post(int32_t n, Job job) {
  Wait();
  if (n <= 0) return;
  if (n > 1) Start();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    items_ = n;
    next_ = 0;
  }
  if (!threads_.empty()) wake_.notify_all();
}

void QonFDevelopMV0Workers::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (items_ == 0) return;
  // The waiting thread takes what is left.
  while (next_ < items_) {
    const int32_t item = next_++;
    ++busy_;
    lock.unlock();
    job_(item, 0);
    lock.lock();
    --busy_;
  }
  // Nothing is left to take, but workers may still be inside their last calls; clearing job_
  // before they return would destroy it under them.
  idle_.wait(lock, [this] { return busy_ == 0; });
  items_ = next_ = 0;
  job_ = nullptr;
}

void QonFDevelopMV0Workers::Run(int32_t n, const Job& job) {
  if (n == 1 || (n > 1 && slots_ == 1)) {
    Wait();
    for (int32_t i = 0; i < n; ++i) job(i, 0);
    return;
  }
  Post(n, job);
  Wait();
}

bool QonFDevelopMV0Batches::Start(int32_t batch, size_t lineBytes, int32_t height, int32_t threads, Kernel kernel) {
  // A batch under way still uses kernel_ and writes into done_, both replaced below.
  Stop();
  posted_ = ready_ = -1;
  if (batch < 1 || WindowFor(batch) > kMaxWindow || lineBytes == 0) return false;
  batch_ = batch, height_ = height, lineBytes_ = lineBytes;
  kernel_ = std::move(kernel);
  if (!pool_ || pool_->Slots() != threads) pool_.reset(new (std::nothrow) QonFDevelopMV0Workers(threads));
  done_.reset(new (std::nothrow) uint8_t[2 * size_t(batch) * lineBytes]);
  return pool_ && done_;
}

void QonFDevelopMV0Batches::Stop() {
  if (pool_) pool_->Wait();
}

// The wait comes first because running jobs read window_, windowSize_ and windowY_. Only the line
// pointers are copied, so the lines must stay in place. The last batch may be short: 40 lines in
// batches of 15 leave 10 for batch 2.
void QonFDevelopMV0Batches::Post(int32_t k, uint8_t* const* window, int32_t windowSize, int32_t y) {
  pool_->Wait();
  windowSize_ = std::clamp(windowSize, 0, kMaxWindow), windowY_ = y;
  std::memcpy(window_, window, sizeof(window_[0]) * size_t(windowSize_));
  posted_ = k;
  // A job this small is held without an allocation.
  pool_->Post(std::min(batch_, height_ - k * batch_), [this, k](int32_t i, int32_t slot) {
    kernel_(window_, windowSize_, windowY_, k * batch_ + i,
            done_.get() + (size_t(k % 2) * size_t(batch_) + size_t(i)) * lineBytes_, slot);
  });
}

const uint8_t* QonFDevelopMV0Batches::Line(int32_t y, uint8_t* const* window, int32_t windowSize) {
  const int32_t k = y / batch_;
  if (ready_ != k) {
    if (posted_ != k) Post(k, window, windowSize, y);
    pool_->Wait();
    ready_ = k;
    // The next batch, made while this one's lines go on.
    if ((k + 1) * batch_ < height_) Post(k + 1, window, windowSize, y);
  }
  return done_.get() + (size_t(k % 2) * size_t(batch_) + size_t(y % batch_)) * lineBytes_;
}
