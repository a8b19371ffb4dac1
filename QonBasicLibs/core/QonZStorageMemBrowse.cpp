// The read-only memory storage.
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

#include <cstring>

QonZStorageMemBrowse::QonZStorageMemBrowse(const void* buffer, int32_t size) { SetBuffer(buffer, size); }

void QonZStorageMemBrowse::SetBuffer(const void* buffer, int32_t size) {
  buffer_ = static_cast<uint8_t*>(const_cast<void*>(buffer));
  size_ = (buffer && size > 0) ? size : 0;
  if (position_ > size_) position_ = size_;
}

uint32_t QonZStorageMemBrowse::GetCapabilities() {
  return QON_STORAGE_CAN_READ | QON_STORAGE_CAN_SEEK | QON_STORAGE_KNOWS_SIZE;
}

int16_t QonZStorageMemBrowse::SetSize(int32_t) { return QON_STORAGE_ERR_UNSUPPORTED; }

int16_t QonZStorageMemBrowse::Read(void* dst, int32_t* length) {
  int32_t n = length ? *length : 0;
  if (position_ >= size_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_END;
  }
  if (n <= 0 || !dst) {
    if (length) *length = 0;
    return QON_STORAGE_OK;
  }
  int32_t take = size_ - position_ < n ? size_ - position_ : n;
  std::memcpy(dst, buffer_ + position_, static_cast<size_t>(take));
  Seek(take, QON_SEEK_CURRENT);
  *length = take;
  return QON_STORAGE_OK;
}

uint8_t* QonZStorageMemBrowse::GetPointer(int32_t* remaining) {
  if (remaining) *remaining = buffer_ ? size_ - position_ : 0;
  return buffer_ ? buffer_ + position_ : nullptr;
}
