// The growable memory storage.
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

#include <cstdlib>
#include <cstring>

namespace {
// Steps of 153600 bytes that hold n bytes, at least one.
int64_t StepsFor(int64_t n) {
  int64_t s = n / QonZStorageMemoryWrite::kStep + (n % QonZStorageMemoryWrite::kStep ? 1 : 0);
  return s < 1 ? 1 : s;
}
}  // namespace

QonZStorageMemoryWrite::~QonZStorageMemoryWrite() {
  if (steps_ != 0) std::free(data_);
}

bool QonZStorageMemoryWrite::Reallocate(int64_t capacity, int32_t keep) {
  if (capacity < 1 || capacity > INT32_MAX) return false;
  auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
  if (!block) return false;
  if (data_ && keep > 0) std::memcpy(block, data_, static_cast<size_t>(keep < capacity ? keep : capacity));
  std::free(data_);
  data_ = block;
  capacity_ = static_cast<int32_t>(capacity);
  steps_ = static_cast<int32_t>(StepsFor(capacity));
  return true;
}

int16_t QonZStorageMemoryWrite::Seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case QON_SEEK_BEGIN: target = offset; break;
    case QON_SEEK_END: target = int64_t{dataSize_} + offset; break;
    case QON_SEEK_CURRENT: target = int64_t{pos_} + offset; break;
    default: return QON_STORAGE_OK;
  }
  if (target < 0) target = 0;
  if (target > INT32_MAX) return QON_STORAGE_ERR_MEMORY;
  if (target > dataSize_) {
    // Grown as SetSize grows, so that every byte up to the size exists.
    if (target > capacity_ && !Reallocate((target / kStep + 1) * kStep, dataSize_)) return QON_STORAGE_ERR_MEMORY;
    dataSize_ = static_cast<int32_t>(target);
  }
  pos_ = static_cast<int32_t>(target);
  return QON_STORAGE_OK;
}

int16_t QonZStorageMemoryWrite::SetSize(int32_t n) {
  if (n < 0) return QON_STORAGE_ERR_MEMORY;
  if (n <= dataSize_) {
    dataSize_ = n;
    return QON_STORAGE_OK;
  }
  if (!Reallocate((int64_t{n} / kStep + 1) * kStep, dataSize_)) return QON_STORAGE_ERR_MEMORY;
  dataSize_ = n;
  return QON_STORAGE_OK;
}

int16_t QonZStorageMemoryWrite::Write(const void* src, int32_t* length) {
  int32_t n = length ? *length : 0;
  if (n <= 0 || !src) {
    if (length) *length = 0;
    return QON_STORAGE_OK;
  }
  int64_t end = int64_t{pos_} + n;
  if (end > INT32_MAX) {
    *length = 0;
    return QON_STORAGE_ERR_MEMORY;
  }
  if (!data_) {
    int64_t first = growStep_ > 0 ? growStep_ : StepsFor(n) * kStep;
    if (!Reallocate(first, 0)) {
      *length = 0;
      return QON_STORAGE_ERR_MEMORY;
    }
  }
  if (end > capacity_ && !Reallocate(StepsFor(end) * kStep, capacity_)) {
    *length = 0;
    return QON_STORAGE_ERR_MEMORY;
  }
  std::memcpy(data_ + pos_, src, static_cast<size_t>(n));
  pos_ = static_cast<int32_t>(end);
  if (pos_ > dataSize_) dataSize_ = pos_;
  return QON_STORAGE_OK;
}

int16_t QonZStorageMemoryWrite::Read(void* dst, int32_t* length) {
  int32_t n = length ? *length : 0;
  if (pos_ >= dataSize_) {
    if (length) *length = 0;
    return QON_STORAGE_ERR_END;
  }
  if (!data_ || n <= 0 || !dst) {
    if (length) *length = 0;
    return QON_STORAGE_OK;
  }
  int32_t take = dataSize_ - pos_ < n ? dataSize_ - pos_ : n;
  std::memcpy(dst, data_ + pos_, static_cast<size_t>(take));
  pos_ += take;
  *length = take;
  return QON_STORAGE_OK;
}

uint8_t* QonZStorageMemoryWrite::GetPointer(int32_t* remaining) {
  if (!data_ || pos_ > dataSize_) {
    if (remaining) *remaining = 0;
    return data_ && pos_ <= capacity_ ? data_ + pos_ : nullptr;
  }
  if (remaining) *remaining = dataSize_ - pos_;
  return data_ + pos_;
}

void QonZStorageMemoryWrite::Shrink() {
  if (steps_ == 0 || !data_) return;
  if (dataSize_ == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = steps_ = 0;
    return;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(dataSize_)));
  if (!block) return;  // keeps the larger block
  std::memcpy(block, data_, static_cast<size_t>(dataSize_));
  std::free(data_);
  data_ = block;
  capacity_ = dataSize_;
}
