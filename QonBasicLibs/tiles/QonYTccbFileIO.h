// Swap-file access the tile store hands to each swap section: the base
// operations and statuses, with the file opened for exclusive random access
// and sized by setting its end, under the object's recursive lock, with
// 64-bit sizes beyond the base's 4 GiB. With timing switched on, reads and
// writes are timed and counted, separately for transfers that do not start
// where the previous one ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZMemVirtualFileIO.h"

class QonYTccbFileIO : public QonZMemVirtualFileIO {
public:
  // Counters of the transfers since construction (or ResetStatistics). They
  // are written by the one transfer running at a time and may be read from
  // any thread.
  struct Statistics {
    uint64_t bytesRead, reads, readMicroseconds;
    uint64_t seekBytesRead, seekReads, lastSeekReadMicroseconds;
    uint64_t bytesWritten, writes, writeMicroseconds;
    uint64_t seekBytesWritten, seekWrites, lastSeekWriteMicroseconds;
    uint64_t endPosition;  // where the last transfer ended
  };

  // The base's statuses; any 64-bit size.
  int16_t Create(const char* path, uint64_t size) override;
  // The base's statuses (-10308, -10318, -10319, -10310); random access.
  int16_t Open(const char* path, uint64_t expectedSize) override;
  int16_t Read(void* buffer, uint32_t length, uint64_t offset) override;
  int16_t Write(const void* buffer, uint32_t length, uint64_t offset) override;
  // Sets the end of the file: 0 when it is there already, -10315 without a
  // file, -10320 on failure.
  int16_t SetSize(uint64_t size) override;
  // Close and open again with any size, under the lock.
  int16_t Reopen() override;

  // Statistics are kept only while timing is on (off at construction).
  void SetTiming(bool on) { timing_.store(on, std::memory_order_relaxed); }
  bool IsTiming() const { return timing_.load(std::memory_order_relaxed); }
  Statistics GetStatistics() const;
  void ResetStatistics();

private:
  enum Counter {
    kBytesRead, kReads, kReadUs, kSeekBytesRead, kSeekReads, kLastSeekReadUs,
    kBytesWritten, kWrites, kWriteUs, kSeekBytesWritten, kSeekWrites, kLastSeekWriteUs,
    kEndPosition, kCounters
  };
  // Records one successful timed transfer; first is kBytesRead or kBytesWritten.
  void Record(int first, uint64_t offset, uint32_t length, int64_t ticks);

  std::atomic<uint64_t> counters_[kCounters] = {};
  std::atomic<bool> timing_{false};
};
