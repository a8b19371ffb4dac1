// File windows.
#include "QonBasicLibs/core/QonYStorageFileAsyncRead.h"

#include <new>

// Holds one range of a file, either as a mapped view or as a heap buffer. One of the three fillers
// is called on a new window, and GetData then turns file positions into pointers within it. For an
// asynchronous window GetData waits for the request, so its callers never see a half-filled
// buffer.
QonYStorageFileAsyncRead::~QonYStorageFileAsyncRead() {
  request_.Wait();  // the worker writes into buffer_ until it ends
}

bool QonYStorageFileAsyncRead::CanDelete() {
  view_.Unmap();
  request_.Wait();
  return true;
}

bool QonYStorageFileAsyncRead::Allocate(int32_t length) {
  buffer_.reset(new (std::nothrow) uint8_t[length]);
  return buffer_ != nullptr;
}

bool QonYStorageFileAsyncRead::MapWindow(const plat::File& file, int32_t offset, int32_t length) {
  if (length < 1 || !view_.Map(file, offset, length)) return false;
  offset_ = offset;
  length_ = length;
  return true;
}

bool QonYStorageFileAsyncRead::ReadNow(const plat::File& file, int32_t offset, int32_t length) {
  // A short read counts as failure, and offset_ and length_ are set only after the full length has
  // arrived.
  if (length < 1 || !Allocate(length) || file.ReadAt(offset, buffer_.get(), length) != length) return false;
  offset_ = offset;
  length_ = length;
  return true;
}

bool QonYStorageFileAsyncRead::StartAsync(const plat::File& file, int32_t offset, int32_t length) {
  if (length < 1 || !Allocate(length)) return false;
  handle_ = file.Duplicate();
  if (!handle_.IsOpen()) return false;
  offset_ = offset;
  length_ = length;
  async_ = true;
  return request_.Start(handle_, offset, buffer_.get(), length);
}

bool QonYStorageFileAsyncRead::IsPending() { return async_ && request_.IsPending(); }

const uint8_t* QonYStorageFileAsyncRead::GetData(int32_t position, int32_t length, int32_t* available) {
  if (available) *available = 0;
  if (position == -1) position = offset_;
  if (length == -1) length = length_;
  if (position < offset_ || position >= End() || length < 0) return nullptr;
  int32_t left = End() - position;
  if (!available && length > left) return nullptr;
  const uint8_t* base = view_.IsMapped() ? view_.Data() : buffer_.get();
  if (!base) return nullptr;
  // The wait comes after the range checks, so a position outside the window returns at once
  // without blocking.
  if (async_ && !request_.Wait()) return nullptr;
  if (available) *available = left;
  // In a window from 8192 to 10100, position 10000 gives base + 1808 with 100 bytes available.
  return base + (position - offset_);
}
