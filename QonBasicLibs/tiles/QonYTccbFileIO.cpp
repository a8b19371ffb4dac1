// Tile-store swap files over the platform's positioned file IO.
#include "QonBasicLibs/tiles/QonYTccbFileIO.h"

#include "QonBasicLibs/core/QonZMemVirtualStatus.h"
#include "platform/Clock.h"
#include "platform/File.h"

// Passes the swap file's transfers to the base class and, while timing is on, counts their bytes,
// calls and microseconds. Record is reached only after a successful transfer, so failed ones leave
// the counters alone. Create sizes the file in a second step and, if that fails, closes and
// removes it. SetSize and Reopen hold the recursive lock, whereas the counters are relaxed
// atomics, so statistics read during a transfer can mix values from before and after it.
int16_t QonYTccbFileIO::Create(const char* path, uint64_t size) {
  // The base makes the file exclusively at size 0; the size comes after.
  int16_t st = QonZMemVirtualFileIO::Create(path, 0);
  if (st != 0 || size == 0) return st;
  st = SetSize(size);
  if (st != 0) {
    file_.Close();
    plat::RemoveFile(path);
  }
  return st;
}

int16_t QonYTccbFileIO::Open(const char* path, uint64_t expectedSize) {
  return OpenFile(path, expectedSize, plat::FileHint::Random);
}

// The first argument is the index where a group of six counters starts, so the read and write
// groups must keep the same order. Ticks are scaled in 128 bits to avoid overflow: 5000 ticks at
// 10 MHz give 500 microseconds.
void QonYTccbFileIO::Record(int first, uint64_t offset, uint32_t length, int64_t ticks) {
  // Bytes, count, total time, then the same three for transfers that jump.
  const uint64_t us = ticks > 0 ? static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000u /
                                                      static_cast<uint64_t>(plat::HighResFrequency()))
                                : 0;
  // Reads and writes share one end position. After 4096 bytes at offset 0, a transfer at 4096
  // continues the run and one at 8192 counts as a jump.
  if (offset != counters_[kEndPosition].load(std::memory_order_relaxed)) {
    counters_[first + 3].fetch_add(length, std::memory_order_relaxed);
    counters_[first + 4].fetch_add(1, std::memory_order_relaxed);
    // Stored rather than added, so this slot holds the time of the latest jump only.
    counters_[first + 5].store(us, std::memory_order_relaxed);
  }
  counters_[first].fetch_add(length, std::memory_order_relaxed);
  counters_[first + 1].fetch_add(1, std::memory_order_relaxed);
  counters_[first + 2].fetch_add(us, std::memory_order_relaxed);
  counters_[kEndPosition].store(offset + length, std::memory_order_relaxed);
}

int16_t QonYTccbFileIO::Read(void* buffer, uint32_t length, uint64_t offset) {
  if (!IsTiming()) return QonZMemVirtualFileIO::Read(buffer, length, offset);
  // Resolved before the transfer, so that a position moved by it cannot be recorded as the start.
  const uint64_t at = offset == kAny ? position_ : offset;
  const int64_t start = plat::HighResCounter();
  int16_t st = QonZMemVirtualFileIO::Read(buffer, length, offset);
  if (st == 0) Record(kBytesRead, at, length, plat::HighResCounter() - start);
  return st;
}

int16_t QonYTccbFileIO::Write(const void* buffer, uint32_t length, uint64_t offset) {
  if (!IsTiming()) return QonZMemVirtualFileIO::Write(buffer, length, offset);
  const uint64_t at = offset == kAny ? position_ : offset;
  const int64_t start = plat::HighResCounter();
  int16_t st = QonZMemVirtualFileIO::Write(buffer, length, offset);
  if (st == 0) Record(kBytesWritten, at, length, plat::HighResCounter() - start);
  return st;
}

QonYTccbFileIO::Statistics QonYTccbFileIO::GetStatistics() const {
  uint64_t v[kCounters];
  for (int i = 0; i < kCounters; ++i) v[i] = counters_[i].load(std::memory_order_relaxed);
  // The values fill the structure by position, so this order must match its fields.
  return {v[kBytesRead],    v[kReads],      v[kReadUs],      v[kSeekBytesRead],    v[kSeekReads],
          v[kLastSeekReadUs], v[kBytesWritten], v[kWrites], v[kWriteUs], v[kSeekBytesWritten],
          v[kSeekWrites],   v[kLastSeekWriteUs], v[kEndPosition]};
}

void QonYTccbFileIO::ResetStatistics() {
  for (auto& c : counters_) c.store(0, std::memory_order_relaxed);
}

int16_t QonYTccbFileIO::SetSize(uint64_t size) {
  QonZRecursiveLockGuard guard(&lock_);
  if (!file_.IsOpen()) return QON_VM_FILE_NOT_OPEN;
  if (size == size_) return 0;
  // Resize takes a signed size, hence the upper bound; the remembered size changes only after the
  // resize succeeds.
  if (size > static_cast<uint64_t>(INT64_MAX) || !file_.Resize(static_cast<int64_t>(size)))
    return QON_VM_FILE_SIZE_FAILED;
  size_ = size;
  return 0;
}

int16_t QonYTccbFileIO::Reopen() {
  QonZRecursiveLockGuard guard(&lock_);
  return QonZMemVirtualFileIO::Reopen();
}
