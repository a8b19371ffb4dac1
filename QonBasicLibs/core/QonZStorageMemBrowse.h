// A read-only storage over a memory block that the caller owns.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageMemBrowse : public QonZStorage {
public:
  // A size without a block counts as 0.
  QonZStorageMemBrowse(const void* buffer, int32_t size);

  // The same on an existing object; the position is clamped by the new size.
  virtual void SetBuffer(const void* buffer, int32_t size);
  virtual uint8_t* GetBuffer() { return buffer_; }

  int32_t GetKind() override { return QON_STORAGE_KIND_MEM_BROWSE; }
  uint32_t GetCapabilities() override;
  // The caller's block has a fixed length: resizing is not supported.
  int16_t SetSize(int32_t n) override;
  int16_t Read(void* dst, int32_t* length) override;
  uint8_t* GetPointer(int32_t* remaining) override;

protected:
  uint8_t* buffer_ = nullptr;
};
