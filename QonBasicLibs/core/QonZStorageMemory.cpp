// The writable memory storage.
#include "QonBasicLibs/core/QonZStorageMemory.h"

#include <cstdlib>
#include <cstring>

QonZStorageMemory::~QonZStorageMemory() {
  if (ownsBuffer_) std::free(buffer_);
}

int16_t QonZStorageMemory::Write(const void* src, int32_t* length) {
  int32_t n = length ? *length : 0;
  if (position_ >= size_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_END;
  }
  if (n <= 0 || !src) {
    if (length) *length = 0;
    return QON_STORAGE_OK;
  }
  int32_t put = size_ - position_ < n ? size_ - position_ : n;
  std::memcpy(buffer_ + position_, src, static_cast<size_t>(put));
  Seek(put, QON_SEEK_CURRENT);
  *length = put;
  return QON_STORAGE_OK;
}

int16_t QonZStorageMemory::SetSize(int32_t n) {
  if (n < 0) return QON_STORAGE_ERR_MEMORY;
  uint8_t* block = nullptr;
  if (n > 0) {
    block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), 1));
    if (!block) return QON_STORAGE_ERR_MEMORY;
    int32_t keep = size_ < n ? size_ : n;
    if (buffer_ && keep > 0) std::memcpy(block, buffer_, static_cast<size_t>(keep));
  }
  if (ownsBuffer_) std::free(buffer_);
  buffer_ = nullptr;
  ownsBuffer_ = block != nullptr;
  QonZStorageMemBrowse::SetBuffer(block, n);
  return QON_STORAGE_OK;
}

void QonZStorageMemory::SetBuffer(const void* buffer, int32_t size) {
  if (ownsBuffer_ && buffer != buffer_) std::free(buffer_);
  ownsBuffer_ = ownsBuffer_ && buffer == buffer_;
  QonZStorageMemBrowse::SetBuffer(buffer, size);
}
