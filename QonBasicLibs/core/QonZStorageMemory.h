// A memory storage that may be written within its size and resized; after
// its first resize it owns a block of its own.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

class QonZStorageMemory : public QonZStorageMemBrowse {
public:
  QonZStorageMemory(void* buffer, int32_t size) : QonZStorageMemBrowse(buffer, size) {}
  ~QonZStorageMemory() override;
  QonZStorageMemory(const QonZStorageMemory&) = delete;
  QonZStorageMemory& operator=(const QonZStorageMemory&) = delete;

  int32_t GetKind() override { return QON_STORAGE_KIND_MEMORY; }
  uint32_t GetCapabilities() override { return QON_STORAGE_CAPS_ALL; }
  // Writes within the size only; at or past it -10605.
  int16_t Write(const void* src, int32_t* length) override;
  // A new zero-filled owned block keeping the first bytes; -10603 for a
  // negative size or a block that cannot be had (nothing changes then).
  int16_t SetSize(int32_t n) override;
  // A caller's block replaces (and frees) an owned one.
  void SetBuffer(const void* buffer, int32_t size) override;
  bool OwnsBuffer() const { return ownsBuffer_; }

private:
  bool ownsBuffer_ = false;
};
