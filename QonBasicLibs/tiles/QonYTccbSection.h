// The program's tile section: makes QonYTccb images, owns the swap-file IO
// object the manager made for it, and sizes the idle-time write-outs and
// read-backs to a time budget from the write rate it measures.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/tiles/QonZTccbSection.h"

class QonYTccbFileIO;

class QonYTccbSection : public QonZTccbSection {
public:
  QonYTccbSection(QonZMemVirtual* memory, int32_t writeRate, int32_t rateCap);
  // Deletes the owned IO object (after the manager has ended the memory).
  ~QonYTccbSection() override;

  QonZTccb* NewTccb(uint32_t id, const char* name) override;

  using QonZTccbSection::FlushDirty;
  using QonZTccbSection::PageIn;
  // n >= 0 or a negative budget: the plain operation. Budget 0: 0. Otherwise
  // min(rate cap, measured rate) x budget / 1000 blocks (at least 1), after
  // which the swap file is flushed and the rate measured anew. The blocks
  // written, or a negative status.
  int32_t FlushDirty(int32_t n, int32_t budgetMs);
  // n >= 0 or a negative budget: the plain operation. Otherwise one block at
  // a time until the budget has passed or nothing is left; the blocks read,
  // or a negative status.
  int32_t PageIn(int32_t n, int32_t budgetMs);

  void SetOwnedFileIO(QonYTccbFileIO* io) { ownedIO_ = io; }
  QonYTccbFileIO* GetOwnedFileIO() const { return ownedIO_; }
  int32_t GetWriteRate() const { return writeRate_.load(std::memory_order_relaxed); }
  void SetWriteRate(int32_t blocksPerSecond) { writeRate_.store(blocksPerSecond, std::memory_order_relaxed); }
  int32_t GetRateCap() const { return rateCap_.load(std::memory_order_relaxed); }
  void SetRateCap(int32_t blocksPerSecond) { rateCap_.store(blocksPerSecond, std::memory_order_relaxed); }

  // Milliseconds of the section's budget clock (tests may replace it).
  static void SetClock(uint32_t (*clock)());
  static uint32_t Now();

private:
  QonYTccbFileIO* ownedIO_ = nullptr;
  std::atomic<int32_t> writeRate_;
  std::atomic<int32_t> rateCap_;
};
