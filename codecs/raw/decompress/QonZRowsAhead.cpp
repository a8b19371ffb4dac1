// A row decoder run ahead of its reader on a thread of its own.
#include "codecs/raw/decompress/QonZRowsAhead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "codecs/raw/decompress/QonZRawDamage.h"
#include "platform/CpuFeatures.h"

// Decodes rows on a worker thread into a ring that a reader empties in order. Start sizes the ring
// and launches Run. Run waits on roomFree_ for a slot, decodes into it and counts the row in
// produced_; Next waits on rowReady_, copies the oldest row out and counts it in consumed_. While
// the thread runs both counters change under the mutex, but the pixels are written and copied
// outside it. Stop raises a flag and joins.
bool QonZRowsAhead::Worthwhile() { return plat::UsableProcessorCount() >= 2; }

bool QonZRowsAhead::Start(int32_t width, int32_t rows, DecodeRow decode) {
  Stop();
  if (width < 1 || rows < 1 || !decode) return false;
  const int64_t fit = kRingBytes / (int64_t{width} * int64_t{sizeof(uint16_t)});
  // Width 6000 gives 1048576 / 12000 = 87 rows. Width 100 would give 5242 and is held to 128;
  // width 40000 gives 13 and is raised to 16, so that ring outgrows kRingBytes.
  const int32_t ringRows = int32_t(std::clamp<int64_t>(fit, 16, 128));
  try {
    ring_.assign(size_t(ringRows) * size_t(width), 0);
    statuses_.assign(size_t(ringRows), 0);
  } catch (const std::bad_alloc&) {
    ring_.clear();
    statuses_.clear();
    return false;
  }
  width_ = width;
  rows_ = rows;
  ringRows_ = ringRows;
  decode_ = std::move(decode);
  produced_ = consumed_ = 0;
  stop_ = ended_ = false;
  lastStatus_ = 0;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::exception&) {
    decode_ = nullptr;
    return false;
  }
  return true;
}

void QonZRowsAhead::Run() {
  for (int64_t r = 0; r < rows_; ++r) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      roomFree_.wait(lock, [&] { return stop_ || produced_ - consumed_ < ringRows_; });
      if (stop_) break;
    }
    // The reader never reads this slot now: it lies a whole ring ahead of
    // every row it has not taken yet.
    const size_t slot = size_t(r % ringRows_);
    // Stands when decode_ throws; an exception leaving the thread's function would end the
    // process.
    uint32_t status = QON_RAW_DAMAGE_NO_MEMORY;
    try {
      status = decode_(ring_.data() + slot * size_t(width_));
    } catch (const std::exception&) {
      // Memory that ran out: the row and every later one fail.
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      statuses_[slot] = status;
      ++produced_;
      if (status != 0) {
        lastStatus_ = status;
        ended_ = true;
      }
    }
    rowReady_.notify_one();
    if (status != 0) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
  }
  rowReady_.notify_one();
}

uint32_t QonZRowsAhead::Next(uint16_t* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) return QON_RAW_DAMAGE_DATA_ENDED;
  rowReady_.wait(lock, [&] { return produced_ > consumed_ || ended_; });
  // Tested before the failure status, so rows made ahead of a failure are still handed out first.
  if (produced_ == consumed_) {
    if (out) std::memset(out, 0, size_t(width_) * sizeof(uint16_t));
    return lastStatus_ != 0 ? lastStatus_ : QON_RAW_DAMAGE_DATA_ENDED;
  }
  const size_t slot = size_t(consumed_ % ringRows_);
  const uint32_t status = statuses_[slot];
  // The copy can run unlocked: Run cannot reuse this slot until consumed_ grows below.
  lock.unlock();
  if (out) std::memcpy(out, ring_.data() + slot * size_t(width_), size_t(width_) * sizeof(uint16_t));
  lock.lock();
  ++consumed_;
  lock.unlock();
  roomFree_.notify_one();
  return status;
}

void QonZRowsAhead::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // Run may be asleep on a full ring; without this wake-up the join would never return.
  roomFree_.notify_one();
  thread_.join();
  decode_ = nullptr;
}
