// A growable memory storage in which encoders and writers build data
// before it is handed on or written out. The block grows in steps of
// 153600 bytes; the first block may be given another size (SetGrowStep).
// New blocks are zero-filled, so a gap left by seeking past the end reads
// as zeros.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageMemoryWrite : public QonZStorage {
public:
  static constexpr int32_t kStep = 153600;

  QonZStorageMemoryWrite() = default;
  ~QonZStorageMemoryWrite() override;
  QonZStorageMemoryWrite(const QonZStorageMemoryWrite&) = delete;
  QonZStorageMemoryWrite& operator=(const QonZStorageMemoryWrite&) = delete;

  void SetGrowStep(int32_t bytes) { growStep_ = bytes; }
  uint8_t* GetData() const { return data_; }
  int32_t GetCapacity() const { return capacity_; }
  // Replaces an owned block by one of exactly the size.
  void Shrink();

  int32_t GetKind() override { return QON_STORAGE_KIND_MEMORY_WRITE; }
  // A position past the size extends the size; past the block, the block
  // grows first (-10603 and nothing moves when it cannot).
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return pos_; }
  int16_t SetSize(int32_t n) override;
  int32_t GetSize() override { return dataSize_; }
  // Takes every byte (0), or none (-10603 when memory runs out).
  int16_t Write(const void* src, int32_t* length) override;
  int16_t Read(void* dst, int32_t* length) override;
  uint8_t* GetPointer(int32_t* remaining) override;

private:
  // Replaces the block by a zero-filled one of the given size keeping
  // keep bytes; false when it cannot be had.
  bool Reallocate(int64_t capacity, int32_t keep);

  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t dataSize_ = 0;
  int32_t pos_ = 0;
  int32_t steps_ = 0;
  int32_t growStep_ = kStep;
};
